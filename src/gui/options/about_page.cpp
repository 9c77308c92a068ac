#include "gui/options/about_page.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app/display.h"
#include "core/platform/version_note.h"
#include "core/settings/component_versions.h"
#include "gui/ui/images.h"
#include "gui/ui/picture.h"
#include "gui/ui/text.h"

namespace vl::gui {

AboutPage::AboutPage(std::string program, std::string notes_path, QWidget* parent)
    : OptionsSheetPage(OptionsPage::kAbout, QStringLiteral("About Vendlink"), kHelpAbout, parent),
      program_(std::move(program)),
      notes_path_(std::move(notes_path)) {
  setObjectName(QStringLiteral("AboutPage"));
  const int line = fontMetrics().height();

  auto* picture = new Picture(ProgramIcon(), 5, 5, this);
  auto* name = new QLabel(QStringLiteral("Vendlink"), this);
  QFont name_font = font();
  name_font.setPointSizeF(font().pointSizeF() * 1.8);
  name_font.setBold(true);
  name->setFont(name_font);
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
  support->setAutoDefault(false);
  connect(support, &QPushButton::clicked, this, &AboutPage::OpenTechnicalSupport);

  auto* texts = new QVBoxLayout;
  texts->addWidget(name);
  texts->addWidget(version_);
  texts->addSpacing(line / 2);
  texts->addWidget(purpose);
  texts->addStretch(1);
  texts->addWidget(support, 0, Qt::AlignLeft);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line * 3 / 2);
  layout->addWidget(picture, 0, Qt::AlignTop);
  layout->addLayout(texts, 1);
}

void AboutPage::Fill() {
  const VersionNote note = ReadVersionNote(program_);
  const std::string version = note.lookup == VersionLookup::kFound ? FullVersionText(note.version)
                                                                   : std::string(kFallbackVersion);
  version_->setText(QStringLiteral("Version ") + FromBytes(version));
}

void AboutPage::OpenTechnicalSupport() {
  TechnicalSupportDialog dialog(notes_path_, window());
  dialog.exec();
}

QString TechnicalSupportDialog::ReadNotes(const std::string& path) {
  const QString name = FromPath(path);
  // Not a FIFO or a device under the notes' name: those could block or never end.
  if (!QFileInfo(name).isFile()) return {};
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return FromBytes(file.read(kNotesLimit).toStdString());
}

TechnicalSupportDialog::TechnicalSupportDialog(const std::string& notes_path, QWidget* parent)
    : QDialog(parent), text_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("TechnicalSupportDialog"));
  setWindowTitle(QStringLiteral("Technical Support"));
  setWindowIcon(ProgramIcon());
  const int line = fontMetrics().height();
  text_->setObjectName(QStringLiteral("TechnicalSupportText"));
  text_->setReadOnly(true);
  // The desktop's interface font at 8 points, as the notes were written for.
  QFont notes_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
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
  resize(line * 36, line * 26);
}

}  // namespace vl::gui
