#include "gui/pages/letter_view_page.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/letters/reports.h"
#include "core/letters/request_letter.h"
#include "core/privacy/package_review.h"
#include "core/request/outbox.h"
#include "core/vendordb/queries.h"
#include "gui/dialogs/what_is_sent_dialog.h"
#include "gui/ui/log.h"
#include "gui/ui/page_header.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

constexpr std::array<const char*, 3> kSendMethods = {"Modem", "Internet", "LAN"};

// Prefers one named fixed-pitch font and falls back to the system's own when it is not installed,
// so the columns of the letter line up either way.
QFont LetterFont() {
  if (QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Mono")))
    return QFont(QStringLiteral("DejaVu Sans Mono"));
  return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// The letter with the line ends the view expects.
QString ShownText(const std::string& letter) {
  QString text = FromBytes(letter);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

LetterViewPage::LetterViewPage(const PageInfo& info, SupportRequest& request, PageHost& wizard)
    : RequestPage(info, request, wizard) {}

bool LetterViewPage::CreatePage() {
  const int line = fontMetrics().height();
  view_ = new QPlainTextEdit(this);
  view_->setObjectName(QStringLiteral("LetterText"));
  view_->setReadOnly(true);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font = LetterFont();
  font.setPointSizeF(this->font().pointSizeF());
  view_->setFont(font);
  // Room for the widest letter and a scroll bar.
  const int columns = kLetterWidth + 4;
  view_->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QString(columns, QLatin1Char('M'))) +
                         view_->verticalScrollBar()->sizeHint().width());

  auto* review = new QLabel(QStringLiteral("Letter Review"), this);
  review->setBuddy(view_);
  send_method_ = new QComboBox(this);
  send_method_->setObjectName(QStringLiteral("SendMethod"));
  for (const char* method : kSendMethods)
    send_method_->addItem(QString::fromLatin1(method));
  auto* send_label = new QLabel(QStringLiteral("Send Method"), this);
  send_label->setBuddy(send_method_);
  print_ = new QPushButton(QStringLiteral("&Print"), this);
  print_->setObjectName(QStringLiteral("PrintButton"));
  save_ = new QPushButton(QStringLiteral("&Save"), this);
  save_->setObjectName(QStringLiteral("SaveButton"));
  what_is_sent_ = new QPushButton(QStringLiteral("&What Is Sent..."), this);
  what_is_sent_->setObjectName(QStringLiteral("WhatIsSentButton"));
  send_later_ = new QPushButton(QStringLiteral("Send &Later"), this);
  send_later_->setObjectName(QStringLiteral("SendLaterButton"));
  for (QPushButton* b : {print_, save_, what_is_sent_, send_later_})
    b->setAutoDefault(false);

  auto* side = new QVBoxLayout;
  side->setSpacing(line / 3);
  side->addWidget(send_label);
  side->addWidget(send_method_);
  side->addSpacing(line);
  side->addWidget(print_);
  side->addWidget(save_);
  side->addSpacing(line);
  // What goes and when.
  auto* sending = new QVBoxLayout;
  sending->setSpacing(line / 3);
  sending->addWidget(what_is_sent_);
  sending->addWidget(send_later_);
  side->addLayout(sending);
  side->addStretch(1);

  auto* letter = new QVBoxLayout;
  letter->setSpacing(line / 4);
  letter->addWidget(review);
  letter->addWidget(view_, 1);

  auto* body = new QHBoxLayout;
  body->setSpacing(line);
  body->addLayout(letter, 1);
  body->addLayout(side);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(line / 2);
  layout->addWidget(new PageHeader(caption(), QString::fromLatin1(info().heading), this));
  layout->addLayout(body, 1);

  connect(send_method_, &QComboBox::currentIndexChanged, this,
          [this](int index) { SendMethodChosen(index); });
  connect(print_, &QPushButton::clicked, this, &LetterViewPage::Print);
  connect(save_, &QPushButton::clicked, this, &LetterViewPage::Save);
  connect(what_is_sent_, &QPushButton::clicked, this, &LetterViewPage::ReviewWhatIsSent);
  connect(send_later_, &QPushButton::clicked, this, &LetterViewPage::SendLater);
  return true;
}

bool LetterViewPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  ShowSendMethod();
  BuildLetter();
  wizard().EnableButton(WizardButton::kNext, true);
  return true;
}

void LetterViewPage::BuildLetter() {
  const LetterContext context = MakeLetterContext(request(), database(), large_fonts());
  LetterResult result = vl::BuildLetter(request(), context);
  if (!result.written) {
    wizard().prompter().Info(LetterNotCreatedMessage(request(), result.error));
    return;
  }
  view_->setPlainText(ShownText(result.text));
}

void LetterViewPage::ShowSendMethod() {
  filling_ = true;
  // The list holds the methods in the order of their numbers.
  const int method = StoredNumber(request().send.send_method);
  send_method_->setCurrentIndex(
      method >= 0 && method < send_method_->count() ? method : StoredNumber(SendMethod::kModem));
  filling_ = false;
}

void LetterViewPage::SendMethodChosen(int index) {
  if (filling_ || index < 0) return;
  // A method without the settings it needs gets them asked for when the request is sent.
  request().send.send_method = FromStoredNumber<SendMethod>(static_cast<int16_t>(index));
}

std::string LetterViewPage::Excerpt() {
  const SupportRequest& r = request();
  if (r.user.request_type != RequestType::kProblemReport || !database()) return {};
  return GetFirstSymptom(*database(), r.req.product, r.problem.symptoms);
}

void LetterViewPage::ReviewWhatIsSent() {
  // The review shows what the package carries without any choices, and the choices on it.
  SupportRequest plain = request();
  plain.privacy = {};
  const std::string letter =
      ComposeLetter(plain, MakeLetterContext(plain, database(), large_fonts()));
  PackageContents contents;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Status previewed = PreviewRequestPackage(plain, Excerpt(), letter, contents);
  std::optional<PackageReview> review;
  if (previewed) review = ReviewPackage(contents, known_, request().privacy);
  QApplication::restoreOverrideCursor();
  if (!previewed) {
    qCWarning(lcRequest) << "what the request would send cannot be shown";
    wizard().prompter().Info(previewed.message());
    return;
  }
  WhatIsSentDialog dialog(std::move(*review), this);
  if (dialog.exec() != QDialog::Accepted) return;
  PrivacyChoices choices = ChoicesOf(dialog.review());
  if (choices == request().privacy) return;
  qCInfo(lcRequest) << "privacy choices:" << choices.redactions.size() << "identifiers replaced,"
                    << choices.withheld_files.size() + choices.withheld_areas.size()
                    << "items left out";
  request().privacy = std::move(choices);
  // A package saved before does not follow the new choices.
  save_->setEnabled(true);
  send_later_->setEnabled(true);
  BuildLetter();
}

bool LetterViewPage::LetterWritten() {
  SupportRequest& r = request();
  const LetterResult letter = vl::BuildLetter(r, MakeLetterContext(r, database(), large_fonts()));
  if (letter.written) return true;
  qCWarning(lcRequest) << "the request package was not made: no letter";
  wizard().prompter().Info(LetterNotCreatedMessage(r, letter.error));
  return false;
}

void LetterViewPage::Save() {
  if (!MakePackage(false)) return;
  print_->setFocus();
  save_->setEnabled(false);
  wizard().prompter().Info(kRequestSavedMessage);
  BuildLetter();
}

void LetterViewPage::SendLater() {
  if (!MakePackage(true)) return;
  send_later_->setEnabled(false);
  wizard().prompter().Info(kSendLaterMessage);
  BuildLetter();
}

bool LetterViewPage::MakePackage(bool send_later) {
  SupportRequest& r = request();
  const std::string excerpt = Excerpt();
  // The package takes the letter of the request as it is now; without it there is no package
  // to make, and one message says why.
  if (!LetterWritten()) return false;
  // Saving does not change what the user chose for the diagnostics.
  const DataType data_type = r.collect.data_type;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Status made = send_later
                          ? vl::SendLater(r, excerpt, wizard().package_hooks())
                          : BuildRequestPackage(r, r.dirs.data, excerpt, wizard().package_hooks());
  QApplication::restoreOverrideCursor();
  r.collect.data_type = data_type;
  if (!made) {
    qCWarning(lcRequest) << (send_later ? "the request was not put in the outbox"
                                        : "the request package was not saved");
    wizard().prompter().Info(made.message());
    return false;
  }
  qCInfo(lcRequest).noquote() << (send_later ? "request waiting in the outbox:"
                                             : "request package saved:")
                              << FromBytes(r.package_name);
  return true;
}

void LetterViewPage::Print() {
  SupportRequest& r = request();
  // The report is built afresh from the request, so it does not depend on the view's text or its
  // line ends.
  ReportLayout layout = LetterReport(r, MakeLetterContext(r, database(), large_fonts()));
  PrintWithDialog(this, layout, wizard().prompter(), choose_printer_);
}

void LetterViewPage::Command(PageCommand command, int value) {
  (void)value;
  switch (command) {
    case PageCommand::kRebuildLetter:
      if (!created()) return;
      ShowSendMethod();
      BuildLetter();
      break;
    case PageCommand::kEnableSave:
      if (save_) save_->setEnabled(true);
      if (send_later_) send_later_->setEnabled(true);
      break;
    default:
      break;
  }
}

}  // namespace vl::gui
