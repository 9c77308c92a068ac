// "Searching for vendor requested files...": shown while the files the vendor asked for are looked
// for, with how many there are and the directory being searched. It is modeless, so the search
// runs on, but while it is shown the program's other windows take no input, and the search cannot
// be cancelled. The directory is repainted at most every kRepaintMs, which keeps the window alive
// without slowing a walk over a whole disk.
#pragma once

#include <QDialog>
#include <QLabel>
#include <cstdint>
#include <functional>

#include "core/collection/vendor_files.h"

namespace vl::gui {

class VendorSearchDialog : public QDialog, public SearchProgress {
  Q_OBJECT

 public:
  static constexpr int kRepaintMs = 50;

  // The clock, in milliseconds, is the monotonic one unless a test gives its own.
  using Clock = std::function<int64_t()>;
  explicit VendorSearchDialog(QWidget* parent = nullptr, Clock now_ms = SteadyMs);

  void Begin(size_t count) override;
  void Searching(std::string_view directory) override;
  void End() override;
  // Escape would only hide the window while the search goes on: it does nothing.
  void reject() override {}

  QLabel* count_label() const { return count_; }
  QLabel* directory_label() const { return directory_; }
  // How often the directory was shown, for the tests.
  int repaints() const { return repaints_; }

 private:
  QLabel* count_;
  QLabel* directory_;
  static int64_t SteadyMs();

  Clock now_ms_;
  int64_t repainted_at_ = 0;
  bool repainted_ = false;
  int repaints_ = 0;
  bool cursor_set_ = false;
};

}  // namespace vl::gui
