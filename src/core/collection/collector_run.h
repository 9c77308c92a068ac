// Running the diagnostic collector for a request: the collector programs and the DOS program
// information file are checked, the collector is told what to collect through [Collect] of
// WQXDATA.INI in the Windows directory, WQXDATA.EXE is started and waited for while the window
// stays alive, and the DiagnosticFile it leaves in the Data directory becomes the request's.
//
// [Collect] of WQXDATA.INI, the keys in the order they are written (the collector adds Success):
//
//   Description  the description of the collection
//   Level        "0" Minimum, "1" Default, "2" Advanced, "1" Custom
//   Exclusion    the exclusion string, "/E:" included
//   Data         the Data directory
//   FileName     the DiagnosticFile's name in Data ("VENDLINK.QX_")
//   Parent       "VENDLINK"
//   Method       the run mode, "%d"
//   Success      written by the collector: "1" when the collection finished
//
// The drop-to-DOS run mode also writes [windows] `Windows Load` of WIN.INI and [System] and
// [Configuration Files] of the SettingsFile for the DOS collector; they change nothing here.
#pragma once

#include <string>
#include <vector>

#include "core/collection/child_process.h"
#include "core/platform/prompter.h"
#include "core/platform/result.h"
#include "core/request/support_request.h"
#include "core/settings/collect_options.h"
#include "core/summary/record_set.h"

namespace vl {

inline constexpr std::string_view kCollectingText =
    "Vendlink is collecting detailed information about your hardware and system configuration.  "
    "This information will be used to assist the technician to resolve your problem.\n\n"
    "The collection process should take about 2 or 3 minutes.\n\n"
    "After the collection, Vendlink will search your system for files requested by the vendor.  "
    "Please stand-by until the collection is complete.";
inline constexpr std::string_view kCollectionFailed =
    "Unable to finish collection process.\nNot attaching system diagnostic file.";

// Screen pixels, right and bottom exclusive.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const PixelRect&) const = default;
};

// What a collector run needs of the window system.
class CollectorHost {
 public:
  virtual ~CollectorHost() = default;
  virtual Prompter& prompter() = 0;
  virtual PixelRect MainWindowRect() = 0;
  virtual PixelRect ScreenRect() = 0;
  virtual void EnableMainWindow(bool enabled) = 0;
  // Returns once `child` has ended, keeping the window alive meanwhile; there is no time limit.
  virtual void WaitForExit(ChildProcess& child) = 0;
  // The run's record set, which the collected file is loaded into.
  virtual DiagnosticRecordSet& records() = 0;
};

// The DOS collector's window: 480 × 145 pixels centred on the main window, moved onto the screen
// where it would stand out of it.
PixelRect DosWindowRect(const PixelRect& main_window, const PixelRect& screen);
// Its DOSAPP.INI value: the fixed placement, then left, top + 75, right and bottom + 75.
std::string DosWindowValue(const PixelRect& window);

// The description the collector stores: a Custom collection's own description when it has one,
// else "product: version" when the product is named, else empty.
std::string CollectionDescription(const SupportRequest& request);

// The collector's argument vector and the command line as the user is told it: WQXDATA.EXE in
// Main and "/P:" with the Windows directory followed by "VENDLINK".
std::vector<std::string> CollectorArguments(const SupportRequest& request);
std::string CollectorCommandLine(const SupportRequest& request);

// Writes [Collect] of WQXDATA.INI (Success aside); a failure when it could not be written.
[[nodiscard]] Status WriteCollectorSettings(const SupportRequest& request);

// The drop-to-DOS settings: WIN.INI [windows] `Windows Load` is the `load` value with the
// program's path added unless it names it already (the value found is kept in the SettingsFile's
// [System] `Windows Load` when it is extended), then [Configuration Files] `Last Used`, [System]
// `Restart` and `Memory Test`. Every value is tried; the failure is the first write that failed.
[[nodiscard]] Status WriteDropToDosSettings(const SupportRequest& request);

// RunCollector: → true when the collector ran and has ended (the request then holds its
// DiagnosticFile), false when it could not run (the user has been told why).
bool RunCollector(SupportRequest& request, CollectorHost& host);

// → true when the collector reported success. Otherwise the DiagnosticFile is removed, the
// request goes on without diagnostics and the user is told.
bool CheckCollectionSuccess(SupportRequest& request, Prompter& prompter);

// After a run: the status is "finished"; the collected file becomes the request's DiagnosticFile,
// loaded into `records` with the request's summary built from them; the description record is
// marked as collected by this program, and the collection's cache setting goes into the records
// and the file (sections 4 and 65).
void AfterCollection(SupportRequest& request, DiagnosticRecordSet& records);

}  // namespace vl
