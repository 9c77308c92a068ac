/*
 * Unpacks received reply files, which are zip archives, into their own ReplyFolders and words what
 * is told about entries left out. OpenReceivedReplies runs OpenReply on each reply; there an
 * Unpacker goes through the archive once, asks PlaceEntry where a name may go, and writes each
 * accepted file to a temporary that it renames into place. Folders are reached component by
 * component from the ReplyFolder's descriptor. A refused entry is noted in the OpenResult and the
 * next one is read, while damage or too many entries end the run.
 */
#include "core/replies/reply_opener.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <set>
#include <utility>

#include "core/platform/codepage.h"
#include "core/platform/staged_file.h"
#include "core/replies/folder_fd.h"

namespace vl {
namespace {

constexpr size_t kBlock = 65536;
// 1 MiB, which is 16 full blocks of 65536 bytes between two turns of the pump inside one large
// file.
constexpr uint64_t kPumpEvery = uint64_t{1} << 20;
constexpr size_t kComponentLimit = 255;
constexpr size_t kPathLimit = 1024;  // bytes of an entry's place below the ReplyFolder
// Together with the name limit this bounds the message's length; the result itself keeps all
// refused entries.
constexpr size_t kNamesShown = 20;
constexpr size_t kShownNameLimit = 80;

// Owns the libarchive handle and frees it once, which is why it cannot be copied. The handle may
// be null, and OpenReply checks for that.
class ArchiveReader {
 public:
  ArchiveReader() : a_(archive_read_new()) {}
  ~ArchiveReader() {
    if (a_) archive_read_free(a_);
  }
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  archive* get() const { return a_; }

 private:
  archive* a_;
};

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// The backslash counts too, as archives made on Windows may use it. Otherwise "..\x" would pass as
// one plain file name here.
bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Changes only ASCII letters, so the bytes of UTF-8 characters stay intact.
std::string Lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A temporary of the same form as the staged files' (core/platform/staged_file.h), created
// exclusively in `dir`.
UniqueFd CreateTemporary(int dir, std::string& name) {
  static std::mt19937 random{std::random_device{}()};
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The mark lets the reply list recognise a temporary left by an unpacking that was cut short,
    // and delete it with the reply.
    name = ".reply" + std::string(kTemporaryMark);
    for (int i = 0; i < 6; ++i)
      name += kAlphabet[random() % kAlphabet.size()];
    UniqueFd fd(
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Only a taken name leads to another attempt; any other error is handed back as a descriptor
    // that is not ok.
    if (fd.ok() || errno != EEXIST) return fd;
  }
  return UniqueFd();
}

// write may take less than it was given, so this goes on with the rest. An interrupted call is
// repeated, and a result of 0 counts as failure so that the loop cannot spin.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string ShownName(std::string_view name) {
  if (name.empty()) return "(a file without a name)";
  std::string shown;
  // A line break in an entry's name would otherwise add lines of its own to the message.
  for (char c : name)
    shown += IsControl(c) ? '?' : c;
  if (shown.size() > kShownNameLimit) shown = shown.substr(0, kShownNameLimit) + "...";
  return Utf8ToCp1252(shown);
}

// One reply being unpacked.
class Unpacker {
 public:
  // Neither the archive nor the folder is owned, and `limits` and `result` are kept as references,
  // so all four must outlive the Unpacker. `pump` may be null.
  Unpacker(archive* a, int folder, std::string program_name, Pump* pump, const OpenLimits& limits,
           OpenResult& result)
      : a_(a),
        folder_(folder),
        program_name_(std::move(program_name)),
        pump_(pump),
        limits_(limits),
        result_(result) {}

  // Every entry, until the end of the archive, the limit of entries or damage.
  void Run() {
    int seen = 0;
    for (;;) {
      archive_entry* entry = nullptr;
      const int r = archive_read_next_header(a_, &entry);
      if (r == ARCHIVE_EOF) return;
      // A retry answer is treated like a fatal one, so the loop cannot go round on the same
      // header. A mere warning falls through and the entry is used.
      if (r == ARCHIVE_FATAL || r == ARCHIVE_RETRY) {
        result_.damaged = true;
        return;
      }
      const std::string name = EntryName(entry);
      // Counts every header, folders and refused entries included. With a limit of 1000, entry
      // 1001 is noted as refused and reading stops.
      if (++seen > limits_.entries) {
        Refuse(name, Refusal::kTooManyEntries);
        return;
      }
      // Only this entry is lost; the archive can still go on to the next header.
      if (r == ARCHIVE_FAILED) {
        Refuse(name, Refusal::kUnreadable);
        continue;
      }
      if (!Entry(entry, name)) return;
      if (pump_) pump_->DispatchPending(1);
    }
  }

 private:
  static std::string EntryName(archive_entry* entry) {
    const char* name = archive_entry_pathname_utf8(entry);
    // The UTF-8 form is missing when the name cannot be converted, and the raw bytes then serve.
    // With neither, the name is empty and PlaceEntry refuses it.
    if (!name) name = archive_entry_pathname(entry);
    return name ? name : "";
  }

  void Refuse(const std::string& name, Refusal why) { result_.refused.push_back({name, why}); }

  // One entry; false when the archive broke off in it.
  bool Entry(archive_entry* entry, const std::string& name) {
    // The name is judged before the type. Refused entries return true without their data being
    // read, since libarchive skips unread data at the next header.
    const EntryPath place = PlaceEntry(name, program_name_);
    if (place.refused) {
      Refuse(name, place.why);
      return true;
    }
    const mode_t type = archive_entry_filetype(entry);
    // A hard link can carry the type of a regular file, so it has to be caught before the type is
    // tested.
    if (archive_entry_hardlink(entry) || type == AE_IFLNK) {
      Refuse(name, Refusal::kLink);
      return true;
    }
    if (type == AE_IFDIR) {
      // A folder entry that names the ReplyFolder itself ("./") has nothing to make.
      if (place.parts.empty()) return true;
      std::vector<std::string> with_leaf = place.parts;
      // OpenParent opens all components but the last. For "a/b" the list becomes "a", "b" and an
      // empty leaf, so that "b" is made as well.
      with_leaf.emplace_back();
      UniqueFd parent = OpenParent(folder_, with_leaf, true);
      if (!parent.ok()) Refuse(name, Refusal::kNotWritten);
      return true;
    }
    if (type != AE_IFREG) {
      Refuse(name, Refusal::kSpecialFile);
      return true;
    }
    // Reached by a file named only with dots and separators, such as "./", which leaves no name to
    // write.
    if (place.parts.empty()) {
      Refuse(name, Refusal::kBadName);
      return true;
    }
    // Files that differ only in ASCII case count as the same: "Docs/A.txt" and "docs/a.TXT" both
    // give "docs/a.txt/".
    std::string key;
    for (const std::string& part : place.parts)
      key += Lowered(part) + "/";
    if (files_.count(key)) {
      Refuse(name, Refusal::kDuplicate);
      return true;
    }
    // Spares the unpacking of a file already known to be too large. The declared size may be
    // missing or wrong, so WriteFile counts the real bytes again.
    if (archive_entry_size_is_set(entry)) {
      const auto declared =
          static_cast<uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
      if (declared > limits_.entry_bytes) {
        Refuse(name, Refusal::kEntryTooLarge);
        return true;
      }
      // total_ never exceeds the limit, so the difference cannot wrap. With 200 MB of 256 MB used,
      // a declared 60 MB is refused.
      if (declared > limits_.total_bytes - total_) {
        Refuse(name, Refusal::kTotalTooLarge);
        return true;
      }
    }
    Refusal why = Refusal::kNotWritten;
    bool broke_off = false;
    if (WriteFile(entry, place.parts, why, broke_off)) {
      // Entered only after success, so a later entry of the same name can still take the place of
      // one that failed.
      files_.insert(key);
      ++result_.files;
    } else {
      Refuse(name, why);
    }
    if (broke_off) result_.damaged = true;
    return !broke_off;
  }

  // The entry's data into its place; false with `why` when it was not written.
  bool WriteFile(archive_entry* entry, const std::vector<std::string>& parts, Refusal& why,
                 bool& broke_off) {
    UniqueFd parent = OpenParent(folder_, parts, true);
    if (!parent.ok()) {
      why = Refusal::kNotWritten;
      return false;
    }
    std::string temp;
    // Made in the target's own folder, so the rename stays within one file system and a
    // half-written file never stands under the final name.
    UniqueFd out = CreateTemporary(parent.get(), temp);
    if (!out.ok()) {
      why = Refusal::kNotWritten;
      return false;
    }
    // Removes the temporary and passes on the reason. Folders already made for the entry stay.
    auto discard = [&](Refusal reason) {
      ::unlinkat(parent.get(), temp.c_str(), 0);
      why = reason;
      return false;
    };
    std::vector<char> block(kBlock);
    uint64_t written = 0;
    uint64_t since_pump = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(a_, block.data(), block.size());
      if (n == 0) break;
      if (n < 0) {
        // Only a fatal error ends the whole run; with other errors just this file is given up.
        broke_off = n == ARCHIVE_FATAL;
        return discard(Refusal::kUnreadable);
      }
      const auto got = static_cast<uint64_t>(n);
      // Both limits are tested before the block is written, and `written` stays within them, so
      // neither subtraction can wrap.
      if (got > limits_.entry_bytes - written) return discard(Refusal::kEntryTooLarge);
      if (got > limits_.total_bytes - total_ - written) return discard(Refusal::kTotalTooLarge);
      if (!WriteAll(out.get(), block.data(), static_cast<size_t>(n)))
        return discard(Refusal::kNotWritten);
      written += got;
      since_pump += got;
      if (pump_ && since_pump >= kPumpEvery) {
        pump_->DispatchPending(1);
        since_pump = 0;
      }
    }
    // Done after the last write, which would set the modification time anew. The access time is
    // left alone, and a failure here does not matter to the result.
    if (archive_entry_mtime_is_set(entry)) {
      const struct timespec times[2] = {
          {0, UTIME_OMIT}, {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
      ::futimens(out.get(), times);
    }
    // The archive's own mode is not used, so no unpacked file becomes executable through its
    // entry.
    const bool private_mode = ::fchmod(out.get(), 0600) == 0;
    // close can be the first to report a failed write, so it is checked before the rename. Release
    // keeps the UniqueFd from closing the descriptor a second time.
    if (::close(out.Release()) != 0 || !private_mode) return discard(Refusal::kNotWritten);
    // Replaces a file of that name from an earlier opening, never a folder; a link in its place
    // is replaced itself, not followed.
    if (::renameat(parent.get(), temp.c_str(), parent.get(), parts.back().c_str()) != 0)
      return discard(Refusal::kNotWritten);
    // Counts only files that reached their place; discarded ones use up nothing of the total.
    total_ += written;
    return true;
  }

  archive* a_;
  int folder_;
  std::string program_name_;
  Pump* pump_;
  const OpenLimits& limits_;
  OpenResult& result_;
  std::set<std::string> files_;  // unpacked, lower-cased
  uint64_t total_ = 0;
};

}  // namespace

// The figures in these texts are fixed words and do not follow OpenLimits; change them together
// with the limits in use.
std::string_view RefusalText(Refusal why) {
  switch (why) {
    case Refusal::kAbsolutePath:
      return "an absolute path";
    case Refusal::kParentPath:
      return "a path that leads out of the reply folder";
    case Refusal::kBadName:
      return "not a usable file name";
    case Refusal::kReservedName:
      return "the name of the reply file itself";
    case Refusal::kDuplicate:
      return "a second file of the same name";
    case Refusal::kLink:
      return "a link";
    case Refusal::kSpecialFile:
      return "a device or other special file";
    case Refusal::kEntryTooLarge:
      return "larger than 64 MB";
    case Refusal::kTotalTooLarge:
      return "beyond the 256 MB a reply may hold";
    case Refusal::kTooManyEntries:
      return "beyond the first 1000 files; the rest was not read";
    case Refusal::kUnreadable:
      return "damaged or encrypted";
    case Refusal::kNotWritten:
      return "could not be written";
  }
  return {};
}

// Judges the name alone, without touching the disk. "docs\.\a.txt" gives the parts "docs" and
// "a.txt"; a refusal clears the parts and carries its reason.
EntryPath PlaceEntry(std::string_view name, std::string_view program_name) {
  EntryPath place;
  auto refuse = [&](Refusal why) {
    place.parts.clear();
    place.refused = true;
    place.why = why;
    return place;
  };
  if (name.empty()) return refuse(Refusal::kBadName);
  for (char c : name)
    if (IsControl(c)) return refuse(Refusal::kBadName);
  if (IsSeparator(name[0])) return refuse(Refusal::kAbsolutePath);
  // Covers "C:x" as well as "C:\x", since both name a place on a drive.
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (drive) return refuse(Refusal::kAbsolutePath);
  size_t length = 0;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end]))
      ++end;
    const std::string_view part = name.substr(start, end - start);
    start = end + 1;
    // Doubled and trailing separators and "." add nothing to the place and are dropped.
    if (part.empty() || part == ".") continue;
    if (part == "..") return refuse(Refusal::kParentPath);
    if (part.size() > kComponentLimit) return refuse(Refusal::kBadName);
    // Counts one separator for each component: "docs/a.txt" comes to 5 + 6 = 11.
    length += part.size() + 1;
    if (length > kPathLimit) return refuse(Refusal::kBadName);
    place.parts.emplace_back(part);
  }
  // No parts and no refusal means the ReplyFolder itself; the caller decides whether that suits
  // the entry's type.
  if (place.parts.empty()) return place;
  // The first component is enough to test: even a folder of this name would need the place of the
  // archive being read.
  if (SameNameIgnoringCase(place.parts[0], program_name)) return refuse(Refusal::kReservedName);
  // Gives the reply text its one spelling, so that "REPLY.TXT" in the archive lands under the
  // exact name the reply list prefers.
  if (place.parts.size() == 1 && SameNameIgnoringCase(place.parts[0], kReplyTextName))
    place.parts[0] = kReplyTextName;
  return place;
}

OpenResult OpenReply(const ReplyRecord& reply, Pump* pump, const OpenLimits& limits) {
  OpenResult result;
  UniqueFd folder = OpenFolder(reply.reply_folder);
  if (!folder.ok()) {
    result.outcome = OpenResult::Outcome::kNoFolder;
    return result;
  }
  const std::string program_name = LastComponent(reply.reply_program);
  // Without O_NONBLOCK, opening a named pipe in the reply file's place would wait for a writer.
  // The check for a regular file below then turns it away.
  UniqueFd program(::openat(folder.get(), program_name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!program.ok() || ::fstat(program.get(), &st) != 0 || !S_ISREG(st.st_mode)) return result;
  // Declared after `program`, so it is destroyed first and the archive is freed while its
  // descriptor is still open.
  ArchiveReader reader;
  archive* a = reader.get();
  if (!a || archive_read_support_format_zip(a) != ARCHIVE_OK ||
      archive_read_open_fd(a, program.get(), kBlock) != ARCHIVE_OK)
    return result;
  Unpacker unpacker(a, folder.get(), program_name, pump, limits, result);
  unpacker.Run();
  // An archive that breaks off before its first entry was never read at all.
  if (result.damaged && result.files == 0 && result.refused.empty()) {
    // Taking the flag back leaves the result as it began, so the caller shows the open error
    // instead of a message about damage after unpacked files.
    result.damaged = false;
    return result;
  }
  result.outcome = OpenResult::Outcome::kOpened;
  return result;
}

// An empty text means there is nothing to tell, and OpenReceivedReplies then shows no warning.
std::string RefusalMessage(const ReplyRecord& reply, const OpenResult& result) {
  if (result.refused.empty() && !result.damaged) return {};
  std::string text;
  if (!result.refused.empty()) {
    text = "These files of the reply to " + reply.confirmation.text() + " were not unpacked:\n";
    // With 25 refused entries, 20 are named and the last line says "... and 5 more."
    const size_t shown = std::min(result.refused.size(), kNamesShown);
    for (size_t i = 0; i < shown; ++i) {
      const RefusedEntry& r = result.refused[i];
      text += "\n" + ShownName(r.name) + " (" + std::string(RefusalText(r.why)) + ")";
    }
    if (result.refused.size() > shown)
      text += "\n... and " + std::to_string(result.refused.size() - shown) + " more.";
  }
  if (result.damaged) {
    if (!text.empty()) text += "\n\n";
    text += "The reply file to " + reply.confirmation.text() +
            " is damaged: what follows the files unpacked could not be read.";
  }
  return text;
}

// True when at least one reply was opened, even if some of its files were refused. One reply's
// failure does not stop the others.
bool OpenReceivedReplies(std::span<const ReplyRecord> replies, Prompter& prompter, Pump* pump,
                         const OpenLimits& limits) {
  bool any = false;
  for (const ReplyRecord& reply : replies) {
    const OpenResult result = OpenReply(reply, pump, limits);
    switch (result.outcome) {
      // A missing ReplyFolder is passed over without a message.
      case OpenResult::Outcome::kNoFolder:
        break;
      case OpenResult::Outcome::kUnreadable:
        prompter.Info(kReplyOpenError);
        break;
      case OpenResult::Outcome::kOpened: {
        any = true;
        const std::string message = RefusalMessage(reply, result);
        if (!message.empty()) prompter.Warning(message);
        break;
      }
    }
  }
  return any;
}

}  // namespace vl
