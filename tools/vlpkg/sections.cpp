// vlpkg create, extract and store: the sectioned layer of a package.
#include <fcntl.h>

#include "command.h"
#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"

namespace vl::vlpkg {
namespace {

// The reason a package cannot be used, or "" when its head can be read.
std::string HeadProblem(const std::string& path) {
  FileHandle file(path, O_RDONLY);
  if (!file.ok()) return path + ": cannot open (missing or not a file)";
  ContainerHead head;
  if (!ReadHead(path, head)) return path + ": not a diagnostic file (shorter than its head)";
  return {};
}

int Create(const Args& args) {
  const std::string& path = args.positional[0];
  return CreateDataFile(path) ? kOk : Fail(path + ": cannot create");
}

int Extract(const Args& args) {
  const std::string& path = args.positional[0];
  int type;
  if (!ParseSectionType(args.positional[1], type)) return kUsage;
  if (auto problem = HeadProblem(path); !problem.empty()) return Fail(problem);
  if (FindSection(path, type) < 0)
    return Fail(path + ": section " + std::to_string(type) + " is not present");
  const std::string& out = args.positional[2];
  return ExtractSection(path, type, out) ? kOk : Fail(out + ": cannot write");
}

int Store(const Args& args) {
  const std::string& path = args.positional[0];
  int type;
  if (!ParseSectionType(args.positional[1], type)) return kUsage;
  const std::string& in = args.positional[2];
  FileHandle input(in, O_RDONLY);
  const int64_t size = input.Size();
  if (!input.ok() || size < 0) return Fail(in + ": cannot open (missing or not a file)");
  if (size == 0) return Fail(in + ": is empty; empty files are not stored");
  if (size >= static_cast<int64_t>(kMaxStoredFileSize))
    return Fail(in + ": is " + std::to_string(size) + " bytes; a section holds at most 65535");
  if (auto problem = HeadProblem(path); !problem.empty()) return Fail(problem);
  // A new section goes to the end of the file, behind the trailer, which would then no longer be
  // found: the part has to go first.
  PartTrailer trailer;
  if (ReadPartTrailer(path, trailer))
    return Fail(path +
                ": has an appended part; remove it first (vlpkg cut-part), then append it "
                "again");
  if (!StoreFileAsSection(path, type, in))
    return Fail(path + ": cannot store section " + std::to_string(type) +
                " (all 92 entries in use, or the file cannot be written)");
  return kOk;
}

const CommandRegistration kCreate{
    {"create", "FILE", "create an empty package (head only)", 1, 1, {}, {}, Create}};
const CommandRegistration kExtract{
    {"extract", "FILE TYPE OUT", "decompress section TYPE into OUT", 3, 3, {}, {}, Extract}};
const CommandRegistration kStore{{"store",
                                  "FILE TYPE IN",
                                  "store file IN (1 to 65535 bytes) as section TYPE",
                                  3,
                                  3,
                                  {},
                                  {},
                                  Store}};

}  // namespace
}  // namespace vl::vlpkg
