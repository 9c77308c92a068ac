// vlpkg append-part and cut-part: the file appended behind the sections.
#include "command.h"
#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container_writer.h"
#include "files.h"

namespace vl::vlpkg {
namespace {

// Changes the file appended behind a package's sections: one command adds or replaces it, the
// other takes it away. Both first make sure that FILE opens as a package, then tell a
// ContainerWriter what to do and end in Committed, so a return before that point leaves without a
// commit. The registrations at the end fix how many words each command takes, and the functions
// read their positional words by index on the strength of it.
constexpr size_t kConfirmationMaxChars = 12;

int Committed(ContainerWriter& writer) {
  const Status committed = writer.Commit();
  if (committed) return kOk;
  return Fail(writer.path() + ": cannot be written: " + ErrnoText(committed.code()) +
              "; the file is unchanged");
}

int AppendPartCommand(const Args& args) {
  const std::string& path = args.positional[0];
  const std::string& in = args.positional[1];
  const std::string text = args.Option("--confirmation");
  // An 8.3 name is at most 8 + 1 + 3 = 12 characters, so a longer text gets this plainer message
  // before the parser sees it.
  if (text.size() > kConfirmationMaxChars)
    return UsageError("a confirmation number has at most 12 characters");
  const std::optional<ConfirmationNumber> confirmation = ConfirmationNumber::Parse(text);
  // Parse also runs on the empty text of an option not given; that is no error, and the part is
  // then appended with an empty confirmation.
  if (!text.empty() && !confirmation)
    return UsageError("\"" + text +
                      "\" is not a confirmation number: an 8.3 name of letters, digits, - and _ "
                      "with the request type's letter fourth and no - fifth");
  Package package;
  if (!OpenPackage(path, package)) return kFailed;
  if (FileError e = CheckRegularFile(in)) return Fail(Problem(in, e));
  ContainerWriter writer = ContainerWriter::Open(path);
  if (writer.AppendPart(in, PartRequest{}, confirmation) != AppendResult::kDone)
    return Fail("cannot append " + in + " to " + path + ": " + writer.error());
  return Committed(writer);
}

int CutPartCommand(const Args& args) {
  const std::string& path = args.positional[0];
  Package package;
  if (!OpenPackage(path, package)) return kFailed;
  ContainerWriter writer = ContainerWriter::Open(path);
  switch (writer.CutLastPart()) {
    case CutResult::kCut:
      return Committed(writer);
    case CutResult::kCannotOpen:
      return Fail(writer.error());
    case CutResult::kCopyError:
      return Fail(path + ": " + writer.error() + "; the file is unchanged");
    case CutResult::kNoTrailer:
      return Fail(path + ": has no appended part");
  }
  // Reached only by a result that none of the cases names.
  return kFailed;
}

const CommandRegistration kAppend{{"append-part",
                                   "FILE IN [--confirmation C]",
                                   "append IN behind the sections (replacing an earlier part)",
                                   2,
                                   2,
                                   {},
                                   {"--confirmation"},
                                   AppendPartCommand}};
const CommandRegistration kCut{
    {"cut-part", "FILE", "remove the appended part", 1, 1, {}, {}, CutPartCommand}};

}  // namespace
}  // namespace vl::vlpkg
