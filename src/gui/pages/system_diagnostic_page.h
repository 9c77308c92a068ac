// "System Diagnostic": whether the request carries a new diagnostic file of this machine, one
// collected earlier (chosen in "Select Previously Collected Diagnostic File"), or none. The
// choice is the request's DataType; the wizard runs the collection when Next is pressed on a new
// one, and the page then shows what is going on.
#pragma once

#include <QLabel>
#include <QRadioButton>
#include <array>
#include <string_view>

#include "gui/pages/request_page.h"

namespace vl::gui {

// Texts of the explanation box, by DataType. Omitting the file shows kOmitAdvice, after
// kOmitWarning unless the request is a Product Registration.
inline constexpr std::string_view kCollectNewText =
    "Vendlink will examine your system and create a detailed inventory of your hardware and how "
    "it is set up.\n\n"
    "You can modify the type of collect Vendlink performs by pressing the 'Options' button. After "
    "selecting the collection type, press 'Ok' to return to this screen and 'Next' to begin the "
    "collection process.\n\n"
    "The data will be attached to your Problem Report or Registration Request.";
inline constexpr std::string_view kPriorFileText =
    "You have selected to use a Diagnostic file that may not be an accurate representation of "
    "your system now. It is recommended that you perform a new collection to ensure an accurate "
    "inventory of your system.\n\n"
    "To use new information, select Collect New Diagnostic File.\n\n"
    "To use a previously collected Diagnostic file, select the file from the list displayed and "
    "press Next.";
inline constexpr std::string_view kOmitAdvice =
    "The information in the Diagnostic file will be used to provide a detailed snapshot of your "
    "system's hardware and software configuration.\n\n"
    "It is recommended that you select Collect New Diagnostic File.";
inline constexpr std::string_view kOmitWarning =
    "You have chosen not to include a Diagnostic file with your request. The vendor's technical "
    "support staff may not be able to provide timely assistance.\n\n";

class SystemDiagnosticPage : public RequestPage {
  Q_OBJECT

 public:
  SystemDiagnosticPage(const PageInfo& info, SupportRequest& request, PageHost& wizard);

  bool EnterPage() override;
  // While the collection runs: what it does and how long it takes, in the explanation box.
  void ShowCollecting();

  QLabel* explanation() const { return explanation_; }
  QLabel* warning_icon() const { return warning_icon_; }
  QLabel* prior_file() const { return prior_file_; }
  QRadioButton* choice(DataType data_type) const;

 protected:
  bool CreatePage() override;
  bool ExchangeData(bool to_record) override;

 private:
  void Choose(DataType data_type);
  void SelectPrior();
  void ShowChoice();
  void ShowPriorDescription();

  QLabel* explanation_ = nullptr;
  QLabel* warning_icon_ = nullptr;
  QLabel* prior_label_ = nullptr;
  QLabel* prior_file_ = nullptr;
  std::array<QRadioButton*, 3> choices_{};  // by DataType
  DataType previous_choice_ = DataType::kCollect;
};

}  // namespace vl::gui
