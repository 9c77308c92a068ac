// CWizardSheet, a window that holds pages and shows one at a time, and CWizardPage, a page.
//
// The sheet switches pages only through SetActivePage, which asks the page being left to move
// its controls into the record it edits and to accept them (LeavePage), and the page being shown
// to fill its controls (EnterPage). A page that refuses to be left keeps the sheet on it.
//
// The sheet runs modally with RunModal: its owner (if any) is disabled meanwhile, and the run
// ends with EndModal or when the application is asked to quit.
#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>
#include <memory>
#include <vector>

namespace vl::gui {

class CWizardSheet;

class CWizardPage : public QWidget {
  Q_OBJECT

 public:
  // `id` is the page's normal layout number, which also identifies it; `large_id` the number of
  // its layout for displays with large fonts.
  CWizardPage(int id, int large_id, const QString& caption);

  int id() const { return id_; }
  int large_id() const { return large_id_; }
  // The layout in use: the large-font one when the display has large fonts.
  int layout_id() const { return large_fonts_ ? large_id_ : id_; }
  bool large_fonts() const { return large_fonts_; }
  void set_large_fonts(bool large) { large_fonts_ = large; }
  QString caption() const { return caption_; }
  CWizardSheet* sheet() const { return sheet_; }
  bool created() const { return created_; }

  // Builds the page the first time (CreatePage), then fills the controls from the record
  // (ExchangeData). False only when the page could not be built.
  virtual bool EnterPage();
  // Moves the controls into the record and checks them; false keeps the sheet on this page (the
  // page has said why).
  virtual bool LeavePage();
  // The sheet is closing while this page is shown.
  virtual void CancelPage() {}
  // Where the focus goes when the page is shown, and again when what it shows changes: the first
  // control Tab reaches in it (of a group of radio buttons the chosen one).
  virtual void FocusFirstControl();

 protected:
  // Creates the controls; called once, before the page is first shown.
  virtual bool CreatePage() { return true; }
  // to_record false: record → controls; true: controls → record, answering whether the values
  // are accepted.
  virtual bool ExchangeData(bool to_record) {
    (void)to_record;
    return true;
  }

 private:
  friend class CWizardSheet;
  int id_;
  int large_id_;
  QString caption_;
  CWizardSheet* sheet_ = nullptr;
  bool large_fonts_ = false;
  bool created_ = false;
};

class CWizardSheet : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRunning = -1;
  static constexpr int kEndOk = 1;
  static constexpr int kEndCancel = 2;

  explicit CWizardSheet(QWidget* owner = nullptr);
  ~CWizardSheet() override;

  // The sheet takes the page; it is shown in the page area when it becomes active.
  void AddPage(std::unique_ptr<CWizardPage> page);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  CWizardPage* Page(int index) const;
  // The index of the page with the normal layout number `id`; -1 when there is none.
  int IndexOf(int id) const;
  CWizardPage* PageById(int id) const { return Page(IndexOf(id)); }

  int active_index() const { return active_index_; }
  // The page shown, or nullptr before the first one.
  CWizardPage* ActivePage() const { return shown_ ? Page(active_index_) : nullptr; }
  int ActivePageId() const;

  // Leaves the active page (unless both it and the new one are the first page) and enters the
  // page at `index`; a negative index shows none. False, and nothing changed, when the active
  // page refuses to be left or the new one cannot be entered.
  bool SetActivePage(int index);

  // Builds every page that has not been created (as EnterPage would; their controls are filled when
  // they are entered) and places it in the page area, which from then on is as large as its largest
  // page whichever page is shown.
  void CreateEveryPage();

  // The modal run: answers the end code (kEndOk, kEndCancel).
  int RunModal();
  void EndModal(int code);
  int end_code() const { return end_code_; }
  bool running() const { return loop_ != nullptr; }

  QWidget* owner() const { return owner_; }
  // The area in which every page is shown; the sheet's own layout places it.
  QWidget* page_area() const { return page_area_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QPointer<QWidget> owner_;
  QWidget* page_area_;
  QStackedLayout* stack_;
  std::vector<CWizardPage*> pages_;  // children of page_area_
  int active_index_ = 0;
  bool shown_ = false;  // a page has been entered and is on show
  int end_code_ = kRunning;
  QEventLoop* loop_ = nullptr;
  QPointer<QWidget> focus_memory_;
};

}  // namespace vl::gui
