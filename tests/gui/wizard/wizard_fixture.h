// A request wizard set up for a test: a host with settable flags, services that record what they
// are asked and act as the test says, and a request record.
#pragma once

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/support/qtest_prompter.h"
#include "gui/ui/step_panel.h"
#include "gui/wizard/request_wizard.h"
#include "support/temp_home.h"
#include "support/test_person.h"

namespace vl::test {

// The getters read the public fields at the moment of the call, so a test may change a flag
// between two steps and the wizard sees the new value at its next question.
class TestHost : public gui::WizardHost {
 public:
  StartMode start_mode() const override { return mode; }
  void set_start_mode(StartMode m) override { mode = m; }
  const std::string& command_line() const override { return line; }
  // Reading the flag uses it up: after one true answer the next call gives false until a test sets
  // no_collection again.
  bool TakeNoCollection() override {
    bool set = no_collection;
    no_collection = false;
    return set;
  }
  bool no_vendor_files() const override { return no_vendor; }
  bool large_fonts() const override { return large; }
  bool bitmap_mode() const override { return bitmaps; }
  void PlaySound(int sound) const override { sounds.push_back(sound); }
  VendorDatabase* database() override { return db; }

  StartMode mode = kStartNone;
  std::string line;
  bool no_collection = false;
  bool no_vendor = false;
  bool large = false;
  bool bitmaps = true;
  // Mutable because PlaySound is const in the interface yet has to append here.
  mutable std::vector<int> sounds;
  // A plain pointer that is not owned; a test that sets it keeps the database alive for as long as
  // the host is used.
  VendorDatabase* db = nullptr;
};

// Most requests land in `calls` as text, in the order they came. OpenOptions writes to `options`
// instead, and the two yes/no questions, HasSentRequests and HoldsRequestHeader, leave no trace.
class RecordingServices : public gui::WizardServices {
 public:
  bool RunCollector(gui::RequestWizard& wizard, gui::CWizardPage&) override {
    calls.push_back("RunCollector");
    // The hook runs after the call is recorded and before collector_runs is read, so it can still
    // decide the result.
    if (during_collection) during_collection(wizard);
    return collector_runs;
  }
  void FinishCollection(gui::RequestWizard&, bool search) override {
    calls.push_back(search ? "FinishCollection+search" : "FinishCollection");
  }
  void UsePreviousDiagnosticFile(gui::RequestWizard&) override {
    calls.push_back("UsePreviousDiagnosticFile");
  }
  void Send(gui::RequestWizard& wizard) override {
    // The mode is asked from the host at the time of sending. Count("Send") therefore leaves out
    // the sends made while checking replies.
    calls.push_back(wizard.host().start_mode() == kStartCheckReplies ? "Send:replies" : "Send");
    if (during_send) during_send(wizard);
    // The outcome is reported before Send returns, and send_succeeds is read only after the hook
    // has run.
    wizard.ShowOutcome(send_succeeds);
  }
  bool OpenOptions(QWidget*, gui::OptionsPage page) override {
    options.push_back(page);
    return true;
  }
  void OpenReplyList(QWidget*, const ProgramDirectories&, Prompter&) override {
    calls.push_back("OpenReplyList");
  }
  void CompleteRegistration(const std::string& product, int16_t priority) override {
    calls.push_back("CompleteRegistration " + product + " " + std::to_string(priority));
  }
  bool HasSentRequests() override { return has_sent; }
  bool HoldsRequestHeader(const std::string& path) override {
    // Judged by the name alone, and case counts: "A.QX_" passes, "a.qx_" does not. The length test
    // comes first because size() - 4 would wrap round for a shorter path.
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".QX_") == 0;
  }

  // Compares whole entries, so "FinishCollection" does not count "FinishCollection+search".
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls)
      n += c == call;
    return n;
  }

  std::vector<std::string> calls;
  std::vector<gui::OptionsPage> options;
  bool collector_runs = true;
  bool send_succeeds = true;
  bool has_sent = false;
  std::function<void(gui::RequestWizard&)> during_collection;
  std::function<void(gui::RequestWizard&)> during_send;
};

inline void FillPersonalInfo(SupportRequest& request) {
  request.user = TestPerson();
}

// The wizard is built from the host, request, services and prompter. Being declared after them it
// is destroyed before them, so keep it last.
struct WizardRig {
  TempHome home;  // the SettingsFile the wizard reads
  TestHost host;
  RecordingServices services;
  QtTestPrompter prompter;
  SupportRequest request;
  std::unique_ptr<gui::RequestWizard> wizard;

  // The wizard is set up as at start: it reads the personal information from the SettingsFile.
  // Every page is a placeholder unless `make_page` says otherwise.
  explicit WizardRig(bool personal_info_complete = true,
                     gui::PageFactory make_page = &gui::CreatePlaceholderPage) {
    // Has to come before the wizard is made and set up, or the settings would be written too late
    // to be read.
    if (personal_info_complete) home.root().Write("windir/VENDLINK.INI", TestPersonSettings());
    wizard = std::make_unique<gui::RequestWizard>(host, request, services, prompter);
    wizard->SetUp(make_page);
  }

  // Starts at `mode` with the window on show, as a run does.
  void Start(StartMode mode) {
    // The host must hold the same mode that Start is given, since RecordingServices::Send looks it
    // up there.
    host.mode = mode;
    wizard->Start(mode);
    wizard->show();
  }

  int page() const { return wizard->ActivePageId(); }
  gui::StepPanel& panel() const { return *wizard->step_panel(); }
  QPushButton* button(gui::WizardButton which) const { return wizard->button(which); }
  void Click(gui::WizardButton which) const { QTest::mouseClick(button(which), Qt::LeftButton); }
  gui::PlaceholderPage* Placeholder(int id) const {
    // The cast is unchecked: use it only for pages that CreatePlaceholderPage made, not for those
    // of another `make_page`.
    return static_cast<gui::PlaceholderPage*>(wizard->PageWithId(id));
  }
  // The six marks as a text, step 1 first: "210000".
  QString Marks() const {
    // Steps count from 1. In "210000" step 1 has mark 2, step 2 has mark 1 and the other four have
    // 0.
    QString out;
    for (int step = 1; step <= gui::StepPanel::kStepCount; ++step)
      out += QString::number(panel().mark(step));
    return out;
  }
};

}  // namespace vl::test
