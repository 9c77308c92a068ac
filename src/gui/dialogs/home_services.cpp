/*
 * Gives the default answers: opening the reply list does nothing, both questions get false.
 */
#include "gui/dialogs/home_services.h"

namespace vl::gui {

void HomeServices::OpenReplyList(QWidget*, const ProgramDirectories&, Prompter&) {}
bool HomeServices::HasSentRequests() {
  return false;
}
bool HomeServices::HoldsRequestHeader(const std::string&) {
  return false;
}

}  // namespace vl::gui
