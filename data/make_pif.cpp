// Writes the PIF templates the program ships: make_pif OUTPUT_DIR
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/diagnostics/pif.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/settings/key_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pif OUTPUT_DIR\n");
    return 2;
  }
  struct Template {
    std::string_view file, title, program;
  } templates[] = {
      {vl::key::kQxdataPif, vl::key::kQxdata, vl::key::kQxdataExe},
      {vl::key::kReplyPif, "REPLY", "REPLY.EXE"},
  };
  for (const auto& t : templates) {
    std::string path = vl::JoinPath(argv[1], t.file);
    // Shipped: every user of an installation reads it, unlike the private files the program
    // makes for one user.
    if (!vl::WriteFileAtomically(path, vl::MakeStandardPif(t.title, t.program)) ||
        ::chmod(path.c_str(), 0644) != 0) {
      std::fprintf(stderr, "make_pif: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
