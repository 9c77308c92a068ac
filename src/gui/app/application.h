// The application object: owns the run from start to end, and offers the rest of the program the
// module directory, the fonts, the start mode and command-line flags, the display flags, the
// navigation sound, the SettingsFile's path, the request record and the vendor database.
#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/app/command_line.h"
#include "core/app/display.h"
#include "core/app/first_screen.h"
#include "core/app/run_settings.h"
#include "core/platform/prompter.h"
#include "core/request/support_request_settings.h"
#include "core/settings/start_mode.h"
#include "core/summary/record_set.h"
#include "gui/app/program_services.h"
#include "gui/wizard/wizard_host.h"

namespace vl::gui {

class RequestWizard;
class SingleInstance;
class SplashWindow;

class Application : public QObject, public WizardHost {
 public:
  Application(Prompter& prompter, Pump& pump);
  ~Application() override;

  // The whole run: start-up, the first screen, the end. `arguments` are the command line's
  // words after the program's name, in the file system's encoding. Returns the exit code: 0, or
  // 1 when the program cannot start (no home directory to keep its settings in, or folders it
  // may not write in).
  int Run(const std::vector<std::string>& arguments);

  const std::string& module_directory() const { return paths_.module_directory; }
  const QFont& normal_font() const { return normal_font_; }
  const QFont& bold_font() const { return bold_font_; }
  const QFont& fixed_font() const { return fixed_font_; }

  StartMode start_mode() const override { return start_mode_; }
  void set_start_mode(StartMode mode) override { start_mode_ = mode; }
  // The lower-cased command line, for code that looks for its own texts in it.
  const std::string& command_line() const override { return command_line_.text; }
  bool TakeNoCollection() override;  // reads and clears the flag
  bool no_vendor_files() const override { return command_line_.no_vendor_files; }
  bool close_after_check() const override { return command_line_.close_after_check; }
  int16_t support_index() const { return command_line_.support_index; }

  bool large_fonts() const override { return display_.large_fonts; }
  int colour_depth() const { return display_.colour_depth; }
  bool is_256_colour() const { return display_.is_256_colour; }
  bool bitmap_mode() const override { return display_.BitmapMode(); }

  // Plays the navigation sound without waiting, where the desktop can play one; any other sound
  // number does nothing.
  void PlaySound(int sound) const override;

  // VENDLINK.INI in the Windows directory.
  const std::string& settings_file_path() const { return paths_.settings_file; }
  // The current request with the program's working settings, for the whole run.
  SupportRequest& request() { return request_->request(); }
  const ProgramDirectories& directories() const { return request_->request().dirs; }
  VendorDatabase* database() override { return database_.get(); }
  // The decoded records of the request's DiagnosticFile: one set for the run.
  DiagnosticRecordSet& record_set() { return record_set_; }
  RequestWizard* wizard() const { return wizard_.get(); }

 private:
  enum class Started { kYes, kOtherRun, kRefused };
  Started Start(const std::vector<std::string>& arguments);
  void ReadDisplay();
  void MakeFonts();
  void ShowSplash();
  void CloseSplash();
  void End();
  void OpenVendorDatabase(SplashWindow& splash);
  // Says once when shipped files the run needs are missing.
  void CheckShippedFiles();
  void CloseVendorDatabase();
  void BringToFront();
  void SetUpWizard();
  // The home dialog when the run starts there, then the request wizard's modal run.
  int RunFirstScreen(const FirstScreen& first);

  bool ApplyLaunchFile(StartMode mode);
  void ReleaseRecordSet() { record_set_.ResetRecordSet(); }

  Prompter& prompter_;
  Pump& pump_;
  RunPaths paths_;
  CommandLine command_line_;
  StartMode start_mode_ = kStartNone;
  DisplayInfo display_;
  bool sound_available_ = false;
  QFont normal_font_;
  QFont bold_font_;
  QFont fixed_font_;
  std::unique_ptr<SupportRequestSettings> request_;
  std::unique_ptr<VendorDatabase> database_;
  DiagnosticRecordSet record_set_;
  // What the wizard and the home dialog hand on to the rest of the program.
  ProgramServices services_{[this] { return database_.get(); }, request_->request(), prompter_,
                            &record_set_};
  std::unique_ptr<RequestWizard> wizard_;
  std::unique_ptr<SingleInstance> instance_;
  std::unique_ptr<SplashWindow> splash_;
  int64_t splash_shown_at_ms_ = 0;
  // The window a second start brings to the front: the splash, then the first screen.
  QPointer<QWidget> main_window_;
};

// main(): makes the Qt application, the prompter and the pump, and runs the Application.
int RunApplication(int argc, char** argv);

}  // namespace vl::gui
