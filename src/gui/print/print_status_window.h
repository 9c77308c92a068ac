// "Printer Status": a small window that says which page is being printed. It has no Cancel: a
// print runs to its end.
#pragma once

#include <QDialog>
#include <QLabel>

#include "gui/print/report_engine.h"

namespace vl::gui {

class PrintStatusWindow : public QDialog, public PrintStatus {
  Q_OBJECT

 public:
  explicit PrintStatusWindow(QWidget* parent = nullptr);
  // Shows "Now printing page %d." and paints it at once.
  void ShowPage(int page) override;
  QString text() const { return label_->text(); }

 protected:
  void reject() override {}  // Esc does not stop a print

 private:
  QLabel* label_;
};

}  // namespace vl::gui
