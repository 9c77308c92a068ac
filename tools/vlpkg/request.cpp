// vlpkg request: the request a package carries (its request file, section 80), for the people who
// answer it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "core/diagnostics/container.h"
#include "core/platform/codepage.h"
#include "core/request/request_text.h"
#include "files.h"

namespace vl::vlpkg {
namespace {

// A private file for the extracted request file; removed when it goes.
class ScratchFile {
 public:
  ScratchFile() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/vlpkg-request-XXXXXX";
    int fd = ::mkstemp(path_.data());
    if (fd < 0)
      path_.clear();
    else
      ::close(fd);
  }
  ~ScratchFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int Request(const Args& args) {
  const std::string& path = args.positional[0];
  Package package;
  if (!OpenPackage(path, package)) return kFailed;
  if (FindSectionIn(package.head, kRequestFileSection) < 0)
    return Fail(path + ": carries no request file (section 80)");
  ScratchFile scratch;
  if (scratch.path().empty()) return Fail("cannot make a temporary file");
  SupportRequest request;
  if (RequestReadResult read = LoadPackageRequest(request, path, scratch.path()); !read)
    return Fail(read.error);
  std::string text = Printable(Cp1252ToUtf8(RequestText(request)), true);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kOk;
}

const CommandRegistration kRequest{{"request",
                                    "FILE",
                                    "print the request carried in section 80, readably",
                                    1,
                                    1,
                                    {},
                                    {},
                                    Request}};

}  // namespace
}  // namespace vl::vlpkg
