// What makes a file acceptable as a request package on its way to the vendor service: a
// DiagnosticFile (core/diagnostics/container.h) whose sections all lie inside the file and decode
// to their stated lengths, that carries its description (section 1) and its request file
// (section 80), and whose part trailer, when it has one, is whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/result.h"

namespace vl {

class FileHandle;

// The message of a refusal says what is wrong, in a few words ("its appended part does not match
// its trailer"); the code is EINVAL.
[[nodiscard]] Status CheckRequestPackage(std::span<const uint8_t> bytes);
// The same for the first `size` bytes of a file, read a section at a time: a package of any size
// is checked in bounded memory.
[[nodiscard]] Status CheckRequestPackage(const FileHandle& file, uint64_t size);

}  // namespace vl
