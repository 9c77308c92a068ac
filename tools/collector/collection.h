// One collection: the probes of the test areas asked for, run in order with progress, and the
// DiagnosticFile written from what they found. Nothing here shows anything or needs a display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "collected.h"

namespace vl::collector {

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;

struct CollectOptions {
  std::string description;  // Windows-1252, as the program wrote it
  int level = 1;            // 0 Minimum, 1 Default (and Custom), 2 Advanced
  int run_mode = 2;
  std::string tests;   // the test-area string, "/E:" in front or not
  int started_as = 1;  // records::collector_record::kStartedAsWqxdata or kStartedAsQxdata
};

class Progress {
 public:
  virtual ~Progress() = default;
  // `percent` from 0 to 100 and the area being examined.
  virtual void Step(int percent, std::string_view area) = 0;
  // Asked between areas; true stops the collection.
  virtual bool Cancelled() = 0;
};

enum class Outcome { kComplete, kCancelled, kFailed };

struct CollectResult {
  Outcome outcome = Outcome::kFailed;
  std::string error;  // for kFailed
  int sections = 0;
  uint64_t bytes = 0;  // of the DiagnosticFile
};

// Runs the probes into `out`. False when the progress asked to stop.
bool Collect(const CollectOptions& options, Progress& progress, Collected& out);

// Writes `collected` as the DiagnosticFile at `path`, replacing it whole (the file is built in
// memory and put in place at once), with the description record (section 1), which marks it
// complete, written last.
CollectResult WriteDiagnosticFile(const Collected& collected, const std::string& path);

// Collect and WriteDiagnosticFile.
CollectResult RunCollection(const CollectOptions& options, Progress& progress,
                            const std::string& path);

}  // namespace vl::collector
