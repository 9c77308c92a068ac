/*
 * Runs a window of pages that are built on demand and shown one at a time. SetActivePage takes the
 * old page through LeavePage and the new one through EnterPage before the stack shows it; both use
 * ExchangeData to move values between controls and record. RunModal blocks in a nested event loop,
 * and EndModal hands it the result through end_code_ and ends that loop through loop_.
 */
#include "gui/ui/wizard_sheet.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>

#include "gui/ui/accessible_names.h"
#include "gui/ui/keyboard.h"

namespace vl::gui {

CWizardPage::CWizardPage(int id, int large_id, const QString& caption)
    : id_(id), large_id_(large_id), caption_(caption) {
  setObjectName(QStringLiteral("Page%1").arg(id));
}

// A failed CreatePage leaves created_ false, so the next entry tries again. The names are set
// after the controls exist, and the controls are refilled on each entry, not just the first.
bool CWizardPage::EnterPage() {
  if (!created_) {
    if (!CreatePage()) return false;
    created_ = true;
  }
  NameControlsByTheirLabels(this);
  ExchangeData(false);
  return true;
}

bool CWizardPage::LeavePage() {
  return ExchangeData(true);
}

void CWizardPage::FocusFirstControl() {
  // The qualifier picks the free function; the bare name would find this member, which takes no
  // argument.
  gui::FocusFirstControl(this);
}

// The owner is not the Qt parent, so it does not delete the sheet; the QPointer turns null if the
// owner goes first.
CWizardSheet::CWizardSheet(QWidget* owner)
    : QWidget(nullptr, Qt::Window),
      owner_(owner),
      page_area_(new QWidget(this)),
      stack_(new QStackedLayout(page_area_)) {
  setWindowTitle(QStringLiteral("Vendlink"));
  page_area_->setObjectName(QStringLiteral("PageArea"));
  stack_->setContentsMargins(0, 0, 0, 0);
}

CWizardSheet::~CWizardSheet() {
  if (loop_) loop_->exit();
}

// Ownership passes from the unique_ptr to page_area_ as Qt parent; pages_ only refers to the
// pages.
void CWizardSheet::AddPage(std::unique_ptr<CWizardPage> page) {
  CWizardPage* p = page.release();
  p->sheet_ = this;
  p->setParent(page_area_);
  p->hide();
  pages_.push_back(p);
}

CWizardPage* CWizardSheet::Page(int index) const {
  if (index < 0 || index >= PageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

int CWizardSheet::IndexOf(int id) const {
  for (int i = 0; i < PageCount(); ++i)
    if (pages_[static_cast<size_t>(i)]->id() == id) return i;
  return -1;
}

int CWizardSheet::ActivePageId() const {
  CWizardPage* page = ActivePage();
  return page ? page->id() : 0;
}

bool CWizardSheet::SetActivePage(int index) {
  if (index >= PageCount()) return false;
  CWizardPage* active = ActivePage();
  if (active) {
    // Going from page 0 to page 0 skips LeavePage, so the controls are refilled from the record
    // without being written back; going from page 1 to page 1 still asks the page.
    if (!(index == 0 && active_index_ == 0) && !active->LeavePage()) return false;
    active->setEnabled(false);
    active->hide();
  }
  CWizardPage* next = Page(index);
  if (next && !next->EnterPage()) return false;
  active_index_ = index;
  shown_ = next != nullptr;
  if (!next) return true;
  // A page already placed by CreateEveryPage is not added twice.
  if (stack_->indexOf(next) < 0) stack_->addWidget(next);
  stack_->setCurrentWidget(next);
  next->setEnabled(true);
  next->show();
  next->FocusFirstControl();
  return true;
}

void CWizardSheet::CreateEveryPage() {
  for (CWizardPage* page : pages_) {
    if (!page->created_) {
      if (!page->CreatePage()) continue;  // EnterPage will try again, and say so
      page->created_ = true;
    }
    if (stack_->indexOf(page) >= 0) continue;
    // The first widget of an empty stack becomes its current one and shows; no page is on show
    // before SetActivePage enters one.
    const bool first = stack_->count() == 0;
    stack_->addWidget(page);
    if (first && !shown_) page->hide();
  }
}

int CWizardSheet::RunModal() {
  bool owner_was_enabled = false;
  if (QWidget* owner = owner_.data()) {
    // Remembered so that an owner that was disabled before the run stays disabled after it.
    owner_was_enabled = owner->isEnabled();
    owner->setEnabled(false);
  }
  // Reset before show(), so that an EndModal called while the window opens is kept and the loop
  // below is not entered.
  end_code_ = kRunning;
  show();
  raise();
  activateWindow();
  QEventLoop loop;
  // Lets EndModal reach this local loop; cleared again once the loop has ended, as running()
  // reports on it.
  loop_ = &loop;
  // A quit request ends every event loop, this one included: it ends the run as a cancel.
  if (end_code_ == kRunning) loop.exec(QEventLoop::DialogExec);
  loop_ = nullptr;
  if (end_code_ == kRunning) end_code_ = kEndCancel;
  hide();
  // Read again because the owner may have been destroyed during the run.
  if (QWidget* owner = owner_.data(); owner && owner_was_enabled) {
    owner->setEnabled(true);
    owner->activateWindow();
  }
  return end_code_;
}

void CWizardSheet::EndModal(int code) {
  end_code_ = code;
  if (loop_) loop_->exit();
}

void CWizardSheet::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      // Focus remembered from another window is not restored here.
      if (focus_memory_ && focus_memory_->window() == this) focus_memory_->setFocus();
    } else {
      focus_memory_ = QApplication::focusWidget();
      // The application may have no focus widget by now; the sheet's own focusWidget() still knows
      // its last one.
      if (!focus_memory_) focus_memory_ = focusWidget();
    }
  }
  QWidget::changeEvent(event);
}

}  // namespace vl::gui
