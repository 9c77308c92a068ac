// Builds Problem Report packages for ever, for the test that kills it at random moments:
//
//   package_build_child WORKDIR
//
// WORKDIR holds the request's DiagnosticFile (VENDLINK.QX_), its attached files attach0.bin to
// attach4.bin and the Data directory with the letter. The child prints "ready" before the first
// build and "built NAME" after each one.
#include <cstdio>
#include <string>

#include "core/request/request_package.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: package_build_child WORKDIR\n");
    return 2;
  }
  const std::string work = std::string(argv[1]) + "/";
  vl::SupportRequest r;
  r.request_file = work + "home/VENDLINK.REQ";
  r.dirs.data = work + "Data/";
  r.user.request_type = vl::RequestType::kProblemReport;
  r.user.first_name = "Ada";
  r.req.vendor_code = 100;
  r.req.product = "NetWidget";
  r.req.serial_number = "NW-1234";
  for (size_t i = 0; i < r.req.user_files.size(); ++i)
    r.req.user_files[i] = work + "attach" + std::to_string(i) + ".bin";
  const vl::SupportRequest start = r;
  vl::PackageHooks hooks;
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    r = start;
    r.package_path = work + "VENDLINK.QX_";
    const vl::Status built = vl::BuildRequestPackage(r, r.dirs.data, "Will not start", hooks);
    if (!built) {
      std::fprintf(stderr, "%s\n", built.message().c_str());
      return 1;
    }
    std::printf("built %s\n", r.package_name.c_str());
    std::fflush(stdout);
  }
}
