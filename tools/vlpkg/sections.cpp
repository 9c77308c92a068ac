// vlpkg create, extract and store: the sectioned layer of a package.
#include <fcntl.h>

#include <algorithm>
#include <array>

#include "command.h"
#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/container_writer.h"
#include "core/diagnostics/file_io.h"
#include "files.h"

namespace vl::vlpkg {
namespace {

// Creates a package, takes one section out of it, or puts one in. Create and Store change the
// package only through a ContainerWriter whose Commit is the last step, while Extract reads the
// package and commits a separate output. Each function checks its words and its inputs before that
// last step, so a refused command ends with a message and no commit. Store has two sources, a file
// or a description text, and both meet again at the commit.
constexpr size_t kDescriptionTextWidth = 82;
// One less than the width, since the NUL needs the last of the 82 bytes. With the 16-bit code
// behind them they make the record of 84.
constexpr size_t kDescriptionMaxChars = 81;

int Create(const Args& args) {
  const std::string& path = args.positional[0];
  const bool force = args.Flag("--force");
  if (!MayWrite(path, force, {})) return kFailed;
  ContainerWriter writer = ContainerWriter::New(path);
  // MayWrite has already refused an existing file without --force. Keeping an existing file here
  // as well covers one that appears between that check and the commit; it comes back as EEXIST.
  const Status committed =
      writer.Commit(force ? ReplaceMode::kReplace : ReplaceMode::kKeepExisting);
  if (committed) return kOk;
  if (committed.code() == EEXIST) return Fail(path + ": exists; use --force to replace it");
  return Fail(path + ": cannot be created: " + ErrnoText(committed.code()));
}

int Extract(const Args& args) {
  const std::string& path = args.positional[0];
  int type;
  if (!ParseSectionType(args.positional[1], type)) return kUsage;
  Package package;
  if (!OpenPackage(path, package)) return kFailed;
  const int index = FindSectionIn(package.head, type);
  // Tested before the cast below, which would turn a negative index into a huge one.
  if (index < 0) return Fail(path + ": section " + std::to_string(type) + " is not present");
  const SectionEntry& entry = package.head.entries[static_cast<size_t>(index)];
  const std::string what = path + ": section " + std::to_string(type);
  // A damaged section is found out before anything is written.
  if (std::string damage = SectionDamage(package, entry); !damage.empty())
    return Fail(what + " is damaged (" + damage + "); nothing was written");

  const std::string& out_name = args.positional[2];
  Output out;
  if (!out.Open(out_name, args.Flag("--force"), {path})) return kFailed;
  FileHandle file(path, O_RDONLY);
  OutputSink sink(out);
  // Only a section decoded whole is committed. Every other way out leaves the output uncommitted,
  // but bytes sent to standard output cannot be taken back, so the last message counts them from
  // the sink.
  switch (DecodeEntry(file, entry, sink)) {
    case ExtractResult::kExtracted:
      return out.Commit() ? kOk : kFailed;
    case ExtractResult::kCannotWrite:
      return Fail(out_name + ": cannot be written");
    // An absent or damaged section was turned away above, so either result here means that the
    // second reading of the file differs from the first.
    case ExtractResult::kNotPresent:
    case ExtractResult::kDamaged:
      break;
  }
  return Fail(what + " could not be decoded whole (the file changed meanwhile?); " +
              (out.is_stdout() ? std::to_string(sink.count) + " bytes went to standard output"
                               : "nothing was written"));
}

// The 84-byte record of section 1: the description text, NUL-terminated in its first 82 bytes,
// then the 16-bit collection-source code. → "" when `record` has that layout, else why not.
std::string DescriptionLayoutProblem(const std::string& record) {
  if (record.size() != kDescriptionRecordSize)
    return "is " + std::to_string(record.size()) +
           " bytes; a description record (section 1) is 84: a text of at most 81 characters "
           "ended by a NUL within the first 82 bytes, then the 16-bit collection source";
  // Without any NUL, find gives npos, which is also above the limit, so one test covers both
  // cases. A NUL at index 81 passes, with 81 characters before it; one at index 82 does not.
  if (record.find('\0') >= kDescriptionTextWidth)
    return "has no NUL within its first 82 bytes, so its text has no end";
  return {};
}

int Store(const Args& args) {
  const std::string& path = args.positional[0];
  int type;
  if (!ParseSectionType(args.positional[1], type)) return kUsage;
  // Asks whether the option was given, not whether it has text, so an empty --description counts
  // as a source of its own.
  const bool described = args.options.contains("--description");
  if (described && type != kDescriptionSection)
    return UsageError("--description is only for section 1");
  // The registration lets two or three words through, so the count tells whether IN was given.
  // Exactly one source is wanted: a description with three words has both, no description with two
  // words has none, and in both cases the two sides are equal.
  if (described == (args.positional.size() == 3))
    return UsageError(described ? "give either IN or --description, not both"
                                : "missing the file to store (IN)");

  Package package;
  if (!OpenPackage(path, package)) return kFailed;
  // Converted before it is measured, because the limit counts bytes of the code page: an é takes
  // two bytes in UTF-8 but one here.
  const std::string text = Utf8ToCp437(args.Option("--description"));
  if (text.size() > kDescriptionMaxChars)
    return UsageError("a description has at most 81 characters");
  if (!described) {
    const std::string& in = args.positional[2];
    FileHandle input(in, O_RDONLY);
    if (!input.ok()) return Fail(Problem(in, input.error()));
    const int64_t size = input.Size();
    if (size == 0) return Fail(in + ": is empty; empty files are not stored");
    if (size >= static_cast<int64_t>(kMaxStoredFileSize))
      return Fail(in + ": is " + std::to_string(size) + " bytes; a section holds at most 65535");
    if (type == kDescriptionSection) {
      // Sized to the whole file and not to 84 bytes, so that a file of the wrong length reaches
      // the layout check and is told its size. The record read here is only checked;
      // StoreFileAsSection gets the file by name later.
      std::string record(static_cast<size_t>(size), '\0');
      if (!input.ReadExactlyAt(0, AsWritableBytes(record))) return Fail(in + ": cannot be read");
      if (std::string problem = DescriptionLayoutProblem(record); !problem.empty())
        return Fail(in + ": " + problem + "; or give the text with --description TEXT");
    }
  }
  // A new section goes to the end of the file, behind the trailer, which would then no longer be
  // found: the part has to go first.
  if (ReadPartTrailer(path).ok())
    return Fail(path +
                ": has an appended part; remove it first (vlpkg cut-part), then append it "
                "again");

  ContainerWriter writer = ContainerWriter::Open(path);
  if (!writer.ok()) return Fail(writer.error());
  Status stored = Ok();
  if (described) {
    // The collection source of a record already there stays.
    std::array<uint8_t, kDescriptionRecordSize> record{};
    (void)writer.ReadSection(kDescriptionSection, record);
    // Fills bytes 0 to 81 only, so the source code in bytes 82 and 83 keeps what the read above
    // put there. Writing the whole record afresh would lose it.
    PutTextField(record, 0, kDescriptionTextWidth, kDescriptionMaxChars, text);
    stored = writer.WriteSection(kDescriptionSection, record);
  } else {
    stored = writer.StoreFileAsSection(type, args.positional[2]);
  }
  // A failed store is explained by the writer's own text, a failed commit below by its error code.
  if (!stored)
    return Fail(path + ": cannot store section " + std::to_string(type) + ": " + writer.error());
  if (const Status committed = writer.Commit(); !committed)
    return Fail(path + ": cannot be written: " + ErrnoText(committed.code()) +
                "; the file is unchanged");
  return kOk;
}

const CommandRegistration kCreate{{"create",
                                   "FILE [--force]",
                                   "create an empty package (head only); --force replaces FILE",
                                   1,
                                   1,
                                   {"--force"},
                                   {},
                                   Create}};
const CommandRegistration kExtract{
    {"extract",
     "FILE TYPE OUT [--force]",
     "decompress section TYPE into OUT (- for standard output); --force replaces OUT",
     3,
     3,
     {"--force"},
     {},
     Extract}};
const CommandRegistration kStore{
    {"store",
     "FILE TYPE IN | FILE 1 --description TEXT",
     "store file IN (1 to 65535 bytes) as section TYPE; section 1 takes an 84-byte description "
     "record, or TEXT",
     2,
     3,
     {},
     {"--description"},
     Store}};

}  // namespace
}  // namespace vl::vlpkg
