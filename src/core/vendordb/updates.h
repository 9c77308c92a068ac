// Applying the update files that wait in the Update directory (update_file.h gives their
// format), and the sample vendor data a fresh installation starts from.
#pragma once

#include <string>
#include <string_view>

#include "core/platform/prompter.h"
#include "core/platform/result.h"

namespace vl {

class VendorDatabase;

inline constexpr std::string_view kUpdatingDatabaseText = "Updating Vendlink database...";

// What the update step shows on the splash. The splash implements it; the step calls it on the
// one thread while it works.
class UpdateProgress {
 public:
  virtual ~UpdateProgress() = default;
  // Around the whole step: the wait cursor, and the splash holding the mouse.
  virtual void BeginWait() {}
  virtual void EndWait() {}
  // Called once, before the first percentage: makes the line kUpdatingDatabaseText and the
  // progress bar visible (both are hidden until then).
  virtual void ShowProgressLine() = 0;
  // Repaints the bar at once: progress/100 of its inside dark blue (0, 0, 128) from the left,
  // the rest light grey (192, 192, 192). Called only when the whole-number percentage changes.
  virtual void SetPercent(int percent) = 0;
};

// Applies "<table>.txt" of the Update directory to each table that has one, in table order, and
// deletes each file that was applied completely. Each file is applied in one transaction: a
// damaged line, a row the table refuses or a failed commit rolls back that file's changes and
// keeps the file for the next start. Files of more than 100 lines have the vendors or products
// sort index dropped while they are applied and rebuilt before the commit. Progress runs over
// the lines of all files together; after each change of percentage `pump` handles up to 25
// waiting events, and when the pump says the program is stopping, the file in hand is rolled
// back and it and the files after it wait for the next start. Only a table that cannot be
// opened, or an index that cannot be rebuilt, shows a message. Start-up (VendorDatabase::Open)
// calls it; it may run with the database closed. → the first file that could not be applied
// (the engine's error number as the code, the file in the message); a file left for the next
// start because the program is ending is no failure.
[[nodiscard]] Status CheckForUpdates(VendorDatabase& db, const std::string& update_dir,
                                     UpdateProgress* progress, Pump* pump);

// Where the shipped sample update files are: SharedDataDirectory() followed by "vendordb/".
std::string SampleDataDirectory();

// When the open database holds neither vendors nor products, copies each "<table>.txt" of
// `sample_dir` into `update_dir`, leaving files that already wait there alone, so that the next
// CheckForUpdates applies them. Returns the number of files copied.
[[nodiscard]] int InstallSampleUpdates(VendorDatabase& db, const std::string& sample_dir,
                                       const std::string& update_dir);

}  // namespace vl
