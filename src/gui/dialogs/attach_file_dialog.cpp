/*
 * Lets the user gather files in `list_`, a working copy apart from the request. Adding, dropping,
 * deleting and clearing change that list first, then Update() rebuilds the rows, the status text
 * and the button states from it, so the widgets hold no data of their own. The request is read
 * once, in the constructor, and written only in accept().
 */
#include "gui/dialogs/attach_file_dialog.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/dialogs/key_action.h"
#include "gui/ui/images.h"
#include "gui/ui/keyboard.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

// Paths cross as the file system's bytes, not as Windows-1252 text, so that every file can be
// found again by its name.
std::string PathBytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString PathText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// One local file among the URLs is enough to take the drop; dropEvent() passes over the others.
bool HoldsLocalFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return true;
  return false;
}

}  // namespace

AttachFileDialog::AttachFileDialog(RequestInfo& request, Prompter& prompter, QWidget* parent)
    : QDialog(parent), request_(request), prompter_(prompter) {
  setObjectName(QStringLiteral("AttachFileDialog"));
  setWindowTitle(QStringLiteral("Attach a File"));
  setWindowIcon(ProgramIcon());
  setAcceptDrops(true);
  // The height of a text line is the unit for sizes and margins, so the layout grows with the
  // font.
  const int line = fontMetrics().height();

  files_ = new QListWidget(this);
  files_->setObjectName(QStringLiteral("FileList"));
  files_->setAccessibleName(QStringLiteral("Attached files"));
  files_->setAccessibleDescription(QStringLiteral(
      "Add File chooses a file; files may also be dropped here from a file manager."));
  files_->setSelectionMode(QAbstractItemView::SingleSelection);
  files_->setMinimumSize(line * 34, line * 7);
  // A long path keeps its start and its file name in view; the tip shows it whole.
  files_->setTextElideMode(Qt::ElideMiddle);
  files_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  OnKey(files_, Qt::Key_Delete, [this] { DeleteCurrent(); });
  // Dropped files are the dialog's, wherever they land.
  files_->setAcceptDrops(false);
  // In a scroll area the viewport is the widget under the mouse, so it has to refuse drops as well
  // as the list; the events then go on to the dialog.
  files_->viewport()->setAcceptDrops(false);
  OnActivate(files_, [this] { accept(); });

  add_ = new QPushButton(QStringLiteral("&Add File"), this);
  add_->setObjectName(QStringLiteral("AddFileButton"));
  clear_ = new QPushButton(QStringLiteral("&Clear Files"), this);
  clear_->setObjectName(QStringLiteral("ClearFilesButton"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  connect(add_, &QPushButton::clicked, this, &AttachFileDialog::ChooseFile);
  connect(clear_, &QPushButton::clicked, this, [this] {
    list_.Clear();
    Update();
  });
  connect(ok, &QPushButton::clicked, this, &AttachFileDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &AttachFileDialog::reject);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("StatusText"));
  auto* hint =
      new QLabel(QStringLiteral("Files may also be dropped here from a file manager."), this);
  hint->setObjectName(QStringLiteral("DropHint"));
  hint->setStyleSheet(QStringLiteral("color: #4a5563;"));

  auto* side = new QVBoxLayout;
  side->addWidget(add_);
  side->addWidget(clear_);
  side->addStretch(1);
  side->addWidget(ok);
  side->addWidget(cancel);
  auto* top = new QHBoxLayout;
  top->setSpacing(line / 2);
  top->addWidget(files_, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line / 2);
  layout->addLayout(top, 1);
  layout->addWidget(status_);
  layout->addWidget(hint);

  // Empty slots are skipped. A refusal is reported from here, while the dialog is still being
  // built. AddFile() refreshes the widgets itself; the Update() after the loop covers a request
  // with no files.
  for (const std::string& file : request_.user_files)
    if (!file.empty()) AddFile(PathText(file));
  Update();
}

// kIgnored is passed over without a message; other results but kAdded are explained to the user,
// with `problem` handed on for the text. The list gets the path as file system bytes, the message
// gets it through ToBytes().
void AttachFileDialog::AddFile(const QString& path) {
  FileError problem;
  const AttachResult result = list_.Add(PathBytes(path), &problem);
  if (result != AttachResult::kAdded && result != AttachResult::kIgnored)
    prompter_.Info(AttachRefusalMessage(result, ToBytes(path), problem));
  Update();
}

void AttachFileDialog::ChooseFile() {
  QFileDialog chooser(this, QStringLiteral("Attach a File"), QDir::homePath());
  chooser.setObjectName(QStringLiteral("AttachFileChooser"));
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setNameFilter(QStringLiteral("All Files (*)"));
  // The check for an empty selection also guards constFirst(), which must not be called on an
  // empty list.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  AddFile(chooser.selectedFiles().constFirst());
}

// Update() makes one row per entry in the same order, so the row number is also the index in
// `list_`. Without a current row it is -1 and nothing happens.
void AttachFileDialog::DeleteCurrent() {
  const int row = files_->currentRow();
  if (row < 0 || !list_.Remove(static_cast<size_t>(row))) return;
  Update();
  const int count = files_->count();
  // The caret stays at the same position, or moves to the new last row: deleting row 2 of three
  // leaves two rows and selects row 1. Update() alone would have gone back to row 0.
  if (count > 0) files_->setCurrentRow(row < count ? row : count - 1);
}

void AttachFileDialog::Update() {
  // Read before clear(), which drops the current row; it is restored below if the rebuilt list
  // still reaches that far.
  const int row = files_->currentRow();
  files_->clear();
  for (const Attachment& a : list_.entries()) {
    auto* item = new QListWidgetItem(PathText(a.path), files_);
    item->setToolTip(QStringLiteral("%1\n%2 bytes")
                         .arg(item->text(), QString::fromStdString(WithThousandsSeparators(
                                                static_cast<uint64_t>(a.size)))));
  }
  // The list shows its current entry chosen, the first one to begin with.
  if (files_->count() > 0) files_->setCurrentRow(row >= 0 && row < files_->count() ? row : 0);
  status_->setText(FromBytes(list_.StatusText()));
  clear_->setEnabled(!list_.empty());
  add_->setEnabled(!list_.full());
}

void AttachFileDialog::accept() {
  // Stored before the dialog closes, so the request is up to date by the time exec() returns to
  // the caller.
  StoreAttachments(list_, request_);
  QDialog::accept();
}

void AttachFileDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (HoldsLocalFiles(event->mimeData())) event->acceptProposedAction();
}

void AttachFileDialog::dragMoveEvent(QDragMoveEvent* event) {
  if (HoldsLocalFiles(event->mimeData())) event->acceptProposedAction();
}

void AttachFileDialog::dropEvent(QDropEvent* event) {
  if (!HoldsLocalFiles(event->mimeData())) return;
  event->acceptProposedAction();
  // Each local file goes through AddFile() on its own, so a refused one gets its own message and
  // the loop carries on with the next.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) AddFile(url.toLocalFile());
}

}  // namespace vl::gui
