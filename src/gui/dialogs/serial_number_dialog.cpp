/*
 * Puts up a warning whose answer comes back solely as the dialog's result code: Continue accepts
 * and Back rejects, as QDialog does by itself for Esc and the window's close. The constructor does
 * all the work and keeps no pointers, since the children belong to the dialog. Sizes derive from
 * the font's line height, so the layout grows with the font.
 */
#include "gui/dialogs/serial_number_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/ui/images.h"
#include "gui/ui/messages.h"

namespace vl::gui {

SerialNumberDialog::SerialNumberDialog(bool pictures, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SerialNumberDialog"));
  setWindowTitle(QStringLiteral("Serial Number Missing"));
  setWindowIcon(ProgramIcon());
  const int line = fontMetrics().height();

  auto* icon = new QLabel(this);
  const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()
                      ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
                      .pixmap(icon_size, icon_size));
  icon->setAlignment(Qt::AlignTop);
  // The text is a string_view, so its length is passed along instead of relying on a terminating
  // zero.
  auto* text =
      new QLabel(QString::fromLatin1(kSerialNumberMissingText.data(),
                                     static_cast<qsizetype>(kSerialNumberMissingText.size())),
                 this);
  text->setObjectName(QStringLiteral("SerialNumberText"));
  text->setWordWrap(true);
  text->setMinimumWidth(line * 22);

  auto* go_on = new QPushButton(QStringLiteral("Continue"), this);
  go_on->setObjectName(QStringLiteral("ContinueButton"));
  // Enter goes on. Continue is also created before Back, so Tab reaches it first although it
  // stands to the right.
  go_on->setDefault(true);
  auto* back = new QPushButton(QString::fromLatin1(kBackText), this);
  back->setObjectName(QStringLiteral("BackButton"));
  if (pictures) {
    back->setIcon(ImageIcon(QString::fromLatin1(kBackPicture)));
    go_on->setIcon(ImageIcon(QString::fromLatin1(kNextPicture)));
  }
  for (QPushButton* button : {back, go_on}) {
    // With a line height of 16 the pictures are 14 pixels square (144 / 10, rounded down) and the
    // buttons at least 96 wide.
    button->setIconSize(QSize(line * 9 / 10, line * 9 / 10));
    button->setMinimumWidth(line * 6);
  }
  connect(go_on, &QPushButton::clicked, this, &QDialog::accept);
  connect(back, &QPushButton::clicked, this, &QDialog::reject);

  auto* message = new QHBoxLayout;
  message->setSpacing(line);
  message->addWidget(icon);
  message->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(back);
  buttons->addWidget(go_on);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(line, line, line, line);
  layout->setSpacing(line);
  layout->addLayout(message);
  layout->addLayout(buttons);
}

}  // namespace vl::gui
