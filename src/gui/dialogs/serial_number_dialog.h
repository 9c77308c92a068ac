// "Serial Number Missing": asked when a problem report or a registration goes on without a serial
// number. Continue goes on; "< Back" stays to fill it in.
#pragma once

#include <QDialog>
#include <string_view>

namespace vl::gui {

inline constexpr std::string_view kSerialNumberMissingText =
    "Some vendors may require a serial number to qualify for product support. The vendor may not "
    "respond if a serial number is not provided.";

class SerialNumberDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SerialNumberDialog(QWidget* parent = nullptr);
};

}  // namespace vl::gui
