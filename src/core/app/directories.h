// The program directories, fixed for the run once start-up has worked them out. Each directory
// ends in '/'.
#pragma once

#include <string>

namespace vl {

struct ProgramDirectories {
  std::string main, program, data, pif_files, reply, update, temp;
  // The working DiagnosticFile's name (VENDLINK.QX_), kept in the Data directory.
  std::string diagnostic_file;

  bool operator==(const ProgramDirectories&) const = default;
};

}  // namespace vl
