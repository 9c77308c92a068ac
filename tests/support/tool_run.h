// Runs one of the project's programs as a user would, for the tests that look at its output.
#pragma once

#include <string>
#include <vector>

namespace vl::test {

struct ToolRun {
  int status = -1;  // the exit status; −1 when it did not start or did not exit
  std::string out;  // what it wrote to standard output
};

// `program` with `args` (no shell); standard output is caught in the file `out_file`.
ToolRun RunTool(const std::string& program, std::vector<std::string> args,
                const std::string& out_file);

}  // namespace vl::test
