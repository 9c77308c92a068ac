/*
 * Lists earlier diagnostic files and hands back the one the user accepts. The constructor loads
 * them into files_ and stores each one's index in its row; accept reads that index back and copies
 * the path and description before it closes the dialog. Moving through the list records nothing,
 * so the results stay empty until a choice is accepted.
 */
#include "gui/dialogs/prior_file_dialog.h"

#include <QApplication>
#include <QVBoxLayout>

#include "gui/dialogs/file_list.h"
#include "gui/ui/images.h"
#include "gui/ui/keyboard.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

constexpr int kIndexRole = Qt::UserRole;
// Zero-based place of "Description:" in the header list below, used for the tooltip that shows the
// whole text.
constexpr int kDescriptionColumn = 2;

}  // namespace

PriorFileDialog::PriorFileDialog(const std::string& data_directory, const std::string& working_file,
                                 QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("PriorFileDialog"));
  setWindowTitle(QStringLiteral("Select Previously Collected Diagnostic File"));
  setWindowIcon(ProgramIcon());
  const int line = fontMetrics().height();

  list_ = MakeFileList(
      this, QStringLiteral("PriorFileList"),
      {QStringLiteral("Date:"), QStringLiteral("Confirmation:"), QStringLiteral("Description:")});
  list_->setAccessibleName(QStringLiteral("Previously collected diagnostic files"));
  list_->setMinimumSize(line * 40, line * 10);

  QApplication::setOverrideCursor(Qt::WaitCursor);
  files_ = ListPriorFiles(data_directory, working_file);
  QApplication::restoreOverrideCursor();
  for (size_t i = 0; i < files_.size(); ++i) {
    const PriorFile& f = files_[i];
    auto* item = new QTreeWidgetItem(
        list_, {FromBytes(f.date), FromBytes(TextOf(f.confirmation)), FromBytes(f.description)});
    item->setData(0, kIndexRole, static_cast<int>(i));
    item->setToolTip(kDescriptionColumn, item->text(kDescriptionColumn));
  }
  FitFileListColumns(list_, line * 5, line);

  // Sets ok_, which is enabled or disabled at the end of the constructor once the number of files
  // is known.
  QDialogButtonBox* buttons = MakeChoiceButtons(this, kHelpContext, ok_);
  OnActivate(list_, [this] { accept(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line / 2);
  layout->addWidget(list_, 1);
  layout->addWidget(buttons);

  const bool any = !files_.empty();
  if (any) list_->setCurrentItem(list_->topLevelItem(0));
  ok_->setEnabled(any);
  list_->setFocus();
}

// Both OK and activating a row end here. With no current row, or an index outside files_, it
// returns without closing the dialog and leaves the results untouched.
void PriorFileDialog::accept() {
  const QTreeWidgetItem* item = list_->currentItem();
  if (!item) return;
  const int index = item->data(0, kIndexRole).toInt();
  if (index < 0 || index >= static_cast<int>(files_.size())) return;
  const PriorFile& f = files_[static_cast<size_t>(index)];
  chosen_path_ = f.path;
  chosen_description_ = PriorFileDescription(f);
  QDialog::accept();
}

}  // namespace vl::gui
