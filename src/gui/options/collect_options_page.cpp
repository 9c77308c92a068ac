/*
 * Builds the options page for how a collection runs and moves its choices between the controls and
 * the request it holds by reference. The constructor lays out the controls, Fill loads them from
 * the request's collect settings, and Store, which the options dialog calls just for a page
 * already filled, puts them back and saves them. The exclusion string has no control here: it
 * waits in a member that Fill sets, the custom settings dialog edits and Store passes on.
 */
#include "gui/options/collect_options_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "core/request/request_sections.h"
#include "core/settings/collect_options.h"
#include "core/settings/profile.h"
#include "gui/options/custom_settings_dialog.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

// A level's radio button: its label, where & marks the shortcut letter, and its object name. Both
// texts are read as Latin-1.
struct LevelInfo {
  CollectionLevel level;
  const char* text;
  const char* object_name;
};

// The order sets only how the buttons are stacked; each is found again by its level's stored
// number, not by its position.
constexpr std::array<LevelInfo, 4> kLevels = {{
    {CollectionLevel::kMinimum, "&Minimum", "LevelMinimum"},
    {CollectionLevel::kDefault, "&Default", "LevelDefault"},
    {CollectionLevel::kAdvanced, "Ad&vanced", "LevelAdvanced"},
    {CollectionLevel::kCustom, "&Custom", "LevelCustom"},
}};

}  // namespace

CollectOptionsPage::CollectOptionsPage(SupportRequest& request, Prompter& prompter, QWidget* parent)
    : OptionsSheetPage(OptionsPage::kCollectOptions, QStringLiteral("Collect Options"),
                       kHelpCollectOptions, parent),
      request_(request),
      prompter_(prompter),
      levels_(new QButtonGroup(this)) {
  setObjectName(QStringLiteral("CollectOptionsPage"));
  const int line = fontMetrics().height();

  auto* method = new QGroupBox(QStringLiteral("Method"), this);
  auto* method_layout = new QVBoxLayout(method);
  for (const LevelInfo& info : kLevels) {
    auto* radio = new QRadioButton(QString::fromLatin1(info.text), method);
    radio->setObjectName(QString::fromLatin1(info.object_name));
    // With the stored number as id, Fill finds the button from the setting and Level gets the
    // level back from the id. The number must not be negative: checkedId gives -1 for no checked
    // button.
    levels_->addButton(radio, StoredNumber(info.level));
    method_layout->addWidget(radio);
  }
  // A click by the user sends idClicked, setChecked does not, so Fill and OpenCustomSettings call
  // EnableCustom themselves.
  connect(levels_, &QButtonGroup::idClicked, this,
          [this](int level) { EnableCustom(level == StoredNumber(CollectionLevel::kCustom)); });

  auto* run = new QGroupBox(QStringLiteral("Collect Type"), this);
  auto* run_layout = new QVBoxLayout(run);
  // Radio buttons with the same parent exclude each other, so these two need no button group.
  windowed_ = new QRadioButton(QStringLiteral("&Windowed"), run);
  windowed_->setObjectName(QStringLiteral("RunWindowed"));
  full_screen_ = new QRadioButton(QStringLiteral("&Full Screen"), run);
  full_screen_->setObjectName(QStringLiteral("RunFullScreen"));
  run_layout->addWidget(windowed_);
  run_layout->addWidget(full_screen_);
  run_layout->addStretch(1);

  // Kept for what it stores; the user never sees it. Making the page turns the mode off, in the
  // request too, whether or not the page is ever stored.
  intelligent_ = new QCheckBox(QStringLiteral("Intelligent Mode"), this);
  intelligent_->setObjectName(QStringLiteral("IntelligentMode"));
  intelligent_->setVisible(false);
  request_.collect.intell_mode = 0;

  // The shortcut is U because the Custom level has C; the description takes E, as D is Default's.
  custom_ = new QPushButton(QStringLiteral("C&ustom"), this);
  custom_->setObjectName(QStringLiteral("CustomButton"));
  // A push button in a dialog otherwise becomes the default while it has the focus, and Enter
  // would open Custom Settings instead of pressing OK.
  custom_->setAutoDefault(false);
  connect(custom_, &QPushButton::clicked, this, &CollectOptionsPage::OpenCustomSettings);
  description_label_ = new QLabel(QStringLiteral("D&escription:"), this);
  description_ = new QLineEdit(this);
  description_->setObjectName(QStringLiteral("Description"));
  description_->setMaxLength(static_cast<int>(kCustomDescriptionLimit));
  description_label_->setBuddy(description_);

  // Said where the level is chosen: what the one that tells most takes besides the others.
  auto* privacy = new QLabel(QString::fromLatin1(kLevelPrivacyNote), this);
  privacy->setObjectName(QStringLiteral("LevelPrivacyNote"));
  privacy->setWordWrap(true);

  auto* groups = new QHBoxLayout;
  groups->setSpacing(line);
  groups->addWidget(method, 1);
  groups->addWidget(run, 1);
  auto* custom_row = new QHBoxLayout;
  custom_row->addWidget(custom_);
  custom_row->addSpacing(line);
  custom_row->addWidget(description_label_);
  custom_row->addWidget(description_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line);
  layout->addLayout(groups);
  layout->addWidget(privacy);
  layout->addLayout(custom_row);
  layout->addStretch(1);
  EnableCustom(false);
  WatchForChanges();
}

void CollectOptionsPage::Fill() {
  const CollectSettings& c = request_.collect;
  // A stored number without a button checks none, and on a first fill Level then falls back to the
  // request's method.
  if (QAbstractButton* level = levels_->button(StoredNumber(c.method))) level->setChecked(true);
  windowed_->setChecked(c.collect_type == kRunWindowed);
  full_screen_->setChecked(c.collect_type == kRunFullScreen);
  description_->setText(FromBytes(c.description));
  // A working copy: the request keeps its own string until Store or the custom dialog's Save.
  exclusion_ = c.exclusion;
  EnableCustom(c.method == CollectionLevel::kCustom);
}

void CollectOptionsPage::EnableCustom(bool enabled) {
  custom_->setEnabled(enabled);
  description_label_->setEnabled(enabled);
  description_->setEnabled(enabled);
}

CollectionLevel CollectOptionsPage::Level() const {
  const int id = levels_->checkedId();
  return id >= 0 ? FromStoredNumber<CollectionLevel>(static_cast<int16_t>(id))
                 : request_.collect.method;
}

// Dropping to DOS has no button, so neither checked stands for it: a request with that mode fills
// a new page with both clear, and this gives the same mode back.
int16_t CollectOptionsPage::RunMode() const {
  if (windowed_->isChecked()) return kRunWindowed;
  if (full_screen_->isChecked()) return kRunFullScreen;
  return kRunDropToDos;
}

// The custom dialog's Save comes here. It sets the page's copy and the request's alike, so a later
// Cancel does not take the string back. Empty means written; otherwise the answer is the path that
// failed.
std::string CollectOptionsPage::SaveExclusionNow(const std::string& exclusion) {
  exclusion_ = exclusion;
  request_.collect.exclusion = exclusion;
  return SaveExclusion(request_, {}) ? std::string() : ProfilePath(request_.settings_file);
}

void CollectOptionsPage::OpenCustomSettings() {
  CustomSettingsDialog dialog(
      exclusion_, prompter_, [this](const std::string& e) { return SaveExclusionNow(e); },
      window());
  // Leaving without OK changes nothing more here, though what Save wrote meanwhile stays.
  if (dialog.exec() != QDialog::Accepted) return;
  exclusion_ = dialog.exclusion();
  // The lookup relies on kLevels having an entry for Custom.
  levels_->button(StoredNumber(CollectionLevel::kCustom))->setChecked(true);
  EnableCustom(true);
  // The new string shows in no control of this page, so the page reports the change itself; the
  // options dialog then enables Apply.
  emit Changed();
}

std::string CollectOptionsPage::Store() {
  CollectSettings& c = request_.collect;
  // The page's pending string goes in, not the request's, which is how a string accepted in Custom
  // Settings reaches the request.
  const CollectChoice applied = ApplyCollectChoice(
      {c.method, c.collect_type, c.intell_mode, c.description, exclusion_}, Level(), RunMode(),
      intelligent_->isChecked() ? 1 : 0, ToBytes(description_->text()));
  c.method = applied.method;
  c.collect_type = applied.collect_type;
  c.intell_mode = applied.intell_mode;
  c.description = applied.description;
  c.exclusion = applied.exclusion;
  exclusion_ = applied.exclusion;
  Status saved = SaveCollectSettings(request_, {});
  // A custom string is written too: it was chosen here, and without it the next start would
  // read an older one under the Custom level. A level's own string is not, so that a custom
  // string stays for the day Custom is chosen again.
  if (c.method == CollectionLevel::kCustom) saved &= SaveExclusion(request_, {});
  // Both writes report the same profile path, so one failure or two give the same answer.
  return saved ? std::string() : ProfilePath(request_.settings_file);
}

}  // namespace vl::gui
