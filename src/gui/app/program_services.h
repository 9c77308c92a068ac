// The program's side of the wizard's hand-overs: the vendor database's registrations and sent
// log, the request packages' header section, the options dialog, the diagnostic collection with
// the search for the files the vendor asks for, and the reply list. The other hand-overs keep the
// defaults of WizardServices.
#pragma once

#include <functional>

#include "core/collection/collection_sequence.h"
#include "core/collection/vendor_files.h"
#include "core/platform/prompter.h"
#include "core/request/support_request.h"
#include "core/summary/record_set.h"
#include "core/transmission/modem_detection.h"
#include "core/transmission/transfer_client.h"
#include "gui/wizard/wizard_services.h"

namespace vl {
class VendorDatabase;
}

namespace vl::gui {

// The package build's hand-overs: the run's record set forgets a DiagnosticFile that a package
// goes without.
class RecordSetHooks : public PackageHooks {
 public:
  explicit RecordSetHooks(DiagnosticRecordSet*& records) : records_(records) {}
  void ResetRecordSet() override { records_->ResetRecordSet(); }

 private:
  DiagnosticRecordSet*& records_;
};

class ProgramServices : public WizardServices {
 public:
  // `database` answers the run's open database, or nullptr while there is none.
  explicit ProgramServices(std::function<VendorDatabase*()> database)
      : database_(std::move(database)) {}
  // The options dialog works on `request` and tells the user through `prompter`; without them
  // it does not open. A collected or chosen DiagnosticFile is loaded into `records`, the run's
  // record set (without one, into a set of the services' own).
  ProgramServices(std::function<VendorDatabase*()> database, SupportRequest& request,
                  Prompter& prompter, DiagnosticRecordSet* records = nullptr)
      : database_(std::move(database)),
        request_(&request),
        prompter_(&prompter),
        records_(records ? records : &own_records_) {}

  // The record-set hooks refer to this object's own members.
  ProgramServices(const ProgramServices&) = delete;
  ProgramServices& operator=(const ProgramServices&) = delete;

  void CompleteRegistration(const std::string& product, int16_t priority) override;
  bool HasSentRequests() override;
  bool HoldsRequestHeader(const std::string& path) override;
  // "Open Replies" on every reply, sorted by description, ascending.
  void OpenReplyList(QWidget* parent, const ProgramDirectories& dirs, Prompter& prompter) override;
  bool OpenOptions(QWidget* parent, OptionsPage page) override;

  // A transmission with the wizard's Send page as its StatusWindow (core/sending/send_operation.h).
  void Send(RequestWizard& wizard) override;

  PackageHooks& package_hooks() override { return hooks_; }

  bool RunCollector(RequestWizard& wizard, CWizardPage& page) override;
  void FinishCollection(RequestWizard& wizard, bool search_requested_files) override;
  void UsePreviousDiagnosticFile(RequestWizard& wizard) override;

  // The run's pump, which knows when the program is asked to end; a pump of the services' own
  // otherwise.
  void set_pump(Pump* pump) { pump_ = pump; }
  // What a transmission changes from the program's defaults (tests: shorter time-outs, a lock
  // directory of their own).
  void set_transfer_options(TransferOptions options) { transfer_ = std::move(options); }
  void set_detection_options(DetectionOptions options) { detection_ = std::move(options); }

  // Where the vendor's files are looked for; this machine's unless a test says otherwise.
  void set_search_places(std::function<SearchPlaces()> places) { places_ = std::move(places); }

 private:
  VendorDatabase* OpenDatabase() const;
  std::function<VendorDatabase*()> database_;
  std::function<SearchPlaces()> places_ = &LocalSearchPlaces;
  CollectionSequence collection_;  // from the start of a collection to its end
  SupportRequest* request_ = nullptr;
  Prompter* prompter_ = nullptr;
  DiagnosticRecordSet own_records_;
  DiagnosticRecordSet* records_ = &own_records_;
  RecordSetHooks hooks_{records_};
  Pump* pump_ = nullptr;
  TransferOptions transfer_;
  DetectionOptions detection_;
};

}  // namespace vl::gui
