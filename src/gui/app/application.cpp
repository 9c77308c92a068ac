#include "gui/app/application.h"

#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QScreen>
#include <cstdio>

#include "core/app/send_waiting.h"
#include "core/app/shipped_files.h"
#include "core/app/splash_wait.h"
#include "core/platform/paths.h"
#include "core/request/launch_start.h"
#include "core/settings/date_format.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/updates.h"
#include "core/vendordb/vendor_database.h"
#include "gui/app/program_options.h"
#include "gui/app/quit_signals.h"
#include "gui/app/single_instance.h"
#include "gui/app/splash_window.h"
#include "gui/dialogs/home_dialog.h"
#include "gui/ui/images.h"
#include "gui/ui/qt_prompter.h"
#include "gui/wizard/request_wizard.h"

namespace vl::gui {
namespace {

Q_LOGGING_CATEGORY(lcStartup, "vendlink.startup", QtWarningMsg)

// The command line as one text, the way other programs have always passed it.
std::string JoinWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    line += w;
  }
  return line;
}

void LogNotSaved(const SettingsWriteFailures& failures) {
  for (const SettingsWriteFailure& f : failures)
    qCWarning(lcStartup).noquote()
        << "could not save the settings to" << QString::fromStdString(f.path) << ":"
        << QString::fromStdString(f.reason);
}

}  // namespace

Application::Application(Prompter& prompter, Pump& pump)
    : prompter_(prompter), pump_(pump), request_(std::make_unique<SupportRequestSettings>()) {
  services_.set_pump(&pump_);
}

Application::~Application() = default;

int Application::Run(const std::vector<std::string>& arguments) {
  switch (Start(arguments)) {
    case Started::kYes:
      break;
    case Started::kOtherRun:
      return 0;
    case Started::kRefused:
      return 1;
  }
  // Asked to end during the start: straight to the end of the run.
  if (pump_.Stopping()) {
    wizard_.reset();
    End();
    return 0;
  }
  FirstScreen first = ChooseFirstScreen(command_line_, *request_, paths_.settings_file,
                                        [this](StartMode mode) { return ApplyLaunchFile(mode); });
  start_mode_ = first.mode;
  int code = RunFirstScreen(first);
  wizard_.reset();
  End();
  return code;
}

Application::Started Application::Start(const std::vector<std::string>& arguments) {
  // The request wizard is made once the settings are in (SetUpWizard), the home dialog each time
  // it shows.
  command_line_ = {};
  start_mode_ = kStartNone;

  // Start-up changes the current directory: names relative to the start directory are settled
  // first.
  const std::string start_directory = CurrentDirectory();
  // Through Qt, whose own threads read the environment under its lock.
  for (const PathVariable& v : AbsolutePathVariables(start_directory))
    qputenv(v.name.c_str(), QByteArray::fromStdString(v.value));
  paths_ = RunPaths::ForThisMachine();
  if (!paths_.Usable()) {
    qCCritical(lcStartup).noquote()
        << QString::fromLatin1(kNoHomeDirectoryMessage.data(), kNoHomeDirectoryMessage.size());
    prompter_.Info(kNoHomeDirectoryMessage);
    return Started::kRefused;
  }
  qCInfo(lcStartup).noquote() << "Vendlink" << VENDLINK_VERSION_TEXT << "starting";
  qCDebug(lcStartup).noquote() << "settings:" << QString::fromStdString(paths_.settings_file);
  qCDebug(lcStartup).noquote() << "program folder (Main):"
                               << QString::fromStdString(paths_.module_directory);
  qCDebug(lcStartup).noquote() << "shipped files:"
                               << QString::fromStdString(paths_.shared_directory);
  // Unlike an executable's directory, these may not exist yet on a first start. Folders that
  // cannot be used are said once, here: every step after this one would fail on them.
  if (const UnusableDirectory unusable = MakeRunDirectories(paths_)) {
    const std::string message = UnusableDirectoryMessage(unusable);
    qCCritical(lcStartup).noquote()
        << QString::fromLocal8Bit(message.data(), qsizetype(message.size()));
    prompter_.Info(message);
    return Started::kRefused;
  }

  // Dialog styling is Qt's own style; nothing to register.

  instance_ = std::make_unique<SingleInstance>(
      SingleInstance::UserRuntimeDirectory(),
      QFile::decodeName(QByteArray::fromStdString(paths_.module_directory)));
  if (!instance_->Acquire()) {
    bool reached = instance_->ActivateRunning();
    qCInfo(lcStartup) << "another run is under way; asked it to come to the front:" << reached;
    instance_.reset();
    return Started::kOtherRun;
  }
  connect(instance_.get(), &SingleInstance::ActivationRequested, this, [this] { BringToFront(); });

  command_line_ = ParseCommandLine(JoinWords(arguments), start_directory);
  request_->set_command_line(command_line_.text);
  start_mode_ = command_line_.start_mode;

  LoadDateConventions();
  ReadDisplay();
  // Offscreen and minimal platforms have nowhere to play a sound.
  QString platform = QGuiApplication::platformName();
  sound_available_ = platform != "offscreen" && platform != "minimal";
  MakeFonts();

  ShowSplash();
  const PreparedRun prepared = PrepareDirectoriesAndSettings(paths_, *request_, prompter_);
  LogNotSaved(prepared.not_saved);
  if (prepared.shipped_files_failed > 0)
    qCWarning(lcStartup) << prepared.shipped_files_failed
                         << "shipped files could be neither linked nor copied into Main or PIF";
  OpenVendorDatabase(*splash_);
  CheckShippedFiles();
  SetUpWizard();
  splash_->SetReady();
  if (!command_line_.Quick())
    WaitForSplash(pump_, splash_shown_at_ms_,
                  [this] { return splash_->clicked() || pump_.Stopping(); });
  CloseSplash();
  return Started::kYes;
}

void Application::SetUpWizard() {
  wizard_ = std::make_unique<RequestWizard>(*this, request(), services_, prompter_);
  wizard_->SetUp();
}

int Application::RunFirstScreen(const FirstScreen& first) {
  StartMode mode = first.mode;
  qCInfo(lcStartup) << "first screen:"
                    << (first.kind == FirstScreenKind::kHomeDialog ? "home dialog" : "wizard")
                    << mode;
  if (first.kind == FirstScreenKind::kHomeDialog) {
    HomeDialog home(request(), services_, prompter_);
    main_window_ = &home;
    mode = home.Run(mode);
    main_window_ = wizard_.get();
    if (mode == kStartNone) return 0;
  }
  start_mode_ = mode;
  main_window_ = wizard_.get();
  wizard_->Run(mode);
  return 0;
}

void Application::ReadDisplay() {
  DisplayFacts facts;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    facts.logical_dpi_x = qRound(screen->logicalDotsPerInchX());
    facts.depth = screen->depth();
  }
  display_ = CheckDisplay(facts, prompter_);
}

void Application::MakeFonts() {
  QScreen* screen = QGuiApplication::primaryScreen();
  int dpi_y = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
  normal_font_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  normal_font_.setPixelSize(FontPixelHeight(8, dpi_y));
  normal_font_.setWeight(QFont::Normal);
  bold_font_ = normal_font_;
  bold_font_.setWeight(QFont::Bold);
  fixed_font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed_font_.setPixelSize(FontPixelHeight(9, dpi_y));
  fixed_font_.setWeight(QFont::Normal);
}

void Application::ShowSplash() {
  splash_shown_at_ms_ = pump_.NowMs();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  splash_ = std::make_unique<SplashWindow>(normal_font_);
  splash_->show();
  main_window_ = splash_.get();
  pump_.DispatchPending(1);  // let it paint before the work starts
  qCInfo(lcStartup) << "splash shown";
}

void Application::CloseSplash() {
  splash_.reset();
  QApplication::restoreOverrideCursor();
}

void Application::OpenVendorDatabase(SplashWindow& splash) {
  database_ = std::make_unique<VendorDatabase>(prompter_);
  OpenOptions options;
  options.main_dir = directories().main;
  options.update_dir = directories().update;
  options.sample_dir = SampleDataDirectory();
  options.progress = &splash;
  options.pump = &pump_;
  // Look-ups share a read transaction while the program handles an event; it ends whenever the
  // program goes back to waiting, so that VENDORS.DB is never locked between the user's actions.
  options.share_reads = true;
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (database_) database_->Idle();
    });
  // What failed has been shown to the user already; the log says whether the program goes on
  // with a database.
  (void)database_->Open(options);
  if (database_->IsOpen())
    qCInfo(lcStartup) << "vendor database open:" << GetVendorCount(*database_) << "vendors,"
                      << GetProductCount(*database_) << "products";
  else
    qCWarning(lcStartup) << "the vendor database could not be opened";
}

void Application::CheckShippedFiles() {
  const bool empty = database_ && database_->IsOpen() && GetVendorCount(*database_) == 0 &&
                     GetProductCount(*database_) == 0;
  const std::string notice = ShippedFilesNotice(paths_.shared_directory, empty);
  if (notice.empty()) return;
  qCWarning(lcStartup).noquote() << FromBytes(notice);
  prompter_.Info(notice);
}

bool Application::ApplyLaunchFile(StartMode mode) {
  if (!database_) return false;
  LaunchFlags flags{command_line_.no_collection, command_line_.no_vendor_files,
                    command_line_.support_index};
  bool registered = true;
  const bool applied = vl::ApplyLaunchFile(request(), *database_, mode, flags, &registered);
  if (!registered)
    qCWarning(lcStartup) << "the product registration of the launch file was not stored";
  return applied;
}

void Application::CloseVendorDatabase() {
  if (database_) database_->Close();
}

void Application::End() {
  // No styling to undo; the navigation sound is the desktop's, nothing to free. No compression
  // buffers are held between operations, and SQLite leaves no network control file.
  CloseVendorDatabase();
  ReleaseRecordSet();
  ClearWorkFiles(directories());
  const SettingsWriteFailures not_saved = SaveRunSettings(paths_, *request_);
  if (!not_saved.empty()) {
    LogNotSaved(not_saved);
    prompter_.Info(SettingsNotSavedMessage(not_saved));
  } else {
    qCInfo(lcStartup) << "run ended: settings saved, work files cleared";
  }
  // Held to the last, so that a new start does not race with the settings being saved.
  instance_.reset();
}

bool Application::TakeNoCollection() {
  bool set = command_line_.no_collection;
  command_line_.no_collection = false;
  return set;
}

void Application::PlaySound(int sound) const {
  if (sound == kNavigationSound && sound_available_) QApplication::beep();
}

void Application::BringToFront() {
  qCInfo(lcStartup) << "a second start asked for the window";
  if (QWidget* window = main_window_.data()) {
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
  }
  QWidget* popup = QApplication::activeModalWidget();
  if (popup && popup != main_window_.data()) {
    popup->raise();
    popup->activateWindow();
  }
}

int RunApplication(int argc, char** argv) {
  // --help and --version need no display: they answer before Qt looks for one.
  std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  const ProgramOptions options = TakeProgramOptions(words);
  if (options.help) {
    std::fwrite(kProgramHelp.data(), 1, kProgramHelp.size(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("vendlink %s\n", VENDLINK_VERSION_TEXT);
    return 0;
  }
  // The outbox needs no display either: a timer sends it at night.
  if (options.send_waiting) {
    SleepPump::InstallStopSignals();
    SleepPump pump;
    WaitingRunOptions waiting;
    waiting.verbose = options.verbose;
    return SendWaitingRequests(pump, stderr, waiting);
  }
  SetUpLogging(options.verbose);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vendlink");
  // The window class and the desktop entry's name (Wayland's application id) match the
  // installed desktop entry, so that the desktop shows the entry's name and icon for the window.
  QGuiApplication::setDesktopFileName(QStringLiteral(VENDLINK_APP_ID));
  QApplication::setWindowIcon(ProgramIcon());
  QtPrompter prompter;
  QtPump pump;
  QuitOnSignals quit_on_signals([&pump] {
    qCInfo(lcStartup) << "asked to end: ending the run as Quit would";
    pump.Stop();
  });
  // What Qt left of the arguments after taking its own, without the program's own options.
  std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  TakeProgramOptions(arguments);
  Application application(prompter, pump);
  return application.Run(arguments);
}

}  // namespace vl::gui
