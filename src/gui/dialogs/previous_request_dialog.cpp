/*
 * Shows the stored request packages and lets the user pick one, delete one or take one out of the
 * outbox. The constructor reads the packages once into packages_ and gives each row its index
 * there, so Selected can turn the current row back into its package. A change of the current row
 * runs Choose, which copies name and path and sets the outbox button; accept repeats that before
 * closing. packages_ is not resized after the constructor, which keeps the row indexes and the
 * pointers from Selected valid.
 */
#include "gui/dialogs/previous_request_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/dialogs/file_list.h"
#include "gui/dialogs/key_action.h"
#include "gui/ui/help_window.h"
#include "gui/ui/images.h"
#include "gui/ui/keyboard.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

// Role under which column 0 of a row keeps its index into packages_.
constexpr int kIndexRole = Qt::UserRole;
// Zero-based positions in the header list given to MakeFileList: Date is 0, so Status is 3 and
// Description 4. Reordering the headers means changing these too.
constexpr int kStatusColumn = 3;
constexpr int kDescriptionColumn = 4;

}  // namespace

PreviousRequestDialog::PreviousRequestDialog(const std::string& data_directory,
                                             const std::string& working_file, Prompter& prompter,
                                             QWidget* parent)
    : QDialog(parent), prompter_(prompter), data_directory_(data_directory) {
  setObjectName(QStringLiteral("PreviousRequestDialog"));
  setWindowTitle(QStringLiteral("Open a Previous Request"));
  setWindowIcon(ProgramIcon());
  const int line = fontMetrics().height();

  auto* title = new QLabel(QStringLiteral("Choose a Previous Request or Problem Report"), this);
  title->setObjectName(QStringLiteral("TitleLine"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);

  list_ = MakeFileList(
      this, QStringLiteral("RequestList"),
      {QStringLiteral("Date:"), QStringLiteral("Request:"), QStringLiteral("Confirmation:"),
       QStringLiteral("Status:"), QStringLiteral("Description:")});
  list_->setAccessibleName(QStringLiteral("Previous requests"));
  list_->setMinimumSize(line * 56, line * 12);
  OnKey(list_, Qt::Key_Delete, [this] { DeleteSelected(); });

  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    packages_ = ListPreviousRequests(data_directory, working_file);
    QApplication::restoreOverrideCursor();
  }
  for (size_t i = 0; i < packages_.size(); ++i) {
    const PreviousRequest& p = packages_[i];
    // Line breaks in the description become spaces so that the row stays one line; the tooltip
    // repeats that text for when the column is too narrow.
    auto* item = new QTreeWidgetItem(
        list_, {FromBytes(p.date), FromBytes(p.request), FromBytes(TextOf(p.confirmation)),
                FromBytes(p.status), FromBytesLines(p.description).replace('\n', ' ')});
    item->setData(0, kIndexRole, static_cast<int>(i));
    item->setToolTip(kDescriptionColumn, item->text(kDescriptionColumn));
    if (p.waiting) item->setToolTip(kStatusColumn, FromBytes(p.waiting_note));
  }
  FitFileListColumns(list_, line * 4, line);

  // ok_ gets its value here, so this must come before SelectFirst, which enables or disables it.
  QDialogButtonBox* buttons = MakeChoiceButtons(this, kHelpContext, ok_);
  delete_ = buttons->addButton(QStringLiteral("Delete"), QDialogButtonBox::ActionRole);
  delete_->setObjectName(QStringLiteral("DeleteButton"));
  connect(delete_, &QPushButton::clicked, this, &PreviousRequestDialog::DeleteSelected);
  remove_waiting_ =
      buttons->addButton(QStringLiteral("Remove from &Outbox"), QDialogButtonBox::ActionRole);
  remove_waiting_->setObjectName(QStringLiteral("RemoveWaitingButton"));
  connect(remove_waiting_, &QPushButton::clicked, this,
          &PreviousRequestDialog::RemoveSelectedFromOutbox);
  OnActivate(list_, [this] { accept(); });
  // Connected once the buttons exist, because Choose ends by setting the state of remove_waiting_.
  connect(list_, &QTreeWidget::currentItemChanged, this, &PreviousRequestDialog::Choose);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line / 2);
  layout->addWidget(title);
  layout->addWidget(list_, 1);
  layout->addWidget(buttons);
  SelectFirst();
}

const PreviousRequest* PreviousRequestDialog::Selected() const {
  const QTreeWidgetItem* item = list_->currentItem();
  if (!item) return nullptr;
  const int index = item->data(0, kIndexRole).toInt();
  if (index < 0 || index >= static_cast<int>(packages_.size())) return nullptr;
  return &packages_[static_cast<size_t>(index)];
}

void PreviousRequestDialog::Choose() {
  const PreviousRequest* p = Selected();
  chosen_name_ = p ? p->name : std::string();
  chosen_path_ = p ? p->path : std::string();
  EnableForSelection();
}

void PreviousRequestDialog::EnableForSelection() {
  const PreviousRequest* p = Selected();
  remove_waiting_->setEnabled(p && p->waiting);
}

void PreviousRequestDialog::RemoveSelectedFromOutbox() {
  const PreviousRequest* p = Selected();
  if (!p || !p->waiting) return;
  // Selected gives a const package, so the same element is fetched again by the row's index to
  // hand RemoveWaiting a mutable one. The row's text is then taken from request.status.
  auto& request = packages_[static_cast<size_t>(list_->currentItem()->data(0, kIndexRole).toInt())];
  if (RemoveWaiting(request, data_directory_)) {
    list_->currentItem()->setText(kStatusColumn, FromBytes(request.status));
    list_->currentItem()->setToolTip(kStatusColumn, {});
  }
  EnableForSelection();
}

// Without a selected row nothing happens and the dialog stays open.
void PreviousRequestDialog::accept() {
  if (!Selected()) return;
  Choose();
  QDialog::accept();
}

void PreviousRequestDialog::DeleteSelected() {
  const PreviousRequest* p = Selected();
  if (!p) return;
  const std::string question = "Are you sure you want to remove " + p->LineText() + "?";
  if (!prompter_.Question(question, "Confirmation")) return;
  // Only the row goes; its package stays in packages_ so that the other indexes still fit. Of rows
  // 0, 1 and 2, deleting row 1 leaves 0 and 2 pointing at their own packages.
  if (DeletePreviousRequest(*p)) delete list_->currentItem();
  SelectFirst();
}

void PreviousRequestDialog::SelectFirst() {
  const bool any = list_->topLevelItemCount() > 0;
  if (any) list_->setCurrentItem(list_->topLevelItem(0));
  ok_->setEnabled(any);
  delete_->setEnabled(any);
  // Needed besides Choose: if the list is empty or its first row was already current, no change
  // signal arrives to update the outbox button.
  EnableForSelection();
}

}  // namespace vl::gui
