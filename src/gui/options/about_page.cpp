/*
 * Shows the program's version and opens the support notes on request. Both are read late: the
 * version in Fill(), the notes in the constructor of a dialog made anew for each opening, so a
 * changed notes file shows the next time. Neither reading reports an error; the version falls back
 * to a constant and the notes to an empty box.
 */
#include "gui/options/about_page.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app/display.h"
#include "core/platform/regular_file.h"
#include "core/platform/version_note.h"
#include "core/settings/component_versions.h"
#include "gui/ui/images.h"
#include "gui/ui/logo.h"
#include "gui/ui/text.h"

namespace vl::gui {

AboutPage::AboutPage(std::string program, std::string notes_path, QWidget* parent)
    : OptionsSheetPage(OptionsPage::kAbout, QStringLiteral("About Vendlink"), kHelpAbout, parent),
      program_(std::move(program)),
      notes_path_(std::move(notes_path)) {
  setObjectName(QStringLiteral("AboutPage"));
  const int line = fontMetrics().height();

  // The program's picture: the logo the splash and the home dialog show.
  auto* logo = new Logo(3.0, kBrandColour, this);
  version_ = new QLabel(this);
  version_->setObjectName(QStringLiteral("AboutVersion"));
  auto* purpose = new QLabel(
      QStringLiteral("Support requests to the vendors of your PC hardware and software: problem "
                     "reports, questions, information requests, feedback and registrations, "
                     "sent by modem or over your network, with the vendors' replies."),
      this);
  purpose->setWordWrap(true);
  auto* support = new QPushButton(QStringLiteral("&Technical Support"), this);
  support->setObjectName(QStringLiteral("TechnicalSupportButton"));
  // A push button inside a dialog is auto-default unless told otherwise, and Enter could then
  // press this one instead of the dialog's own default button.
  support->setAutoDefault(false);
  connect(support, &QPushButton::clicked, this, &AboutPage::OpenTechnicalSupport);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line * 3 / 2, line * 3 / 2, line * 3 / 2, line);
  layout->addWidget(logo, 0, Qt::AlignLeft);
  layout->addSpacing(line);
  layout->addWidget(version_);
  layout->addSpacing(line / 2);
  layout->addWidget(purpose);
  // Takes up the spare height, which keeps the support button at the bottom of the page.
  layout->addStretch(1);
  layout->addWidget(support, 0, Qt::AlignLeft);
}

void AboutPage::Fill() {
  const VersionNote note = ReadVersionNote(program_);
  // Any lookup result other than kFound gives the fallback, so the label never stays without a
  // version.
  const std::string version = note.lookup == VersionLookup::kFound ? FullVersionText(note.version)
                                                                   : std::string(kFallbackVersion);
  version_->setText(QStringLiteral("Version ") + FromBytes(version));
}

void AboutPage::OpenTechnicalSupport() {
  // The parent is the whole window, not this page, so the notes block and centre on the options
  // dialog. exec() returns when they are closed.
  TechnicalSupportDialog dialog(notes_path_, window());
  dialog.exec();
}

// Gives the text of the notes, or an empty string when the file cannot be opened; a caller cannot
// tell that from an empty file.
QString TechnicalSupportDialog::ReadNotes(const std::string& path) {
  // Not a FIFO or a device under the notes' name: those could block or never end.
  const RegularFile notes(path);
  // QFile reads through the descriptor that notes holds and, opened this way, does not close it.
  // It is declared after notes so that it is destroyed first, while the descriptor still exists.
  QFile file;
  if (!notes.ok() || !file.open(notes.fd(), QIODevice::ReadOnly)) return {};
  // Reads at most 262144 bytes; a longer file is cut at that byte, wherever it falls in a line.
  return FromBytes(file.read(kNotesLimit).toStdString());
}

TechnicalSupportDialog::TechnicalSupportDialog(const std::string& notes_path, QWidget* parent)
    : QDialog(parent), text_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("TechnicalSupportDialog"));
  setWindowTitle(QStringLiteral("Technical Support"));
  setWindowIcon(ProgramIcon());
  const int line = fontMetrics().height();
  text_->setObjectName(QStringLiteral("TechnicalSupportText"));
  text_->setAccessibleName(QStringLiteral("Technical support notes"));
  text_->setReadOnly(true);
  // The desktop's interface font at 8 points, as the notes were written for.
  QFont notes_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // A pixel size replaces the point size that the system font came with, so it is worked out from
  // this widget's vertical DPI.
  notes_font.setPixelSize(FontPixelHeight(8, logicalDpiY()));
  text_->setFont(notes_font);
  text_->setPlainText(ReadNotes(notes_path));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->addWidget(text_, 1);
  layout->addWidget(ok, 0, Qt::AlignRight);
  // An opening size, not a fixed one: 576 by 416 pixels at a line height of 16.
  resize(line * 36, line * 26);
}

}  // namespace vl::gui
