// "Custom Settings": a row of "Excld.", "Std." and "Adv." for each of the 21 test areas of a
// collection (the right-hand group of ten offers no advanced test). It opens on an exclusion
// string; OK rebuilds the string from the rows, in the fixed order, and closes; "&Save" rebuilds it
// and writes it at once.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "core/platform/prompter.h"
#include "core/settings/collect_options.h"

class QButtonGroup;
class QPushButton;
class QRadioButton;

namespace vl::gui {

inline constexpr std::string_view kSettingsSavedText = "Settings have been saved.";

class CustomSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // Writes the exclusion string; answers the path of a file that could not be written, or an
  // empty text.
  using Saver = std::function<std::string(const std::string& exclusion)>;

  CustomSettingsDialog(std::string_view exclusion, Prompter& prompter, Saver save,
                       QWidget* parent = nullptr);

  // The exclusion string the rows stand for: "/E:" and every area in the fixed order, an area
  // without a checked button counting as excluded.
  std::string exclusion() const;
  // The button of `area` (an index of kTestAreas) for `mark`; nullptr where the row has none.
  QRadioButton* button(size_t area, TestMark mark) const;
  QPushButton* save_button() const { return save_; }

 private:
  void Save();

  Prompter& prompter_;
  Saver save_to_file_;
  std::array<QButtonGroup*, kTestAreas.size()> rows_{};
  QPushButton* save_ = nullptr;
};

}  // namespace vl::gui
