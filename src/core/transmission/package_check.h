// What makes a file acceptable as a request package on its way to the vendor service: a
// DiagnosticFile (core/diagnostics/container.h) whose sections all lie inside the file and decode
// to their stated lengths, that carries its description (section 1) and its request file
// (section 80), and whose part trailer, when it has one, is whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vl {

struct PackageCheck {
  bool ok = false;
  std::string problem;  // what is wrong, in a few words, when not ok
};

PackageCheck CheckRequestPackage(std::span<const uint8_t> bytes);

}  // namespace vl
