#include "gui/options/options_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/platform/paths.h"
#include "core/settings/profile.h"
#include "gui/options/about_page.h"
#include "gui/options/collect_options_page.h"
#include "gui/options/modem_options_page.h"
#include "gui/options/send_method_page.h"
#include "gui/options/versions_page.h"
#include "gui/ui/accessible_names.h"
#include "gui/ui/help_window.h"
#include "gui/ui/images.h"
#include "gui/ui/keyboard.h"

namespace vl::gui {

OptionsDialog::OptionsDialog(OptionsContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), tabs_(new QTabWidget(this)) {
  setObjectName(QStringLiteral("OptionsDialog"));
  setWindowTitle(
      QString::fromLatin1(kOptionsTitle.data(), static_cast<qsizetype>(kOptionsTitle.size())));
  setWindowIcon(ProgramIcon());
  const int line = fontMetrics().height();
  SupportRequest& request = context_.request;
  // Main, where start-up puts the files the program ships and the database lies.
  const std::string main = request.dirs.main.empty() ? ModuleDirectory() : request.dirs.main;
  if (!context_.places)
    context_.places = CurrentComponentPlaces(main, ProfilePath(request.settings_file));

  // Keep in step with OptionsPage.
  pages_ = {
      new CollectOptionsPage(request, context_.prompter),
      new ModemOptionsPage(request, context_.database),
      new SendMethodPage(request, context_.prompter, context_.choose_directory),
      new VersionsPage(*context_.places),
      new AboutPage(context_.places->program, JoinPath(main, kTechnicalNotesFile)),
  };
  tabs_->setObjectName(QStringLiteral("OptionsTabs"));
  tabs_->setAccessibleName(QString::fromLatin1(kOptionsTitle.data(), kOptionsTitle.size()));
  // Every page's tab in sight: the dialog grows with the font instead of scrolling its tabs.
  tabs_->setUsesScrollButtons(false);
  for (OptionsSheetPage* page : pages_) {
    tabs_->addTab(page, page->title());
    connect(page, &OptionsSheetPage::Changed, this, [this] { apply_->setEnabled(true); });
  }
  // Connected once the tabs are in, so that adding the first does not fill it.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && static_cast<size_t>(index) < pages_.size())
      pages_[static_cast<size_t>(index)]->FillOnce();
  });
  // Ctrl+Tab and Ctrl+PgDn to the next page, with Shift or PgUp to the one before, from any
  // control: the tab widget sees these keys only when the control lets them through, and a list
  // box takes them for typing.
  for (const QKeySequence& key :
       {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
    new QShortcut(key, this, [this] { StepPage(1); });
  for (const QKeySequence& key :
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
    new QShortcut(key, this, [this] { StepPage(-1); });

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  apply_ = new QPushButton(QStringLiteral("&Apply"), this);
  apply_->setObjectName(QStringLiteral("ApplyButton"));
  apply_->setEnabled(false);
  auto* help = new QPushButton(QStringLiteral("&Help"), this);
  help->setObjectName(QStringLiteral("HelpButton"));
  for (QPushButton* b : {cancel, apply_, help})
    b->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (ApplyPages()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { ApplyPages(); });
  connect(help, &QPushButton::clicked, this, &OptionsDialog::Help);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {ok, cancel, apply_, help})
    buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line);
  layout->addWidget(tabs_, 1);
  layout->addLayout(buttons);
  // The style draws a frame and an overlap around the tabs that the tab bar's size leaves out.
  setMinimumWidth(std::max(line * 30, tabs_->tabBar()->sizeHint().width() + line * 4));
  NameControlsByTheirLabels(this);
}

OptionsSheetPage* OptionsDialog::page(OptionsPage which) const {
  return pages_[static_cast<size_t>(which)];
}

OptionsSheetPage* OptionsDialog::current_page() const {
  return static_cast<OptionsSheetPage*>(tabs_->currentWidget());
}

void OptionsDialog::ShowPage(OptionsPage which) {
  OptionsSheetPage* shown = page(which);
  tabs_->setCurrentWidget(shown);
  shown->FillOnce();
  // The dialog opens on the page's first control, not on the tabs above it.
  FocusFirstControl(shown);
}

void OptionsDialog::StepPage(int by) {
  const int count = tabs_->count();
  tabs_->setCurrentIndex((tabs_->currentIndex() + by + count) % count);
  // Into the page, on its first control, as the Tab key would.
  FocusFirstControl(tabs_->currentWidget());
}

bool OptionsDialog::ApplyPages() {
  for (OptionsSheetPage* p : pages_) {
    OptionsSheetPage::Refusal refusal;
    if (!p->filled() || !p->Refuse(refusal)) continue;
    tabs_->setCurrentWidget(p);
    context_.prompter.Info(refusal.message);
    if (refusal.field) {
      refusal.field->setFocus();
      if (auto* edit = qobject_cast<QLineEdit*>(refusal.field)) edit->selectAll();
    }
    return false;
  }
  std::string failed;
  for (OptionsSheetPage* p : pages_) {
    if (!p->filled()) continue;
    std::string path = p->Store();
    if (failed.empty()) failed = std::move(path);
  }
  if (!failed.empty()) {
    context_.prompter.Warning(CouldNotSaveMessage(failed));
    return false;
  }
  settings_changed_ = true;
  apply_->setEnabled(false);
  return true;
}

void OptionsDialog::Help() {
  if (OptionsSheetPage* p = current_page()) HelpWindow::ShowTopic(p->help_context());
}

void OptionsDialog::showEvent(QShowEvent* event) {
  if (OptionsSheetPage* p = current_page()) p->FillOnce();
  QDialog::showEvent(event);
}

void OptionsDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    Help();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vl::gui
