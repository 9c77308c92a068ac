/*
 * Gives the option pages their common behavior: filling once, and turning edits in any of the
 * standard controls into the single signal Changed. A page's constructor calls WatchForChanges
 * after building its controls, and FillOnce later runs the page's own Fill.
 */
#include "gui/options/options_sheet_page.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace vl::gui {

std::string CouldNotSaveMessage(const std::string& path) {
  return "Vendlink could not save the settings in '" + path +
         "'.\nThe file was left as it was; check that there is room on the disk and that you may "
         "write there.";
}

OptionsSheetPage::OptionsSheetPage(OptionsPage which, const QString& title, int help_context,
                                   QWidget* parent)
    : QWidget(parent), which_(which), title_(title), help_context_(help_context) {}

void OptionsSheetPage::FillOnce() {
  if (filled_) return;
  // Set before Fill, so that a call arriving while the page is being filled does not fill it
  // again.
  filled_ = true;
  Fill();
}

// The search covers nested children, such as fields inside group boxes, but not controls added
// later.
void OptionsSheetPage::WatchForChanges() {
  // Only the signals that user actions send: textEdited, clicked and activated.
  for (QLineEdit* edit : findChildren<QLineEdit*>())
    connect(edit, &QLineEdit::textEdited, this, &OptionsSheetPage::Changed);
  // Push buttons are left out: pressing one is not an edit in itself, and a page whose button
  // changes a value emits Changed on its own.
  for (QAbstractButton* button : findChildren<QAbstractButton*>())
    if (qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button))
      connect(button, &QAbstractButton::clicked, this, &OptionsSheetPage::Changed);
  for (QComboBox* combo : findChildren<QComboBox*>())
    connect(combo, &QComboBox::activated, this, &OptionsSheetPage::Changed);
}

}  // namespace vl::gui
