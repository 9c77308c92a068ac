// vlpkg append-part and cut-part: the file appended behind the sections.
#include "command.h"
#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"

namespace vl::vlpkg {
namespace {

int AppendPartCommand(const Args& args) {
  const std::string& path = args.positional[0];
  const std::string& in = args.positional[1];
  const std::string confirmation = args.Option("--confirmation");
  if (confirmation.size() > 12) return Fail("a confirmation number has at most 12 characters");
  ContainerHead head;
  if (!ReadHead(path, head)) return Fail(path + ": not a readable diagnostic file");
  if (AppendPart(path, in, PartRequest{}, confirmation) != AppendResult::kDone)
    return Fail("cannot append " + in + " to " + path);
  return kOk;
}

int CutPartCommand(const Args& args) {
  const std::string& path = args.positional[0];
  switch (CutLastPart(path)) {
    case CutResult::kCut:
      return kOk;
    case CutResult::kCannotOpen:
      return Fail(path + ": cannot open");
    case CutResult::kCopyError:
      return Fail(path + ": cannot cut the part (damaged trailer or write error); file unchanged");
    case CutResult::kNoTrailer:
      return Fail(path + ": has no appended part");
  }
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
