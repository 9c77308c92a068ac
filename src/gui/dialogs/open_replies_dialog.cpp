#include "gui/dialogs/open_replies_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "core/letters/reports.h"
#include "gui/dialogs/key_action.h"
#include "gui/ui/help_window.h"
#include "gui/ui/images.h"
#include "gui/ui/keyboard.h"
#include "gui/ui/picture.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

// Where a line keeps its index into entries_, in column 0.
constexpr int kIndexRole = Qt::UserRole;

// A header button. The stretches add up to 100, so each reads as a percentage.
struct HeaderInfo {
  const char* text;
  const char* object_name;
  int stretch;  // the column's share of the width
};
// In column order (ReplyColumn).
constexpr std::array<HeaderInfo, kReplyColumnCount> kHeaders = {{
    {"C&onfirmation", "ConfirmationHeader", 17},
    {"&Vendor", "VendorHeader", 18},
    {"D&ate", "DateHeader", 11},
    {"P&roduct", "ProductHeader", 18},
    {"&Status", "StatusHeader", 10},
    {"D&escription", "DescriptionHeader", 26},
}};

// A text of the request file on one line: its line breaks (CR LF, or the bytes 0xBB 0xBC that
// stand for them) become blanks.
QString OneLine(const std::string& text) {
  // Works byte for byte before the conversion to QString, so the length stays the same and a CR LF
  // leaves two blanks.
  std::string line = text;
  for (char& c : line) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 0xBB || u == 0xBC || c == '\r' || c == '\n') c = ' ';
  }
  return FromBytes(line);
}

// Paths as the file system spells them, one a line.
QString PathLines(const std::string& text) {
  // For "a\r\nb" the first round takes "a" (start 0, end 1) and moves start to 3, the second takes
  // "b".
  QString shown;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (!shown.isEmpty()) shown += QLatin1Char('\n');
    shown += QFile::decodeName(QByteArray::fromStdString(text.substr(start, end - start)));
    // After the last path this lies beyond the end of the text, which ends the loop.
    start = end + 2;
  }
  return shown;
}

SortOrder Flipped(SortOrder order) {
  return order == SortOrder::kAscending ? SortOrder::kDescending : SortOrder::kAscending;
}

QFont SmallFont(QFont font) {
  font.setPointSize(8);
  return font;
}

}  // namespace

OpenRepliesDialog::OpenRepliesDialog(std::string reply_directory, std::string data_directory,
                                     Prompter& prompter, ReplyColumn column, SortOrder order,
                                     const std::string& select, QWidget* parent)
    : QDialog(parent),
      reply_directory_(std::move(reply_directory)),
      data_directory_(std::move(data_directory)),
      prompter_(prompter),
      column_(column),
      order_(order) {
  flags_.fill(SortOrder::kDescending);
  setObjectName(QStringLiteral("OpenRepliesDialog"));
  setWindowTitle(QStringLiteral("Open Replies"));
  setWindowIcon(ProgramIcon());
  const int line = fontMetrics().height();

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("ReplyList"));
  list_->setAccessibleName(QStringLiteral("Replies"));
  list_->setColumnCount(kReplyColumnCount);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setTextElideMode(Qt::ElideRight);
  list_->setMinimumSize(line * 60, line * 9);
  OnKey(list_, Qt::Key_Delete, [this] { DeleteSelected(); });

  header_row_ = new QWidget(this);
  auto* headers = new QHBoxLayout(header_row_);
  headers->setContentsMargins(list_->frameWidth(), 0, list_->frameWidth(), 0);
  headers->setSpacing(0);
  for (size_t i = 0; i < kHeaders.size(); ++i) {
    auto* b = new QPushButton(QString::fromLatin1(kHeaders[i].text), header_row_);
    b->setObjectName(QString::fromLatin1(kHeaders[i].object_name));
    b->setAutoDefault(false);
    b->setMinimumWidth(line * 3);
    b->installEventFilter(this);
    headers->addWidget(b, kHeaders[i].stretch);
    headers_[i] = b;
    connect(b, &QPushButton::clicked, this, [this, i] { SortBy(static_cast<ReplyColumn>(i)); });
  }

  reply_box_ = new QPlainTextEdit(this);
  reply_box_->setObjectName(QStringLiteral("ReplyText"));
  attached_box_ = new QPlainTextEdit(this);
  attached_box_->setObjectName(QStringLiteral("AttachedFiles"));
  for (QPlainTextEdit* box : {reply_box_, attached_box_}) {
    box->setReadOnly(true);
    box->setFont(SmallFont(box->font()));
    box->setMinimumHeight(line * 8);
  }
  // A path is one word: it breaks anywhere rather than hide its end.
  attached_box_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  auto* reply_label = new QLabel(QStringLiteral("Reply"), this);
  reply_label->setBuddy(reply_box_);
  auto* attached_label = new QLabel(QStringLiteral("Attached Files:"), this);
  attached_label->setBuddy(attached_box_);

  auto* reply_column = new QVBoxLayout;
  reply_column->addWidget(reply_label);
  reply_column->addWidget(reply_box_, 1);
  auto* attached_column = new QVBoxLayout;
  attached_column->addWidget(attached_label);
  attached_column->addWidget(attached_box_, 1);
  auto* boxes = new QHBoxLayout;
  boxes->setSpacing(line);
  boxes->addLayout(reply_column, 3);
  boxes->addLayout(attached_column, 2);

  delete_ = new QPushButton(QStringLiteral("&Delete"), this);
  delete_->setObjectName(QStringLiteral("DeleteButton"));
  print_ = new QPushButton(QStringLiteral("&Print"), this);
  print_->setObjectName(QStringLiteral("PrintButton"));
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setObjectName(QStringLiteral("CloseButton"));
  auto* help = new QPushButton(QStringLiteral("&Help"), this);
  help->setObjectName(QStringLiteral("HelpButton"));
  for (QPushButton* b : {delete_, print_, help})
    b->setAutoDefault(false);
  close->setDefault(true);
  connect(delete_, &QPushButton::clicked, this, &OpenRepliesDialog::DeleteSelected);
  connect(print_, &QPushButton::clicked, this, &OpenRepliesDialog::PrintSelected);
  connect(close, &QPushButton::clicked, this, &OpenRepliesDialog::accept);
  connect(help, &QPushButton::clicked, this, [] { HelpWindow::ShowTopic(kHelpContext); });
  connect(list_, &QTreeWidget::currentItemChanged, this, &OpenRepliesDialog::ShowSelected);
  // A reply is read where it is chosen: a double-click does nothing more, and neither does Enter.
  OnActivate(list_, {});

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(line / 2);
  bottom->addWidget(new Picture(ImageIcon(QStringLiteral("reply")), 3.5, 3.5, this));
  bottom->addStretch(1);
  for (QPushButton* b : {delete_, print_, close, help})
    bottom->addWidget(b, 0, Qt::AlignBottom);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line / 2);
  auto* list_block = new QVBoxLayout;
  list_block->setSpacing(0);
  list_block->addWidget(header_row_);
  list_block->addWidget(list_, 1);
  layout->addLayout(list_block, 3);
  layout->addLayout(boxes, 2);
  layout->addLayout(bottom);
  // The column headings stand above the list: Tab reaches them first.
  setTabOrder(headers_.back(), list_);

  QApplication::setOverrideCursor(Qt::WaitCursor);
  entries_ = ListReplies(reply_directory_, data_directory_);
  SortReplies(entries_, column_, order_);
  QApplication::restoreOverrideCursor();
  Fill(select);
}

// The filter is installed on the header buttons. It only watches: the event goes on to the button.
bool OpenRepliesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) FitColumns();
  return QDialog::eventFilter(watched, event);
}

void OpenRepliesDialog::FitColumns() {
  // A heading is null until the constructor has made it, and a resize may come before all are
  // there.
  for (size_t i = 0; i < headers_.size(); ++i)
    if (headers_[i]) list_->setColumnWidth(static_cast<int>(i), headers_[i]->width());
}

// The pointer goes into entries_ and is good only until that vector is sorted or replaced. The
// range test covers a line whose index no longer fits.
const ReplyEntry* OpenRepliesDialog::Selected() const {
  const QTreeWidgetItem* item = list_->currentItem();
  if (!item) return nullptr;
  const int index = item->data(0, kIndexRole).toInt();
  if (index < 0 || index >= static_cast<int>(entries_.size())) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

void OpenRepliesDialog::Fill(const std::string& select) {
  // Redrawn once, when every line is in.
  list_->setUpdatesEnabled(false);
  list_->clear();
  QTreeWidgetItem* chosen = nullptr;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ReplyEntry& e = entries_[i];
    auto* item = new QTreeWidgetItem(
        list_, {FromBytes(e.name), FromBytes(e.vendor), FromBytes(e.date), FromBytes(e.product),
                FromBytes(RequestStatusText(e.status)), OneLine(e.description)});
    item->setData(0, kIndexRole, static_cast<int>(i));
    item->setToolTip(static_cast<int>(ReplyColumn::kDescription), OneLine(e.description));
    if (!chosen && !select.empty() && e.name == select) chosen = item;
  }
  list_->setUpdatesEnabled(true);
  if (!chosen) chosen = list_->topLevelItem(0);
  list_->setCurrentItem(chosen);
  const bool any = chosen != nullptr;
  delete_->setEnabled(any);
  print_->setEnabled(any);
  if (any) list_->setFocus();
  ShowSelected();
}

void OpenRepliesDialog::ShowSelected() {
  const ReplyEntry* e = Selected();
  reply_box_->setPlainText(e ? FromBytesLines(e->reply_text) : QString());
  attached_box_->setPlainText(e ? PathLines(e->attached_files) : QString());
}

void OpenRepliesDialog::SortBy(ReplyColumn column) {
  const ReplyEntry* e = Selected();
  // A copy, because sorting moves the entries and `e` would then point to another reply.
  const std::string selected = e ? e->name : std::string();
  const auto c = static_cast<size_t>(column);
  // Each column remembers its own direction: Vendor, Date, Vendor sorts ascending, ascending, then
  // descending.
  flags_[c] = Flipped(flags_[c]);
  column_ = column;
  order_ = flags_[c];
  SortReplies(entries_, column_, order_);
  Fill(selected);
}

// Asks, deletes, then reads the directories again rather than dropping the entry from memory, so
// the list matches the disk even after a partial deletion.
void OpenRepliesDialog::DeleteSelected() {
  const ReplyEntry* e = Selected();
  if (!e) return;
  std::string question(kDeleteReplyQuestion);
  // Replaces the two characters of the placeholder once; a "%s" inside the name itself stays as it
  // is.
  question.replace(question.find("%s"), 2, e->name);
  if (!prompter_.OkCancel(question)) return;
  // An entry lacking either folder is left alone: nothing is deleted and the list stays as it is.
  if (e->reply_folder.empty() || e->confirmation_folder.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A file that may not be written stays, and its folder with it: the list then shows what is
  // left of the reply.
  static_cast<void>(DeleteReply(*e));
  // From here on `e` is no longer valid.
  entries_ = ListReplies(reply_directory_, data_directory_);
  SortReplies(entries_, column_, order_);
  QApplication::restoreOverrideCursor();
  // No name to look for, so the first line becomes the selected one.
  Fill({});
}

void OpenRepliesDialog::PrintSelected() {
  const ReplyEntry* e = Selected();
  if (!e) return;
  PrintWithDialog(this, ReplyFromVendorReport(*e), prompter_, choose_printer_);
}

}  // namespace vl::gui
