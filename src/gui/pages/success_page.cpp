/*
 * Builds the page that ends a connection and fills it with the results it is handed: a
 * confirmation number, an update that came in, two notices and the replies received. Each result
 * has its own Show method, which stores the value first and touches widgets only once they exist,
 * so results may arrive before or after CreatePage, which shows the stored ones again at its end.
 * The replies are walked one at a time: current_ is the index into replies_, or -1 when there are
 * none, and ShowCurrent draws whatever it points at. Opening works on that one reply, printing on
 * the whole list.
 */
#include "gui/pages/success_page.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/letters/reports.h"
#include "core/platform/codepage.h"
#include "gui/dialogs/open_replies_dialog.h"
#include "gui/ui/images.h"
#include "gui/ui/page_header.h"
#include "gui/ui/picture.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

QLabel* Paragraph(std::string_view text, QWidget* parent) {
  auto* label = new QLabel(FromBytes(text), parent);
  label->setWordWrap(true);
  return label;
}

QLineEdit* ReadOnlyLine(const QString& object_name, QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(object_name);
  box->setReadOnly(true);
  return box;
}

QPushButton* Button(const QString& text, const QString& object_name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(object_name);
  // In a dialog an auto-default button is pressed by Enter when it has the focus; these buttons
  // leave Enter alone.
  b->setAutoDefault(false);
  return b;
}

// A picture beside its block, the block taking the rest of the width.
QWidget* WithPicture(const QString& picture, QLayout* content, QWidget* parent) {
  // Adding `content` to the row, which already belongs to `block`, makes the widgets inside it
  // children of `block`. Hiding the block therefore hides picture, labels and boxes together,
  // which the Show methods rely on. `content` must not yet belong to another layout or widget.
  auto* block = new QWidget(parent);
  auto* row = new QHBoxLayout(block);
  // Sizes come from the font height, here and in CreatePage, so that the spacing grows with the
  // user's font.
  const int line = parent->fontMetrics().height();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(line);
  row->addWidget(new Picture(ImageIcon(picture), 3, 3, block), 0, Qt::AlignTop);
  row->addLayout(content, 1);
  return block;
}

}  // namespace

SuccessPage::SuccessPage(const PageInfo& info, SupportRequest& request, PageHost& wizard)
    : RequestPage(info, request, wizard) {}

bool SuccessPage::CreatePage() {
  const int line = fontMetrics().height();

  auto* sent = new QVBoxLayout;
  sent->setSpacing(line / 3);
  sent->addWidget(Paragraph(kSentText, this));
  confirmation_ = ReadOnlyLine(QStringLiteral("ConfirmationNumber"), this);
  confirmation_->setMaximumWidth(line * 12);
  confirmation_->setAccessibleDescription(
      QStringLiteral("Use this number when you inquire about the request"));
  auto* number_label = new QLabel(QStringLiteral("Confirmation Number"), this);
  number_label->setBuddy(confirmation_);
  auto* number = new QHBoxLayout;
  number->addWidget(number_label);
  number->addWidget(confirmation_);
  number->addStretch(1);
  sent->addLayout(number);
  confirmation_block_ = WithPicture(QStringLiteral("finish"), sent, this);
  confirmation_block_->setObjectName(QStringLiteral("ConfirmationBlock"));

  auto* update = new QVBoxLayout;
  update->addWidget(Paragraph(kUpdateReceivedText, this));
  update_block_ = WithPicture(QStringLiteral("options"), update, this);
  update_block_->setObjectName(QStringLiteral("UpdateBlock"));

  // The update notice names a file from the service's list, the outbox's the packages and
  // numbers: shown as they are, never as markup.
  auto notice_block = [this](const char* picture, const char* name, QLabel*& label) {
    // `label` is a reference to the member pointer, so the call sets notice_ or outbox_ as well as
    // returning the block around it.
    label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* content = new QVBoxLayout;
    content->addWidget(label);
    QWidget* block = WithPicture(QString::fromLatin1(picture), content, this);
    block->setObjectName(QString::fromLatin1(name) + QStringLiteral("Block"));
    return block;
  };
  notice_block_ = notice_block("advisory", "UpdateNotice", notice_);
  outbox_block_ = notice_block("finish", "OutboxNotice", outbox_);

  reply_line_ = new QLabel(this);
  reply_line_->setObjectName(QStringLiteral("ReplyLine"));
  reply_line_->setWordWrap(true);
  reply_details_ = new QWidget(this);
  vendor_ = new QLabel(reply_details_);
  vendor_->setObjectName(QStringLiteral("ReplyVendor"));
  vendor_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  folder_ = ReadOnlyLine(QStringLiteral("ReplyFolder"), reply_details_);
  auto* folder_label =
      new QLabel(QStringLiteral("The file was placed in this directory:"), reply_details_);
  folder_label->setBuddy(folder_);
  counter_ = new QLabel(reply_details_);
  counter_->setObjectName(QStringLiteral("ReplyCounter"));
  // Made in the order they stand in their row, which Tab follows.
  open_ = Button(QStringLiteral("&Open Reply"), QStringLiteral("OpenReplyButton"), reply_details_);
  print_ = Button(QStringLiteral("P&rint"), QStringLiteral("PrintRepliesButton"), reply_details_);
  prev_ = Button(QStringLiteral("< &Prev"), QStringLiteral("PrevReplyButton"), reply_details_);
  next_ = Button(QStringLiteral("&Next >"), QStringLiteral("NextReplyButton"), reply_details_);
  open_->setAccessibleDescription(
      QStringLiteral("Opens the list of replies with this reply selected"));
  print_->setAccessibleDescription(QStringLiteral("Prints the Replies Received Report"));
  prev_->setAccessibleDescription(QStringLiteral("Shows the previous reply of this run"));
  next_->setAccessibleDescription(QStringLiteral("Shows the next reply of this run"));

  auto* details = new QGridLayout(reply_details_);
  details->setContentsMargins(0, 0, 0, 0);
  details->setHorizontalSpacing(line / 2);
  details->setVerticalSpacing(line / 3);
  details->addWidget(new QLabel(QStringLiteral("The reply was received from:"), reply_details_), 0,
                     0);
  details->addWidget(vendor_, 0, 1);
  details->addWidget(folder_label, 1, 0, 1, 2);
  details->addWidget(folder_, 2, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(line / 2);
  buttons->addWidget(open_);
  buttons->addWidget(print_);
  buttons->addStretch(1);
  buttons->addWidget(prev_);
  buttons->addWidget(counter_);
  buttons->addWidget(next_);
  details->addLayout(buttons, 3, 0, 1, 2);
  details->setColumnStretch(1, 1);

  auto* replies = new QVBoxLayout;
  replies->setSpacing(line / 2);
  replies->addWidget(reply_line_);
  replies->addWidget(reply_details_);
  QWidget* reply_block = WithPicture(QStringLiteral("reply"), replies, this);
  reply_block->setObjectName(QStringLiteral("ReplyBlock"));

  auto* body = new QVBoxLayout;
  body->setContentsMargins(line, 0, line, 0);
  body->setSpacing(line * 3 / 2);
  body->addWidget(confirmation_block_);
  body->addWidget(update_block_);
  body->addWidget(notice_block_);
  body->addWidget(outbox_block_);
  body->addWidget(reply_block);
  // Hidden blocks take no room; the stretch takes what is left over, so the visible ones stay
  // together at the top.
  body->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(line);
  layout->addWidget(new PageHeader(caption(), QString::fromLatin1(info().heading), this));
  layout->addLayout(body, 1);

  connect(prev_, &QPushButton::clicked, this, &SuccessPage::Prev);
  connect(next_, &QPushButton::clicked, this, &SuccessPage::Next);
  connect(open_, &QPushButton::clicked, this, &SuccessPage::OpenReply);
  connect(print_, &QPushButton::clicked, this, &SuccessPage::Print);

  // Shows what was stored before the widgets existed, and hides the blocks whose result is empty
  // or false. This has to come last, since the Show methods use the widgets made above.
  ShowConfirmation(confirmation_number_);
  ShowUpdateReceived(update_received_);
  ShowUpdateNotice(update_notice_);
  ShowOutboxNotice(outbox_notice_);
  // ShowReplies takes its list by value, so the list moves out into the parameter and back into
  // replies_ without a copy. The position starts again at the first reply.
  ShowReplies(std::move(replies_));
  return true;
}

bool SuccessPage::EnterPage() {
  if (!RequestPage::EnterPage()) return false;
  // Only the texts of the reply details are emptied; replies_, current_ and the visibility of the
  // blocks stay as they were. The details fill again at the next ShowReplies, Prev or Next. The
  // widgets are used unchecked, so CreatePage must have run by now.
  vendor_->clear();
  folder_->clear();
  counter_->clear();
  wizard().EnableButton(WizardButton::kNext, true);
  return true;
}

void SuccessPage::ShowConfirmation(const std::string& number) {
  confirmation_number_ = number;
  // The number is already stored, so before the page is made there is nothing more to do.
  if (!confirmation_) return;
  confirmation_->setText(FromBytes(number));
  confirmation_block_->setVisible(!number.empty());
}

void SuccessPage::ShowUpdateReceived(bool received) {
  update_received_ = received;
  if (update_block_) update_block_->setVisible(received);
}

void SuccessPage::ShowUpdateNotice(const std::string& notice) {
  update_notice_ = notice;
  if (!notice_) return;
  notice_->setText(FromBytes(notice));
  notice_block_->setVisible(!notice.empty());
}

void SuccessPage::ShowOutboxNotice(const std::string& notice) {
  outbox_notice_ = notice;
  if (!outbox_) return;
  outbox_->setText(FromBytesLines(notice));
  outbox_block_->setVisible(!notice.empty());
}

void SuccessPage::ShowReplies(std::vector<ReplyRecord> replies) {
  replies_ = std::move(replies);
  // Keeps the rule the other methods depend on: -1 exactly when the list is empty, otherwise a
  // valid index.
  current_ = replies_.empty() ? -1 : 0;
  if (!reply_line_) return;
  const size_t n = replies_.size();
  reply_line_->setText(FromBytes(n > 0 ? kReplyReceivedText : kNoRepliesText));
  reply_details_->setVisible(n > 0);
  // The mnemonic is R because P belongs to the "< &Prev" button in the same row.
  print_->setText(n > 1 ? QStringLiteral("P&rint All") : QStringLiteral("P&rint"));
  // A single reply needs no stepping, so the buttons and the counter appear from two replies on.
  for (QWidget* w : std::initializer_list<QWidget*>{prev_, next_, counter_})
    w->setVisible(n > 1);
  ShowCurrent();
}

void SuccessPage::ShowCurrent() {
  if (current_ < 0) {
    vendor_->clear();
    folder_->clear();
    counter_->clear();
    return;
  }
  const ReplyRecord& r = replies_[static_cast<size_t>(current_)];
  // The folder is a file-system path, so it is decoded as a file name and not with FromBytes like
  // the vendor's name.
  folder_->setText(QFile::decodeName(QByteArray::fromStdString(r.reply_folder)));
  // setText leaves the cursor at the end, which would scroll a long path to its tail; position 0
  // shows its beginning.
  folder_->setCursorPosition(0);
  vendor_->setText(FromBytes(r.vendor_name));
  counter_->setText(QStringLiteral("Reply %1 of %2").arg(current_ + 1).arg(replies_.size()));
  // With three replies, current_ 0 reads "Reply 1 of 3" with Prev disabled; current_ 2 reads
  // "Reply 3 of 3" with Next disabled, as 2 + 1 is not below 3.
  prev_->setEnabled(current_ > 0);
  next_->setEnabled(current_ + 1 < static_cast<int>(replies_.size()));
}

void SuccessPage::Prev() {
  // Stops at the first reply; with no replies current_ is -1 and stays so.
  if (current_ > 0) --current_;
  ShowCurrent();
}

void SuccessPage::Next() {
  // Steps through the replies, not through the wizard's pages. The size is cast to int so that the
  // comparison with current_ is a signed one, and the last reply is where it stops.
  if (current_ >= 0 && current_ + 1 < static_cast<int>(replies_.size())) ++current_;
  ShowCurrent();
}

void SuccessPage::OpenReply() {
  // Without a current reply there is no entry to select, and -1 must not be used as an index.
  if (current_ < 0) return;
  const ReplyRecord& r = replies_[static_cast<size_t>(current_)];
  // The dialog lists the reply directory newest first, with the entry of the current reply passed
  // in for selection. It runs modally on the stack, so it is gone before this method returns.
  OpenRepliesDialog dialog(request().dirs.reply, request().dirs.data, wizard().prompter(),
                           ReplyColumn::kDate, SortOrder::kDescending, ReplyEntryName(r), this);
  dialog.set_printer_chooser(choose_printer_);
  dialog.exec();
}

void SuccessPage::Print() {
  if (replies_.empty()) return;
  // The report covers the whole of replies_, whichever reply is on show. The chooser, when set, is
  // handed on here and to the dialog of OpenReply.
  PrintWithDialog(this, RepliesReceivedReport(replies_), wizard().prompter(), choose_printer_);
}

}  // namespace vl::gui
