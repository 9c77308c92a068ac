/*
 * Stacks a bold caption, a wrapping heading and a horizontal rule, with no outer margins so that
 * the surrounding layout decides the spacing.
 */
#include "gui/ui/page_header.h"

#include <QFrame>
#include <QVBoxLayout>

namespace vl::gui {

PageHeader::PageHeader(const QString& caption, const QString& heading, QWidget* parent)
    : QWidget(parent), caption_(new QLabel(caption, this)), heading_(new QLabel(heading, this)) {
  setObjectName(QStringLiteral("PageHeader"));
  caption_->setObjectName(QStringLiteral("PageCaption"));
  heading_->setObjectName(QStringLiteral("PageHeading"));
  QFont big = font();
  // Relative to the inherited font: 10 points give a 16-point caption.
  big.setPointSizeF(font().pointSizeF() * 1.6);
  big.setBold(true);
  caption_->setFont(big);
  caption_->setStyleSheet(QStringLiteral("color: #1f5fb4;"));
  // Wrapping lets a long heading grow downwards instead of forcing the page wider.
  heading_->setWordWrap(true);
  heading_->setStyleSheet(QStringLiteral("color: #4a5563;"));
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(caption_);
  layout->addWidget(heading_);
  layout->addSpacing(heading_->fontMetrics().height() / 3);
  layout->addWidget(rule);
}

}  // namespace vl::gui
