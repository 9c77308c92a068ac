// "About Vendlink": the program's picture, name and version, and "Technical Support", which shows
// the technical-support notes in a dialog of that name: tech.txt in Main, where start-up puts the
// copy the program ships unless the user placed one of their own.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "gui/options/options_sheet_page.h"

class QLabel;
class QPlainTextEdit;

namespace vl::gui {

inline constexpr std::string_view kTechnicalNotesFile = "tech.txt";

class AboutPage : public OptionsSheetPage {
  Q_OBJECT

 public:
  // `program` is the running program file, whose version note gives the version shown.
  AboutPage(std::string program, std::string notes_path, QWidget* parent = nullptr);

  void OpenTechnicalSupport();

 protected:
  void Fill() override;

 private:
  std::string program_;
  std::string notes_path_;
  QLabel* version_ = nullptr;
};

// "Technical Support": the notes, read-only, and OK. A file that is missing (or is no regular
// file) leaves the box empty; a very long one is shown up to a limit.
class TechnicalSupportDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TechnicalSupportDialog(const std::string& notes_path, QWidget* parent = nullptr);
  QPlainTextEdit* text() const { return text_; }

  static constexpr qint64 kNotesLimit = 256 * 1024;
  static QString ReadNotes(const std::string& path);

 private:
  QPlainTextEdit* text_;
};

}  // namespace vl::gui
