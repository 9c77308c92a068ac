/*
 * Carries out what the wizard hands over: registrations, replies, options, diagnostic collection
 * and sending. Operations that need the vendor database fetch it through OpenDatabase at the time
 * of the call and pass on or check a null pointer. A collection spans two calls, RunCollector and
 * then FinishCollection, with its state kept in collection_ between them. Send puts its
 * collaborators together on the stack for a single transmission.
 */
#include "gui/app/program_services.h"

#include <QApplication>

#include "core/diagnostics/container.h"
#include "core/platform/paths.h"
#include "core/request/request_summary.h"
#include "core/sending/send_operation.h"
#include "core/settings/client_settings.h"
#include "core/vendordb/registrations.h"
#include "core/vendordb/vendor_database.h"
#include "gui/app/collection_host.h"
#include "gui/app/send_host.h"
#include "gui/dialogs/open_replies_dialog.h"
#include "gui/dialogs/timed_question_dialog.h"
#include "gui/dialogs/vendor_search_dialog.h"
#include "gui/options/options_dialog.h"
#include "gui/pages/system_diagnostic_page.h"
#include "gui/ui/log.h"
#include "gui/ui/qt_prompter.h"
#include "gui/ui/text.h"
#include "gui/wizard/request_wizard.h"

namespace vl::gui {

namespace {

// Waiting window messages handed on between the search and storing what it found.
constexpr int kMessagesAfterSearch = 25;

// The search for the vendor's files with VendorSearchDialog as its progress, in the places the
// services were given.
class WizardSearchHost : public VendorSearchHost {
 public:
  // Keeps a reference to the caller's function, not a copy, so the host must not outlive it;
  // FinishCollection makes one on its stack.
  WizardSearchHost(QWidget* parent, const std::function<SearchPlaces()>& places)
      : parent_(parent), places_(places) {}
  SearchPlaces Places() override { return places_(); }
  void ShowSearch(const std::function<void(SearchProgress&)>& search) override {
    {
      // The inner block destroys the dialog before the pending messages are dispatched, so the
      // window is already gone when they are handled.
      VendorSearchDialog progress(parent_);
      search(progress);
    }
    QtPump().DispatchPending(kMessagesAfterSearch);
  }

 private:
  QWidget* parent_;
  const std::function<SearchPlaces()>& places_;
};

}  // namespace

// Gives nullptr in three cases: no function was supplied, it returned no database, or the database
// is not open. Callers therefore test only the pointer; Application keeps its VendorDatabase
// object after closing it, so a non-null pointer alone would not be enough.
VendorDatabase* ProgramServices::OpenDatabase() const {
  VendorDatabase* db = database_ ? database_() : nullptr;
  return db && db->IsOpen() ? db : nullptr;
}

void ProgramServices::CompleteRegistration(const std::string& product, int16_t priority) {
  VendorDatabase* db = OpenDatabase();
  if (!db) return;
  // A product without a registration asks for nothing; a row that cannot be written is noted,
  // and the wizard goes on either way.
  Registration registration;
  // The lookup comes first, so completion is tried only for a product that has a registration. The
  // vl:: is needed because the plain name would find this method instead.
  if (FindRegistration(*db, product, {}, registration) &&
      !vl::CompleteRegistration(*db, product, priority))
    qWarning("the registration of \"%s\" could not be completed",
             qUtf8Printable(FromBytes(product)));
}

bool ProgramServices::HasSentRequests() {
  VendorDatabase* db = OpenDatabase();
  // Without an open database the answer is false, the same as for an empty log.
  return db && vl::HasSentRequests(*db);
}

bool ProgramServices::HoldsRequestHeader(const std::string& path) {
  // The result is an index, so a section found at 0 counts too; only a negative value means it is
  // absent.
  return FindSection(path, kDescriptionSection) >= 0;
}

void ProgramServices::OpenReplyList(QWidget* parent, const ProgramDirectories& dirs,
                                    Prompter& prompter) {
  OpenRepliesDialog dialog(dirs.reply, dirs.data, prompter, ReplyColumn::kDescription,
                           SortOrder::kAscending, {}, parent);
  dialog.exec();
}

bool ProgramServices::RunCollector(RequestWizard& wizard, CWizardPage& page) {
  SupportRequest& request = wizard.request();
  // The cast gives null for any other kind of page, and the collection then starts without this
  // notice.
  if (auto* diagnostic = qobject_cast<SystemDiagnosticPage*>(&page)) diagnostic->ShowCollecting();
  CollectionHost host(&wizard, wizard.prompter(), *records_);
  qCInfo(lcRequest) << "collector started";
  const bool ran = collection_.Start(request, OpenDatabase(), host);
  if (!ran) qCWarning(lcRequest) << "the collector did not run to its end";
  return ran;
}

void ProgramServices::FinishCollection(RequestWizard& wizard, bool search_requested_files) {
  SupportRequest& request = wizard.request();
  // Read before Finish runs, so the count logged below does not depend on what Finish does to the
  // list.
  const size_t requested = collection_.requested().size();
  WizardSearchHost search(&wizard, places_);
  const CollectionEnd end =
      collection_.Finish(request, wizard.prompter(), search_requested_files, search);
  if (end.collected)
    qCInfo(lcRequest) << "diagnostic file collected";
  else
    qCWarning(lcRequest) << "the collection did not succeed";
  if (end.searched) qCInfo(lcRequest) << "searched for" << requested << "vendor-requested files";
}

// Fills the same record set that RunCollector hands to the collector, so later readers find the
// records in one place whichever way the file was chosen.
void ProgramServices::UsePreviousDiagnosticFile(RequestWizard& wizard) {
  SupportRequest& request = wizard.request();
  // A file that has gone since it was chosen leaves the records at their defaults; the summary
  // then says so.
  (void)AttachDiagnosticFile(request, *records_, request.collect.prev_collect_filename);
}

void ProgramServices::Send(RequestWizard& wizard) {
  SupportRequest& request = wizard.request();
  QtPump own_pump;
  // The run's pump comes first because a quit signal stops that object; own_pump only serves when
  // none was set.
  Pump& pump = pump_ ? *pump_ : own_pump;
  RunServices services(wizard.prompter(), pump);
  services.database = OpenDatabase();
  services.client_ini = ClientIniPath();
  services.settings_file = ProfilePath(request.settings_file);
  services.service_key = ReadServiceKey(JoinPath(SharedDataDirectory(), kServiceKeyName));
  services.transfer = transfer_;
  // Set after the copy from transfer_, which would otherwise overwrite it.
  services.transfer.note = [](const std::string& line) {
    qCInfo(lcSend).noquote() << QString::fromStdString(line);
  };
  services.detection = detection_;
  TimedQuestionDialog question(&wizard);
  services.timed_question = &question;
  // Qt stacks override cursors, so each call with true needs a matching one with false.
  services.busy_cursor = [](bool on) {
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  // Options opened during a transmission go through this object's OpenOptions, and so work on
  // request_ and prompter_ rather than on the wizard's own accessors.
  WizardSendHost host(
      wizard, [this](QWidget* parent, OptionsPage page) { return OpenOptions(parent, page); });
  SendSettings settings;
  // Read afresh for each transmission, since the host's start mode can change during the run.
  settings.check_run = wizard.host().start_mode() == kStartCheckReplies;
  settings.close_after_check = wizard.host().close_after_check();
  vl::Send(request, host, services, hooks_, settings);
}

// False means either that the dialog could not open, for want of a request or prompter, or that
// the user did not accept it.
bool ProgramServices::OpenOptions(QWidget* parent, OptionsPage page) {
  if (!request_ || !prompter_) return false;
  OptionsDialog dialog({*request_, *prompter_, OpenDatabase(), {}, {}}, parent);
  // The page is chosen first because exec blocks until the dialog closes.
  dialog.ShowPage(page);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace vl::gui
