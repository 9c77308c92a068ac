// The pages of the options dialog and what the dialog asks of each.
//
// A page is filled from the settings the first time it is shown, never before: a page the user
// did not look at is neither checked nor stored when the dialog is applied, so that opening the
// dialog on one page cannot change what another page governs.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

namespace vl::gui {

// The five pages, in the dialog's order.
enum class OptionsPage { kCollectOptions, kModemOptions, kSendMethod, kVersions, kAbout };

// Shown when a page's file could not be written; the file is then as it was.
std::string CouldNotSaveMessage(const std::string& path);

// The help topic of each page (help/<context>.html).
inline constexpr int kHelpCollectOptions = 28;
inline constexpr int kHelpModemOptions = 22;
inline constexpr int kHelpSendMethod = 29;
inline constexpr int kHelpVersions = 33;
inline constexpr int kHelpAbout = 34;

class OptionsSheetPage : public QWidget {
  Q_OBJECT

 public:
  OptionsSheetPage(OptionsPage which, const QString& title, int help_context,
                   QWidget* parent = nullptr);

  OptionsPage which() const { return which_; }
  const QString& title() const { return title_; }
  int help_context() const { return help_context_; }
  bool filled() const { return filled_; }
  void FillOnce();

  // Why the page's values cannot be stored: the message and the control to go back to. Asked on
  // OK and Apply, before any page stores anything.
  struct Refusal {
    std::string message;
    QWidget* field = nullptr;
  };
  virtual bool Refuse(Refusal& refusal) {
    (void)refusal;
    return false;
  }
  // Moves the controls into the settings and writes them. Answers the path of a file that could
  // not be written, or an empty text.
  virtual std::string Store() { return {}; }

 signals:
  // The user changed something on the page.
  void Changed();

 protected:
  virtual void Fill() {}
  // Reports every edit the user makes in the page's controls as Changed. Called once the controls
  // are built; changes the page makes itself while filling do not count.
  void WatchForChanges();

 private:
  OptionsPage which_;
  QString title_;
  int help_context_;
  bool filled_ = false;
};

}  // namespace vl::gui
