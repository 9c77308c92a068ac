/*
 * Builds a modal warning from fixed texts, with a picture beside them and the buttons below. The
 * caller runs it and reads the tick box afterwards through hide_from_now_on; the dialog itself
 * stores no setting. OK and Cancel end it through the button box, while Help only speaks through
 * the prompter. Spacing and width are multiples of the font's line height, so the layout grows
 * with the user's font.
 */
#include "gui/dialogs/advisory_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/ui/images.h"
#include "gui/ui/picture.h"
#include "gui/ui/text.h"

namespace vl::gui {
namespace {

// Plain text keeps Qt from reading markup into the wording, and word wrap lets the label follow
// the dialog's width.
QLabel* Paragraph(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

AdvisoryDialog::AdvisoryDialog(Prompter& prompter, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AdvisoryDialog"));
  setWindowTitle(FromBytes(kAdvisoryTitle));
  const int line = fontMetrics().height();

  auto* heading = new QLabel(FromBytes(kAdvisoryHeading), this);
  QFont bold = heading->font();
  bold.setPointSizeF(14);
  bold.setBold(true);
  heading->setFont(bold);

  auto* message = Paragraph(FromBytes(kAdvisoryCallText) + FromBytes(kAdvisoryInternetText), this);
  message->setObjectName(QStringLiteral("AdvisoryText"));
  // The note is laid out in two columns: its tabs stand between "Note:" and its two lines.
  const QStringList note = FromBytes(kAdvisoryNote).split(QLatin1Char('\t'), Qt::SkipEmptyParts);
  auto* note_grid = new QGridLayout;
  note_grid->setHorizontalSpacing(line);
  // The split gives three parts: "Note:", the sentence on the prefix and the one on the next
  // screen. The double tab between the sentences would give an empty part, which is skipped. The
  // first part goes to the left column, the rest are joined as two lines on the right.
  note_grid->addWidget(new QLabel(note.value(0), this), 0, 0, Qt::AlignTop);
  auto* note_text = Paragraph(note.mid(1).join(QLatin1Char('\n')), this);
  note_text->setObjectName(QStringLiteral("AdvisoryNote"));
  note_grid->addWidget(note_text, 0, 1);
  note_grid->setColumnStretch(1, 1);

  hide_ = new QCheckBox(FromBytes(kAdvisoryHideText), this);
  hide_->setObjectName(QStringLiteral("HideIntlWarn"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The help role triggers neither accepted nor rejected, so the dialog stays open after the
  // message.
  QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
  help->setObjectName(QStringLiteral("HelpButton"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The prompter is captured by reference and must outlive the dialog.
  connect(help, &QPushButton::clicked, this,
          [&prompter] { prompter.Warning(kFeatureNotImplemented); });

  auto* text = new QVBoxLayout;
  // With a line height of 18 the texts stand 12 pixels apart; the minimum width below is then 540.
  text->setSpacing(line * 2 / 3);
  text->addWidget(heading);
  text->addWidget(message);
  text->addLayout(note_grid);
  text->addWidget(hide_);
  auto* row = new QHBoxLayout;
  row->setSpacing(line);
  row->addWidget(new Picture(ImageIcon(QStringLiteral("advisory")), 3, 3, this), 0, Qt::AlignTop);
  row->addLayout(text, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line);
  layout->addLayout(row);
  layout->addWidget(buttons);
  setMinimumWidth(line * 30);
  // Return confirms the advisory even though Help and Cancel share the box.
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
}

}  // namespace vl::gui
