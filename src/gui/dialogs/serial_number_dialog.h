// "Serial Number Missing": asked when a problem report or a registration goes on without a serial
// number. Continue goes on; Back stays to fill it in. The two stand as the wizard's Back and Next
// do, and look like them.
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
  // `pictures`: the wizard's buttons show pictures (bitmap mode).
  explicit SerialNumberDialog(bool pictures, QWidget* parent = nullptr);
};

}  // namespace vl::gui
