// The title block at the top of a wizard page: the page's caption in large type, a line that says
// what the page is for, and a rule under them.
#pragma once

#include <QLabel>
#include <QWidget>

namespace vl::gui {

class PageHeader : public QWidget {
  Q_OBJECT

 public:
  PageHeader(const QString& caption, const QString& heading, QWidget* parent = nullptr);
  void set_heading(const QString& heading) { heading_->setText(heading); }
  QString caption() const { return caption_->text(); }
  QString heading() const { return heading_->text(); }

 private:
  QLabel* caption_;
  QLabel* heading_;
};

}  // namespace vl::gui
