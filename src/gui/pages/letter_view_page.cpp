#include "gui/pages/letter_view_page.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/letters/reports.h"
#include "core/letters/request_letter.h"
#include "core/vendordb/queries.h"
#include "gui/ui/log.h"
#include "gui/ui/page_header.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

constexpr std::array<const char*, 3> kSendMethods = {"Modem", "Internet", "LAN"};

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
  for (QPushButton* b : {print_, save_})
    b->setAutoDefault(false);

  auto* side = new QVBoxLayout;
  side->setSpacing(line / 3);
  side->addWidget(send_label);
  side->addWidget(send_method_);
  side->addSpacing(line);
  side->addWidget(print_);
  side->addWidget(save_);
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
  SendMethod method = FromStoredNumber<SendMethod>(static_cast<int16_t>(index));
  if (method == SendMethod::kInternet) {
    // There is no way to send over the Internet: the request goes by modem.
    wizard().prompter().Warning(kInternetNotAvailableMessage);
    method = SendMethod::kModem;
    filling_ = true;
    send_method_->setCurrentIndex(StoredNumber(method));
    filling_ = false;
  }
  request().send.send_method = method;
}

void LetterViewPage::Save() {
  SupportRequest& r = request();
  std::string excerpt;
  if (r.user.request_type == RequestType::kProblemReport && database())
    excerpt = GetFirstSymptom(*database(), r.req.product, r.problem.symptoms);
  // The package takes the letter of the request as it is now; without it there is no package
  // to make, and one message says why.
  if (const LetterResult letter =
          vl::BuildLetter(r, MakeLetterContext(r, database(), large_fonts()));
      !letter.written) {
    qCWarning(lcRequest) << "the request package was not saved: no letter";
    wizard().prompter().Info(LetterNotCreatedMessage(r, letter.error));
    return;
  }
  // Saving does not change what the user chose for the diagnostics.
  const DataType data_type = r.collect.data_type;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Status saved = BuildRequestPackage(r, r.dirs.data, excerpt, wizard().package_hooks());
  QApplication::restoreOverrideCursor();
  r.collect.data_type = data_type;
  if (!saved) {
    qCWarning(lcRequest) << "the request package was not saved";
    wizard().prompter().Info(saved.message());
    return;
  }
  qCInfo(lcRequest).noquote() << "request package saved:" << FromBytes(r.package_name);
  print_->setFocus();
  save_->setEnabled(false);
  wizard().prompter().Info(kRequestSavedMessage);
  BuildLetter();
}

void LetterViewPage::Print() {
  SupportRequest& r = request();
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
      break;
    default:
      break;
  }
}

}  // namespace vl::gui
