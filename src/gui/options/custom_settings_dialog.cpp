/*
 * Turns an exclusion string into rows of radio buttons and back. The buttons are the only store of
 * the choice: the constructor checks them from ReadTestMarks(), and exclusion() reads them again
 * whenever the string is wanted. One number ties it together: a TestMark's value is the column,
 * the index of its title and the button's id in its row. Save() passes the string to the callback
 * and leaves the dialog open; after OK the caller asks for exclusion().
 */
#include "gui/options/custom_settings_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/options/options_sheet_page.h"
#include "gui/ui/help_window.h"
#include "gui/ui/images.h"

namespace vl::gui {
namespace {

// Column titles, by mark; keep in step with TestMark.
constexpr std::array<const char*, 3> kColumns = {"Excld.", "Std.", "Adv."};

// Gives the id under which a mark's button is added and looked up; both sides must use it.
int IdOf(TestMark mark) {
  return static_cast<int>(mark);
}

// Tab stops at one button of a row, its checked one (the first while none is), and goes on to
// the next row; the arrow keys move along the row.
void KeepOneTabStop(QButtonGroup& row) {
  // The row must already have buttons, as front() needs one. The others keep click focus, so the
  // mouse can still reach them.
  QAbstractButton* stop = row.checkedButton() ? row.checkedButton() : row.buttons().front();
  for (QAbstractButton* b : row.buttons())
    b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

}  // namespace

CustomSettingsDialog::CustomSettingsDialog(std::string_view exclusion, Prompter& prompter,
                                           Saver save, QWidget* parent)
    : QDialog(parent), prompter_(prompter), save_to_file_(std::move(save)) {
  setObjectName(QStringLiteral("CustomSettingsDialog"));
  setWindowTitle(QStringLiteral("Custom Settings"));
  setWindowIcon(ProgramIcon());
  const int line = fontMetrics().height();

  const TestMarks marks = ReadTestMarks(exclusion);
  auto* groups = new QHBoxLayout;
  groups->setSpacing(line);
  for (int group = 0; group < 2; ++group) {
    // The groups split kTestAreas into the half-open ranges [0, kLeftGroupAreas) and
    // [kLeftGroupAreas, size). With 21 areas and ten on the right, that is 0 to 10 and 11 to 20.
    const size_t first = group == 0 ? 0 : kLeftGroupAreas;
    const size_t last = group == 0 ? kLeftGroupAreas : kTestAreas.size();
    const size_t columns = group == 0 ? 3 : 2;
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(line);
    grid->setVerticalSpacing(line / 4);
    for (size_t c = 0; c < columns; ++c)
      grid->addWidget(new QLabel(QString::fromLatin1(kColumns[c]), box), 0, static_cast<int>(c) + 1,
                      Qt::AlignHCenter);
    for (size_t area = first; area < last; ++area) {
      // Grid row 0 holds the titles and column 0 the labels, so both counts start at 1: with 11
      // areas on the left, area 11 is row 1 of the right-hand box.
      const int row = static_cast<int>(area - first) + 1;
      const QString label = QString::fromLatin1(
          kTestAreas[area].label.data(), static_cast<qsizetype>(kTestAreas[area].label.size()));
      grid->addWidget(new QLabel(label, box), row, 0);
      // Radio buttons with the same parent exclude one another unless grouped; without a group for
      // each row, the whole box would allow one choice.
      auto* buttons = new QButtonGroup(this);
      for (size_t c = 0; c < columns; ++c) {
        auto* radio = new QRadioButton(box);
        const TestMark mark = static_cast<TestMark>(c);
        radio->setObjectName(
            QStringLiteral("Area%1_%2")
                .arg(QChar::fromLatin1(kTestAreas[area].letter), QString::fromLatin1(kColumns[c])));
        radio->setAccessibleName(label + QLatin1Char(' ') + QString::fromLatin1(kColumns[c]));
        // In a two-column row an advanced mark matches no button. The row then opens unchecked,
        // and exclusion() counts it as excluded.
        radio->setChecked(marks[area] == mark);
        buttons->addButton(radio, IdOf(mark));
        grid->addWidget(radio, row, static_cast<int>(c) + 1, Qt::AlignHCenter);
      }
      // Clicks enable Save, even one on the button already checked; the checks set above do not.
      // save_ is still null here, but the handler reads it when it runs, after the constructor has
      // set it.
      connect(buttons, &QButtonGroup::buttonClicked, this, [this] { save_->setEnabled(true); });
      connect(buttons, &QButtonGroup::buttonToggled, this, [buttons] { KeepOneTabStop(*buttons); });
      // The first check was made before the signal was connected, so the tab stop is set once by
      // hand.
      KeepOneTabStop(*buttons);
      rows_[area] = buttons;
    }
    // An empty row below the last takes the spare height, which keeps the shorter group's rows
    // together at the top.
    grid->setRowStretch(static_cast<int>(last - first) + 1, 1);
    groups->addWidget(box);
  }

  save_ = new QPushButton(QStringLiteral("&Save"), this);
  save_->setObjectName(QStringLiteral("SaveButton"));
  save_->setEnabled(false);
  save_->setAutoDefault(false);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  cancel->setAutoDefault(false);
  auto* help = new QPushButton(QStringLiteral("&Help"), this);
  help->setObjectName(QStringLiteral("HelpButton"));
  help->setAutoDefault(false);
  connect(save_, &QPushButton::clicked, this, &CustomSettingsDialog::Save);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { HelpWindow::ShowTopic(kHelpCollectOptions); });

  auto* side = new QVBoxLayout;
  for (QPushButton* b : {save_, ok, cancel, help})
    side->addWidget(b);
  side->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line);
  layout->addLayout(groups, 1);
  layout->addLayout(side);
}

// The marks start at zero, the value of the "Excld." column, and a row with nothing checked (id
// -1) leaves its mark there.
std::string CustomSettingsDialog::exclusion() const {
  TestMarks marks{};
  for (size_t area = 0; area < rows_.size(); ++area)
    if (const int id = rows_[area]->checkedId(); id >= 0) marks[area] = static_cast<TestMark>(id);
  return ExclusionFromMarks(marks);
}

// An area out of range is caught here; a mark the row lacks makes the group answer null, which the
// cast passes on.
QRadioButton* CustomSettingsDialog::button(size_t area, TestMark mark) const {
  if (area >= rows_.size()) return nullptr;
  return qobject_cast<QRadioButton*>(rows_[area]->button(IdOf(mark)));
}

// Save goes grey first and stays so after success until the next click in a row. Without a
// callback nothing is written, yet this counts as success. What was written remains if the dialog
// is then cancelled.
void CustomSettingsDialog::Save() {
  save_->setEnabled(false);
  const std::string failed = save_to_file_ ? save_to_file_(exclusion()) : std::string();
  if (failed.empty()) {
    prompter_.Info(kSettingsSavedText);
  } else {
    // Nothing was saved, so the user may try again.
    save_->setEnabled(true);
    prompter_.Warning(CouldNotSaveMessage(failed));
  }
}

}  // namespace vl::gui
