/*
 * Builds the pictures of the pick lists, the request pages and the dialogs for attached files and
 * previous requests, each from a function that returns a finished pixmap. Page shots hand
 * WizardOver a callback that types and clicks as a user would; dialog shots build the dialog on
 * the stack and grab it through Shown. The sample database and a folder of made-up files are
 * created on first use and shared by the shots after that, so a shot must not leave changes there
 * that another would show. Widgets are found by object name, so the names used here must match
 * those set in the pages.
 */
#include "page_shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/platform/paths.h"
#include "core/request/outbox.h"
#include "core/transmission/client_session.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/updates.h"
#include "gui/dialogs/attach_file_dialog.h"
#include "gui/dialogs/previous_request_dialog.h"
#include "gui/dialogs/select_product_dialog.h"
#include "gui/dialogs/select_vendor_dialog.h"
#include "gui/pages/type_of_request_page.h"
#include "gui/wizard/request_wizard.h"
#include "support/saved_requests.h"

namespace vl::gui {
namespace {

// Answers each prompt with kOk at once, so that no message waits for a click while the program
// runs unattended.
class SilentPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt&) override { return PromptAnswer::kOk; }
};

// The sample vendor data in a database of its own, made once for all shots.
struct SampleDatabase {
  SampleDatabase() {
    // QTemporaryDir gives its path without a closing slash, and the folder names below are
    // appended directly, so the slash is added here.
    const std::string main = dir.path().toStdString() + "/";
    OpenOptions options;
    options.main_dir = main;
    options.update_dir = main + "Update/";
    options.sample_dir = SampleDataDirectory();
    (void)db.Open(options);
  }
  // The order of these three members matters. The database holds on to the prompter and works in
  // the folder, so both are made before it and, as members are destroyed in reverse, outlive it.
  QTemporaryDir dir;
  SilentPrompter prompter;
  VendorDatabase db{prompter};
};

// The database is opened on the first call and not at program start, so the QApplication already
// exists by then. Later calls return the same object.
SampleDatabase& Sample() {
  static SampleDatabase sample;
  return sample;
}

// Shows the widget and lets the pending events run before grabbing it, so that layout and the
// effects of earlier key presses are in the picture. The pixmap is independent of the widget,
// which callers destroy on return.
QPixmap Shown(QWidget& widget) {
  widget.show();
  QApplication::processEvents();
  return widget.grab();
}

// Opens the product list on a product of the sample database. With `typed` null the dialog stays
// as it opens; otherwise the text is entered key by key, so that the search runs as it does for a
// user.
QPixmap ProductList(const char* typed) {
  VendorDatabase& db = Sample().db;
  SelectProductDialog dialog(db, GetProductNumber(db, "RTL8169 PCI Gigabit Ethernet"));
  if (typed) {
    // The box is emptied first, since key clicks add to what is already there: "usb" has to be the
    // whole search text.
    dialog.search_box()->clear();
    QTest::keyClicks(dialog.search_box(), QString::fromLatin1(typed));
  }
  return Shown(dialog);
}

QPixmap VendorList(bool unlisted) {
  SelectVendorDialog dialog(Sample().db, Sample().prompter, 5);
  if (unlisted) {
    // The choice is clicked before the boxes are filled, in the order a user would follow.
    dialog.findChild<QRadioButton*>(QStringLiteral("UnlistedButton"))->click();
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("UnlistedName")),
                     QStringLiteral("Corner Shop Computers"));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("UnlistedEmail")),
                     QStringLiteral("help@cornershop.example"));
  }
  return Shown(dialog);
}

// Finds a line edit of the type of request page by its object name. The result is null when no
// such box exists, and callers use it without a test, so renaming a box on the page means changing
// the name here too.
QLineEdit* PageBox(RequestWizard& wizard, const char* name) {
  return wizard.PageWithId(kPageTypeOfRequest)->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// The type of request page after "gig" was typed: the completion is shown, selected.
QPixmap Completion() {
  return WizardOver(Sample().db, kStartNewRequest, false, [](RequestWizard& wizard) {
    QLineEdit* product = PageBox(wizard, "Product");
    // Focus comes first because the completion belongs to a box the user is typing in.
    product->setFocus();
    QTest::keyClicks(product, QStringLiteral("gig"));
  });
}

// A product of the sample database typed and left: its vendor and its service levels.
QPixmap VendorFound() {
  return WizardOver(Sample().db, kStartNewRequest, false, [](RequestWizard& wizard) {
    QLineEdit* product = PageBox(wizard, "Product");
    product->setFocus();
    QTest::keyClicks(product, QStringLiteral("rtl8169 pci"));
    QLineEdit* version = PageBox(wizard, "Version");
    // Moving the focus here is what leaves the Product box; the test of the vendor's name below
    // depends on the product having been typed in full before that.
    version->setFocus();
    QTest::keyClicks(version, QStringLiteral("3.1"));
    QTest::keyClicks(PageBox(wizard, "SerialNumber"), QStringLiteral("SN-20417"));
    // The look-up follows the typing after a pause: the vendor's name shows once it has run.
    auto* vendor =
        wizard.PageWithId(kPageTypeOfRequest)->findChild<QLabel*>(QStringLiteral("Vendor"));
    // qWaitFor keeps the event loop turning while it waits, so the delayed look-up can run. When
    // the time is up with the name still empty, only a warning is printed and the picture is taken
    // as the page stands.
    if (!vendor || !QTest::qWaitFor([vendor] { return !vendor->text().isEmpty(); }))
      qWarning("the product's vendor was not found");
  });
}

// Files and folders the shots make, once for all of them.
QTemporaryDir& ShotFiles() {
  // The folder lasts until the program ends and is then removed with all that the shots put into
  // it.
  static QTemporaryDir dir;
  return dir;
}

// A file of `size` bytes under the shots' folder; its path.
std::string ShotFile(const QString& name, qsizetype size) {
  // The name may hold a subfolder, as in "Documents/driver-install.log", and QFile does not create
  // folders, so the parent is made first.
  const QString path = ShotFiles().filePath(name);
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  // Opening for writing empties a file left by an earlier shot, so calling this again with the
  // same name and size gives the same file. The path is returned even when the file could not be
  // opened.
  if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(size, 'x'));
  return QFile::encodeName(path).toStdString();
}

// Three of the user's own files, as a Problem Report carries them.
std::array<std::string, 5> UserFiles() {
  // The array has five places; the two without a file hold empty strings. The sizes differ so that
  // the lists have something to tell apart. Each call writes the three files again with the same
  // content.
  return {ShotFile(QStringLiteral("Documents/driver-install.log"), 12345),
          ShotFile(QStringLiteral("Documents/network-settings.txt"), 2048),
          ShotFile(QStringLiteral("Documents/Crash report.txt"), 40960), "", ""};
}

// The general form of PageBox: any page, any widget type. T has to be the widget's class or a base
// of it, or the result is null.
template <class T>
T* On(RequestWizard& wizard, int page, const QString& name) {
  return wizard.PageWithId(page)->findChild<T*>(name);
}

// Gives the box the focus and types at its cursor. Text already in the box stays.
void TypeInto(QWidget* box, const QString& text) {
  box->setFocus();
  QTest::keyClicks(box, text);
}

// The sample database's network controller typed on the type of request page, and on to the
// page of its request type (leaving the page finds the product).
void ChooseProduct(RequestWizard& wizard, RequestType request_type) {
  // Callers must name, in their next steps, the page that belongs to the `request_type` they pass,
  // since that is where the wizard stands on return.
  QLineEdit* product = PageBox(wizard, "Product");
  TypeInto(product, QStringLiteral("gigabit ethernet c"));
  TypeInto(PageBox(wizard, "Version"), QStringLiteral("3.1"));
  TypeInto(PageBox(wizard, "SerialNumber"), QStringLiteral("SN-20417"));
  // The button's object name ends in the stored number of the type, so a type stored as 2 would be
  // looked up as "RequestType2". The choice must be made before Next, which uses it to pick the
  // page that follows.
  On<QRadioButton>(wizard, kPageTypeOfRequest,
                   QStringLiteral("RequestType%1").arg(StoredNumber(request_type)))
      ->click();
  wizard.Next();
}

QPixmap ProblemReport(bool large_fonts) {
  return WizardOver(Sample().db, kStartNewRequest, large_fonts, [](RequestWizard& wizard) {
    // The files go into the request before the wizard moves on, so they are already there when the
    // report page is entered.
    wizard.request().req.user_files = UserFiles();
    ChooseProduct(wizard, RequestType::kProblemReport);
    // Ticks Symptom1 and Symptom2.
    for (int box : {1, 2})
      On<QCheckBox>(wizard, kPageProblemReport, QStringLiteral("Symptom%1").arg(box))->click();
    auto* description = On<QPlainTextEdit>(wizard, kPageProblemReport, "Description");
    // Puts the sentence after any text the page has already placed in the box, instead of in front
    // of it.
    description->moveCursor(QTextCursor::End);
    TypeInto(description,
             QStringLiteral("Since the update last week the connection drops every few minutes "
                            "and comes back after about ten seconds."));
  });
}

QPixmap HowTo() {
  return WizardOver(Sample().db, kStartNewRequest, false, [](RequestWizard& wizard) {
    ChooseProduct(wizard, RequestType::kHowTo);
    auto* comment = On<QPlainTextEdit>(wizard, kPageHowTo, "HowToComment");
    TypeInto(comment, QStringLiteral("How do I turn on jumbo frames for the controller?"));
    // Return is sent as a key of its own to start a second line. The cursor stays behind it, so
    // the next text is typed there without setting the focus again.
    QTest::keyClick(comment, Qt::Key_Return);
    QTest::keyClicks(comment,
                     QStringLiteral("The manual mentions them but I cannot find the setting."));
  });
}

QPixmap Feedback() {
  return WizardOver(Sample().db, kStartNewRequest, false, [](RequestWizard& wizard) {
    ChooseProduct(wizard, RequestType::kFeedback);
    TypeInto(On<QPlainTextEdit>(wizard, kPageFeedback, "FeedbackComment"),
             QStringLiteral("The new driver installed without a restart. Thank you!"));
  });
}

QPixmap Information() {
  return WizardOver(Sample().db, kStartNewRequest, false, [](RequestWizard& wizard) {
    ChooseProduct(wizard, RequestType::kInformation);
    // Ticks Topic0, Topic2 and Topic9; the numbers in the object names begin at zero here, unlike
    // the symptoms used above.
    for (int box : {0, 2, 9})
      On<QCheckBox>(wizard, kPageInformation, QStringLiteral("Topic%1").arg(box))->click();
    TypeInto(On<QPlainTextEdit>(wizard, kPageInformation, "Comments"),
             QStringLiteral("We need licences for twelve workstations."));
  });
}

QPixmap Registration(bool large_fonts) {
  return WizardOver(Sample().db, kStartNewRequest, large_fonts, [](RequestWizard& wizard) {
    ChooseProduct(wizard, RequestType::kRegistration);
    // Each pair is a combo box's object name and the index to select. Indexes count from zero, so
    // 1 picks the second entry, and an answer's text depends on the order of the entries on the
    // page.
    const std::pair<const char*, int> answers[] = {{"TypeofBusiness", 1},
                                                   {"YourOccupation", 3},
                                                   {"PCsSupported", 2},
                                                   {"WhereHeard", 2},
                                                   {"WherePurchased", 1}};
    for (const auto& [name, index] : answers)
      On<QComboBox>(wizard, kPageRegistration, QString::fromLatin1(name))->setCurrentIndex(index);
    On<QCheckBox>(wizard, kPageRegistration, "MultiUser")->click();
    TypeInto(On<QPlainTextEdit>(wizard, kPageRegistration, "Comment"),
             QStringLiteral("Bought for the office network."));
  });
}

QPixmap AttachFiles() {
  RequestInfo req;
  // The dialog is opened without a wizard, over a request that holds nothing but the files. The
  // request is declared before the dialog and so outlives it.
  req.user_files = UserFiles();
  AttachFileDialog dialog(req, Sample().prompter);
  return Shown(dialog);
}

// Five requests saved or sent in the past weeks, one of each type, in each state.
std::string PreviousRequestsFolder() {
  std::string data = ShotFiles().filePath(QStringLiteral("Data/")).toStdString();
  // The folder's existence is the sign that it has been filled. The normal and the large font shot
  // both come here, and without this test the second would save the five requests again.
  if (DirectoryExists(data)) return data;
  (void)MakeDirectories(data);
  SupportRequest r;
  r.request_file = ShotFiles().filePath(QStringLiteral("VENDLINK.REQ")).toStdString();
  r.user.first_name = "Ada";
  r.user.last_name = "Lovelace";
  r.req.vendor = "Loongson Technology LLC";
  r.req.vendor_code = 5;
  r.req.product = "Gigabit Ethernet Controller";
  r.req.serial_number = "SN-20417";
  r.collect.data_type = DataType::kNone;
  // One row for each request to save. The moment is written as year, month, day, then hour,
  // minute, second: {{2026, 3, 2}, 9, 41, 0} is 2 March 2026 at 9:41.
  struct Saved {
    RequestType type;
    LocalMoment when;
    const char* confirmation;  // nullptr: not sent
    // Read only for rows with a confirmation; the 3 in the two unsent rows is never used.
    int status;
    const char* excerpt;
  };
  const Saved saved[] = {
      {RequestType::kProblemReport,
       {{2026, 3, 2}, 9, 41, 0},
       "6C2PK3Q7.005",
       1,
       "Connection drops often"},
      {RequestType::kHowTo, {{2026, 3, 9}, 16, 5, 0}, nullptr, 3, ""},
      {RequestType::kRegistration, {{2026, 2, 20}, 11, 30, 0}, "6BKR8T2M.005", 0, ""},
      {RequestType::kFeedback, {{2026, 3, 12}, 8, 15, 0}, "6CCFQ4N1.005", 2, ""},
      {RequestType::kInformation, {{2026, 3, 14}, 14, 50, 0}, nullptr, 3, ""},
  };
  // The same request object serves all rows. Only its type changes from one to the next; the texts
  // of the other types are filled in each time as well.
  for (const Saved& s : saved) {
    r.user.request_type = s.type;
    r.how_to_comment = "How do I turn on jumbo frames?";
    r.feedback_comment = "The new driver works well.";
    r.information.description = "Licences for twelve seats";
    const std::string package =
        test::SaveRequestPackage(r, data, s.when, s.type != RequestType::kInformation, s.excerpt);
    // Three of the five rows have a confirmation number and are marked as sent; the How To and
    // Information rows stay as saved.
    if (s.confirmation) test::MarkPackageSent(package, s.confirmation, s.status);
  }
  return data;
}

// The requests above, and two more waiting in the outbox, one after a failed attempt.
QPixmap PreviousRequestsWaiting() {
  // A folder apart from Data, so that the waiting requests do not turn up in the plain list of
  // previous requests.
  const std::string data = ShotFiles().filePath(QStringLiteral("Outbox/")).toStdString();
  if (!DirectoryExists(data)) {
    (void)MakeDirectories(data);
    SupportRequest r;
    r.request_file = ShotFiles().filePath(QStringLiteral("VENDLINK.REQ")).toStdString();
    r.user.first_name = "Ada";
    r.user.last_name = "Lovelace";
    r.req.vendor = "Loongson Technology LLC";
    r.req.vendor_code = 5;
    r.req.product = "Gigabit Ethernet Controller";
    r.req.serial_number = "SN-20417";
    r.collect.data_type = DataType::kNone;
    r.user.request_type = RequestType::kHowTo;
    r.how_to_comment = "How do I turn on jumbo frames?";
    const std::string sent = test::SaveRequestPackage(r, data, {{2026, 3, 9}, 16, 5, 0}, true, "");
    test::MarkPackageSent(sent, "6C9H2R4K.005", 2);
    // Day 15 becomes the entry that was tried once, with the no-response text; day 16 has a count
    // of 0 and no text. Both are saved at 21:10 under different excerpts, so the two rows can be
    // told apart.
    for (int day : {15, 16}) {
      r.user.request_type = RequestType::kProblemReport;
      const std::string package =
          test::SaveRequestPackage(r, data, {{2026, 3, day}, 21, 10, 0}, true,
                                   day == 15 ? "Connection drops often" : "No link after resume");
      // The outbox entry takes the bare file name, which is what follows the last slash of the
      // package's path. Without a slash rfind gives npos, and adding one wraps to 0, which keeps
      // the whole string.
      const std::string name = package.substr(package.rfind('/') + 1);
      if (!AddToOutbox(data, {name,
                              RequestType::kProblemReport,
                              5,
                              r.req.vendor,
                              {},
                              day == 15 ? 1 : 0,
                              day == 15 ? std::string(kTextNoResponse) : std::string()}))
        qWarning("the outbox of the screenshot could not be made");
    }
  }
  PreviousRequestDialog dialog(data, "VENDLINK.QX_", Sample().prompter);
  return Shown(dialog);
}

QPixmap PreviousRequests() {
  PreviousRequestDialog dialog(PreviousRequestsFolder(), "VENDLINK.QX_", Sample().prompter);
  return Shown(dialog);
}

}  // namespace

// Nothing is drawn here: the list pairs each name with a function that the caller runs later.
// Functions that take an argument are wrapped in a lambda. LargeFont receives the function and not
// its picture, so the dialog is built while LargeFont is in charge.
std::vector<NamedShot> PageShots() {
  return {
      {"wizard_194_small_layout",
       [] { return WizardOver(Sample().db, kStartPersonalInfo, true, {}); }},
      {"wizard_195_completion", Completion},
      {"wizard_195_vendor_found", VendorFound},
      {"select_product", [] { return ProductList(nullptr); }},
      {"select_product_typed", [] { return ProductList("usb"); }},
      {"select_vendor", [] { return VendorList(false); }},
      {"select_vendor_unlisted", [] { return VendorList(true); }},
      {"wizard_196_problem_report", [] { return ProblemReport(false); }},
      {"wizard_196_large_font", [] { return ProblemReport(true); }},
      {"wizard_197_how_to", HowTo},
      {"wizard_219_feedback", Feedback},
      {"wizard_221_information", Information},
      {"wizard_222_registration", [] { return Registration(false); }},
      {"wizard_222_large_font", [] { return Registration(true); }},
      {"attach_file", AttachFiles},
      {"attach_file_large_font", [] { return LargeFont(AttachFiles); }},
      {"previous_requests", PreviousRequests},
      {"previous_requests_large_font", [] { return LargeFont(PreviousRequests); }},
      {"outbox_previous_requests", PreviousRequestsWaiting},
  };
}

}  // namespace vl::gui
