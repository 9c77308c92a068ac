#include "core/collection/collector_run.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "core/collection/exclusion.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/pif.h"
#include "core/platform/bytes.h"
#include "core/platform/paths.h"
#include "core/request/request_summary.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "core/summary/diagnostic_records.h"

namespace vl {
namespace {

namespace rec = vl::records;

constexpr int kDosWindowWidth = 480;
constexpr int kDosWindowHeight = 145;
constexpr int kDosWindowDrop = 75;  // the DOS window stands this much lower than computed
constexpr size_t kLoadLimit = 260;  // WIN.INI [windows] load, as much as is read of it
constexpr std::string_view kLoadKey = "load";
constexpr std::string_view kTrue = "True";
constexpr std::string_view kFalse = "False";

// The description record's collection source: the Windows collector, run by this program.
constexpr uint16_t kSourceThisProgram = 1;

std::string InMain(const SupportRequest& r, std::string_view name) {
  return JoinPath(r.dirs.main, name);
}

std::string Upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string WqxdataIni() {
  return ProfilePath(key::kWqxdataIni);
}

}  // namespace

// Centres first, then clamps. With a main window and a screen both 640 by 480 at the origin, left
// is (640 - 480) / 2 = 80 and top is (480 - 145) / 2 = 167, so the result is 80, 167, 560, 312.
PixelRect DosWindowRect(const PixelRect& main_window, const PixelRect& screen) {
  PixelRect r;
  r.left = main_window.left + (main_window.width() - kDosWindowWidth) / 2;
  r.top = main_window.top + (main_window.height() - kDosWindowHeight) / 2;
  // The lower bound is applied last: on a screen narrower than the window the left edge stays
  // visible and the overhang goes to the right.
  r.left = std::max(screen.left, std::min(r.left, screen.right - kDosWindowWidth));
  r.top = std::max(screen.top, std::min(r.top, screen.bottom - kDosWindowHeight));
  r.right = r.left + kDosWindowWidth;
  r.bottom = r.top + kDosWindowHeight;
  return r;
}

// For the rectangle 80, 167, 560, 312 the numbers written are 80 242 560 387; both vertical edges
// move together, so the height is unchanged.
std::string DosWindowValue(const PixelRect& w) {
  return std::string(key::kDosWindowPlacement) + " " + std::to_string(w.left) + " " +
         std::to_string(w.top + kDosWindowDrop) + " " + std::to_string(w.right) + " " +
         std::to_string(w.bottom + kDosWindowDrop);
}

std::string CollectionDescription(const SupportRequest& request) {
  const CollectSettings& c = request.collect;
  if (c.method == CollectionLevel::kCustom && !c.description.empty()) return c.description;
  if (request.req.product.empty()) return {};
  return request.req.product + ": " + request.req.version;
}

std::vector<std::string> CollectorArguments(const SupportRequest& request) {
  return {InMain(request, key::kWqxdataExe),
          "/P:" + JoinPath(WindowsDirectory(), key::kVendlinkBase)};
}

std::string CollectorCommandLine(const SupportRequest& request) {
  const std::vector<std::string> argv = CollectorArguments(request);
  return argv[0] + " " + argv[1];
}

Status WriteCollectorSettings(const SupportRequest& request) {
  const CollectSettings& c = request.collect;
  IniFile ini = IniFile::Load(WqxdataIni());
  ini.Set(key::kCollect, key::kDescription, CollectionDescription(request));
  ini.Set(key::kCollect, key::kLevel, CollectorLevel(c.method));
  ini.Set(key::kCollect, key::kCollectExclusion, c.exclusion);
  ini.Set(key::kCollect, key::kData, request.dirs.data);
  ini.Set(key::kCollect, key::kFileName, request.dirs.working_diagnostic_file);
  ini.Set(key::kCollect, key::kParent, key::kVendlinkBase);
  ini.Set(key::kCollect, key::kMethod, std::to_string(c.collect_type));
  return ini.Save();
}

Status WriteDropToDosSettings(const SupportRequest& request) {
  const std::string settings = request.settings_file;
  const std::string program = Upper(InMain(request, std::string(key::kVendlinkBase) + ".EXE"));
  std::string load = GetProfileText(key::kWindowsSection, kLoadKey, "", key::kWinIni);
  if (load.size() > kLoadLimit) load.resize(kLoadLimit);
  Status written = Ok();
  if (load.empty()) {
    written &= PutProfileText(key::kSystemSection, key::kWindowsLoad, "", settings);
    load = program;
  } else if (Upper(load).find(program) == std::string::npos) {
    written &= PutProfileText(key::kSystemSection, key::kWindowsLoad, load, settings);
    load += " " + program;
  }
  written &= PutProfileText(key::kWindowsSection, key::kWindowsLoad, load, key::kWinIni);
  written &= PutProfileText(key::kConfigurationFiles, key::kLastUsed,
                            request.dirs.WorkingDiagnosticPath(), settings);
  written &= PutProfileText(key::kSystemSection, key::kRestart, kTrue, settings);
  written &= PutProfileText(key::kSystemSection, key::kMemoryTest, kFalse, settings);
  return written;
}

bool RunCollector(SupportRequest& request, CollectorHost& host) {
  Prompter& prompter = host.prompter();
  for (std::string_view program : {key::kWqxdataExe, key::kQxdataExe}) {
    if (FileExists(InMain(request, program))) continue;
    prompter.Info(std::string(program) +
                  " does not exist in the vendlink directory.  Please place a copy of it in the "
                  "vendlink directory.");
    return false;
  }
  const std::string pif = JoinPath(request.dirs.pif_files, key::kQxdataPif);
  if (!FileExists(pif)) {
    prompter.Info(std::string(key::kQxdataPif) +
                  " does not exist in the PIF directory. Please place a copy of it in the PIF "
                  "directory.");
    return false;
  }

  (void)RegisterDosWindow(pif,
                          DosWindowValue(DosWindowRect(host.MainWindowRect(), host.ScreenRect())));
  const std::string parameters = "/P:" + WqxdataIni();
  const PifResult pif_result =
      SetupPif(pif, parameters, InMain(request, key::kQxdataExe), key::kQxdata);
  if (pif_result != PifResult::kDone) {
    ShowPifError(pif_result, pif, key::kQxdataExe, prompter);
    return false;
  }
  (void)SetPifStartDirectory(pif, request.dirs.data);  // the collector runs without it too

  request.collect.description = CollectionDescription(request);
  // The collector reads what it is to do from here; a file it cannot read leaves it at its
  // defaults, which still make a usable collection.
  (void)WriteCollectorSettings(request);
  switch (request.collect.collect_type) {
    case kRunFullScreen:
      (void)SetPifFullScreen(pif, true);  // a PIF without the flag runs as it is
      break;
    case kRunWindowed:
      (void)SetPifFullScreen(pif, false);
      break;
    case kRunDropToDos:
      (void)WriteDropToDosSettings(request);
      break;
    default:
      break;
  }

  request.collect.collect_status = CollectStatus::kRunning;
  ChildProcess collector;
  const int error = collector.Start(CollectorArguments(request), request.dirs.program);
  if (error != 0) {
    prompter.Info("Failed Error:" + std::to_string(error) + "\nRunning\"" +
                  CollectorCommandLine(request) + "\"");
    request.collect.collect_status = CollectStatus::kNotStarted;
    return false;
  }
  host.EnableMainWindow(false);
  host.WaitForExit(collector);
  host.EnableMainWindow(true);
  AfterCollection(request, host.records());
  return true;
}

bool CheckCollectionSuccess(SupportRequest& request, Prompter& prompter) {
  const std::string success = GetProfileText(key::kCollect, key::kSuccess, "0", WqxdataIni());
  const bool ok = success == "1";
  request.req.is_collect_attached = ok ? 1 : 0;
  request.registration.include_diags = ok ? 1 : 0;
  if (ok) return true;
  const std::string file = request.dirs.WorkingDiagnosticPath();
  ::unlink(file.c_str());
  request.collect.data_type = DataType::kNone;
  prompter.Info(kCollectionFailed);
  return false;
}

void AfterCollection(SupportRequest& request, DiagnosticRecordSet& records) {
  request.collect.collect_status = CollectStatus::kFinished;
  const std::string path = request.dirs.WorkingDiagnosticPath();
  const bool loaded = AttachDiagnosticFile(request, records, path).ok();
  PutU16(records.MutableRecord(rec::kDescription), rec::description::kSource, kSourceThisProgram);
  const int16_t cache = request.collect.cache;
  std::span<uint8_t> collection = records.MutableRecord(rec::kCollection);
  PutU16(collection, rec::collection::kCache, static_cast<uint16_t>(cache));
  PutU16(collection, rec::collection::kZero, 0);
  std::span<uint8_t> bus = records.MutableRecord(rec::kBus);
  PutU16(bus, rec::bus::kCacheFlag, cache == 1 ? 1 : 0);
  if (!loaded) return;
  // A file that cannot take them goes on as the collector left it; the success check decides
  // whether it is used at all.
  (void)WriteSection(path, rec::kCollection, records.Record(rec::kCollection));
  (void)WriteSection(path, rec::kBus, records.Record(rec::kBus));
}

}  // namespace vl
