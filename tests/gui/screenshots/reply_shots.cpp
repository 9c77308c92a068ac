/*
 * Pictures the list of stored replies and the Success page after a run that brought replies. Both
 * work on one set of reply files, written to a temporary folder on first use; the records of the
 * last run are kept beside it. The list dialog reads the folders, while the Success page is also
 * given those records directly. Stored must therefore have run before either is built, which
 * calling it for the arguments ensures.
 */
#include "reply_shots.h"

#include <QApplication>
#include <QTemporaryDir>

#include "core/platform/paths.h"
#include "gui/dialogs/open_replies_dialog.h"
#include "gui/pages/success_page.h"
#include "gui/wizard/request_wizard.h"
#include "support/reply_files.h"

namespace vl::gui {
namespace {

// Stands in for the message boxes and answers kOk, so a shot cannot stop to wait for a user.
class SilentPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt&) override { return PromptAnswer::kOk; }
};

PartRequest Request(const char* product, const char* vendor, const char* description) {
  return test::MakePartRequest(product, vendor, description);
}

// Four replies to three requests, made once for all shots.
struct StoredReplies {
  // The members are complete before this body runs, so the temporary folder exists. Both
  // subfolders are made before the first reply is stored in them.
  StoredReplies() {
    const std::string root = dir.path().toStdString() + "/";
    reply = root + "Reply/";
    data = root + "Data/";
    (void)MakeDirectories(reply);
    (void)MakeDirectories(data);
    const auto store = [&](const test::StoredReply& r) { return test::StoreReply(reply, data, r); };
    // The record returned here is dropped, because this reply and the last one belong to earlier
    // runs. Only the two stored in between go into `run`.
    store({"6AVP0042.02S",
           0,
           Request("NetWidget 10/100 PCI", "Southwind Software", "Card drops the line"),
           RequestStatus::kPending,
           "Thank you for your report.\n\nPlease install driver 2.2 (attached) and tell us "
           "whether the card still drops the line after an hour.\n\nSouthwind Support",
           {{"DRIVER22.ZIP", "PK"}, {"INSTALL.TXT", "Run SETUP."}},
           {{1996, 12, 31}, 16, 5, 0}});
    // The second reply to the same request: the name is that of the first, and the number after it
    // goes from 0 to 1. The dialog's "6AVP0042.02S(1)" refers to this one.
    run.push_back(
        store({"6AVP0042.02S",
               1,
               Request("NetWidget 10/100 PCI", "Southwind Software", "Card drops the line"),
               RequestStatus::kClosed,
               "Driver 2.3 fixes the fault you found. It is attached; the release "
               "notes say what changed.\n\nSouthwind Support",
               {{"DRIVER23.ZIP", "PK"}, {"NOTES.TXT", "2.3"}},
               {{1997, 1, 2}, 9, 40, 0}}));
    run.push_back(store(
        {"6AVH0043.02S",
         0,
         Request("PortMaster Serial Hub", "Harbor Devices", "How to share the hub between two PCs"),
         RequestStatus::kPending,
         "Two PCs can share the hub through its second port; see page 12 of "
         "the manual.\n\nHarbor Devices",
         {},
         {{1997, 1, 2}, 9, 41, 0}}));
    store({"6ACF0031.01E",
           0,
           Request("Pixel Pro 2", "Lumen Graphics", "The new manual is much clearer"),
           RequestStatus::kOpen,
           "Thank you for your kind words.",
           {},
           {{1996, 11, 4}, 11, 0, 0}});
  }
  QTemporaryDir dir;
  std::string reply, data;
  std::vector<ReplyRecord> run;  // the replies of the last run
};

StoredReplies& Stored() {
  // Created on first use and kept until the program ends, so both shots see the same files.
  static StoredReplies stored;
  return stored;
}

QPixmap Shown(QWidget& widget) {
  widget.show();
  QApplication::processEvents();
  return widget.grab();
}

// As the Success page opens it: newest first, the reply of the page selected.
QPixmap OpenReplies() {
  SilentPrompter prompter;
  OpenRepliesDialog dialog(Stored().reply, Stored().data, prompter, ReplyColumn::kDate,
                           SortOrder::kDescending, "6AVP0042.02S(1)");
  // Widens the dialog by a tenth over its preferred width. Multiplying before dividing keeps the
  // integer result close: 605 gives 6655 / 10, so 665.
  dialog.resize(dialog.sizeHint().width() * 11 / 10, dialog.sizeHint().height());
  return Shown(dialog);
}

QPixmap SuccessWithReplies() {
  static SilentPrompter prompter;
  // This database is never opened; the page is shown without any vendor data. It is static, as is
  // its prompter, which is declared first and so is destroyed last.
  static VendorDatabase closed(prompter);
  return WizardOver(closed, kStartNewRequest, false, [](RequestWizard& wizard) {
    // Folders and replies are set before ShowOutcome, so that the page has them when it is brought
    // up. The confirmation number is added afterwards, on the page already showing.
    wizard.request().dirs.reply = Stored().reply;
    wizard.request().dirs.data = Stored().data;
    wizard.received_replies() = Stored().run;
    wizard.ShowOutcome(true);
    // The cast gives null when the page is missing or of another class, and the shot is then taken
    // without a confirmation number.
    if (auto* page = dynamic_cast<SuccessPage*>(wizard.PageWithId(kPageSuccess)))
      page->ShowConfirmation("6AVI0044.02S");
  });
}

}  // namespace

std::vector<NamedShot> ReplyShots() {
  return {
      {"open_replies_by_date", OpenReplies},
      {"wizard_226_success_two_replies", SuccessWithReplies},
  };
}

}  // namespace vl::gui
