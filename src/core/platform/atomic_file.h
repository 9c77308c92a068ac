// Files the program rewrites are replaced atomically: the new contents go to a temporary file in
// the same directory, which is flushed to disk and renamed over the old file. A crash or a full
// disk leaves either the old file or the new one, never a mixture and never nothing.
//
// A file made here is private to the user (0600): the program's files hold names, addresses,
// requests and diagnostics. A file that is replaced keeps the mode it had.
#pragma once

#include <string>
#include <string_view>

#include "core/platform/staged_file.h"

namespace vl {

// Replaces (or creates) `path` with `contents`. On failure the old file is untouched, the
// temporary file is removed and the result is false with `error` (when given) saying why, and
// errno set to the cause, for callers that pass a failure on as a plain false.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view contents,
                                       std::string* error = nullptr);

// Reads a whole regular file into `out`. False (and `out` empty) when it cannot be read or is no
// regular file: a FIFO or a device is refused without waiting on it.
bool ReadWholeFile(const std::string& path, std::string& out);

// A temporary file beside `path` for callers that build a replacement themselves (for instance
// by copying a large file piece by piece): the staged file, whose temporaries carry the one mark
// that the clean-up at start recognises.
using AtomicReplacement = StagedFile;

}  // namespace vl
