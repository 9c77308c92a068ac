// What the record commands share: a package's record set loaded, or the reason it cannot be.
#pragma once

#include <fcntl.h>

#include <string>

#include "core/diagnostics/file_io.h"
#include "core/summary/record_set.h"

namespace vl::vlpkg {

// Loads the records of the package at `path`; → an empty text, or why it could not.
inline std::string LoadRecords(const std::string& path, DiagnosticRecordSet& set) {
  FileHandle file(path, O_RDONLY);
  if (!file.ok() || file.Size() < 0) return path + ": cannot open (missing or not a file)";
  if (!set.LoadRecordSet(path))
    return path + ": not a diagnostic file (shorter than its 2754-byte head)";
  return {};
}

}  // namespace vl::vlpkg
