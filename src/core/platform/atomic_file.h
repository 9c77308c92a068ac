// Files the program rewrites are replaced atomically: the new contents go to a temporary file in
// the same directory, which is flushed to disk and renamed over the old file. A crash or a full
// disk leaves either the old file or the new one, never a mixture and never nothing.
//
// A file made here is private to the user (0600): the program's files hold names, addresses,
// requests and diagnostics. A file that is replaced keeps the mode it had.
#pragma once

#include <string>
#include <string_view>

#include "core/platform/result.h"
#include "core/platform/staged_file.h"

namespace vl {

// Replaces (or creates) `path` with `contents`. On failure the old file is untouched and the
// temporary file is removed; the error's code is the errno of the cause, its message the cause
// in the C library's words ("No space left on device").
[[nodiscard]] Status WriteFileAtomically(const std::string& path, std::string_view contents);

// The whole of a regular file. A FIFO or a device is refused without waiting on it (EINVAL); the
// error's code is the errno of the cause, its message the cause in words.
[[nodiscard]] Result<std::string> ReadWholeFile(const std::string& path);

// A temporary file beside `path` for callers that build a replacement themselves (for instance
// by copying a large file piece by piece): the staged file, whose temporaries carry the one mark
// that the clean-up at start recognises.
using AtomicReplacement = StagedFile;

}  // namespace vl
