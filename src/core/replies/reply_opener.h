// Opening a reply. The reply file is the vendor's self-extracting program; the program never runs
// it. It reads the file as what it carries, a ZIP archive, with libarchive, and unpacks the
// vendor's answer (Reply.Txt) and the attached files into the reply's ReplyFolder:
//
//   [program stub]   any bytes; the archive is found through its end-of-central-directory
//                    record, so its offsets may count from the stub's start or from its own
//   ZIP archive      entries: regular files and folders; Reply.Txt in any case lands as
//                    "Reply.Txt"; "/" and "\" both separate folders
//   (the trailer)    intake has cut it off already (core/replies/reply_intake.h)
//
// What is refused, entry by entry, each refused entry skipped and named, the rest unpacked:
//
//   absolute paths ("/x", "\x", "C:x"), any ".." component, names with control characters or
//   components longer than 255 bytes, names of the reply file itself, a second entry of a name
//   already unpacked (compared ignoring case), links (symbolic and hard), devices, FIFOs and
//   sockets, entries larger than 64 MB (declared or found while unpacking), whatever would take
//   the reply past 256 MB in all, every entry after the first 1000, entries whose data cannot be
//   read (damaged, encrypted) and files that cannot be written.
//
// Every file is written under a temporary name and renamed into place once complete, mode 0600,
// never executable; every folder is made 0700. Folders are entered one level at a time without
// following links, so nothing is ever written outside the ReplyFolder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/platform/prompter.h"
#include "core/replies/reply_record.h"

namespace vl {

inline constexpr std::string_view kReplyOpenError = "There was an error opening that reply file.";

struct OpenLimits {
  uint64_t entry_bytes = uint64_t{64} << 20;
  uint64_t total_bytes = uint64_t{256} << 20;
  int entries = 1000;
};

enum class Refusal {
  kAbsolutePath,
  kParentPath,
  kBadName,
  kReservedName,
  kDuplicate,
  kLink,
  kSpecialFile,
  kEntryTooLarge,
  kTotalTooLarge,
  kTooManyEntries,
  kUnreadable,
  kNotWritten,
};

// Why an entry was refused, in words for the message: "a path outside the reply folder", ...
std::string_view RefusalText(Refusal why);

struct RefusedEntry {
  std::string name;  // as the archive gives it
  Refusal why;
  bool operator==(const RefusedEntry&) const = default;
};

struct OpenResult {
  enum class Outcome {
    kOpened,      // the archive was read; `refused` names what was not unpacked
    kNoFolder,    // the ReplyFolder is not there (as a folder of its own): the reply is skipped
    kUnreadable,  // the reply file cannot be read as an archive at all
  };
  Outcome outcome = Outcome::kUnreadable;
  int files = 0;         // files unpacked
  bool damaged = false;  // the archive broke off after the entries read
  std::vector<RefusedEntry> refused;
};

// Where an archive entry's name puts it: its components below the ReplyFolder, or why it is
// refused. `program_name` is the reply file's name, which no entry may take.
struct EntryPath {
  std::vector<std::string> parts;
  bool refused = false;
  Refusal why = Refusal::kBadName;
};
EntryPath PlaceEntry(std::string_view name, std::string_view program_name);

// Unpacks the reply into its ReplyFolder as described above. `pump` (may be null) is given a
// turn between entries and every megabyte, so the window stays alive while a large reply is
// unpacked.
OpenResult OpenReply(const ReplyRecord& reply, Pump* pump = nullptr, const OpenLimits& limits = {});

// The message that names what was not unpacked; empty when everything was.
std::string RefusalMessage(const ReplyRecord& reply, const OpenResult& result);

// At the end of a connection run: opens each reply of the run in order. A reply whose file cannot
// be read at all is told with kReplyOpenError, refused entries with RefusalMessage; a reply
// without its ReplyFolder is skipped. True when at least one reply was opened.
bool OpenReceivedReplies(std::span<const ReplyRecord> replies, Prompter& prompter,
                         Pump* pump = nullptr, const OpenLimits& limits = {});

}  // namespace vl
