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

class FileHandle;

struct PackageCheck {
  bool ok = false;
  std::string problem;  // what is wrong, in a few words, when not ok
};

PackageCheck CheckRequestPackage(std::span<const uint8_t> bytes);
// The same for the first `size` bytes of a file, read a section at a time: a package of any size
// is checked in bounded memory.
PackageCheck CheckRequestPackage(const FileHandle& file, uint64_t size);

// A confirmation number as the vendor service issues them and the client files them: an 8.3
// name of letters, digits, '-' and '_' (one to eight, then optionally a dot and one to three)
// whose fifth character is not '-', the mark of a package that was not sent.
bool IsConfirmationNumber(std::string_view text);

}  // namespace vl
