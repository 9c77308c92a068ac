#include "core/request/support_request_settings.h"

#include "core/platform/regular_file.h"
#include "core/request/request_sections.h"

namespace vl {
namespace {

LoadFlag FlagOf(bool read_request) {
  return read_request ? LoadFlag::kRequest : LoadFlag::kReset;
}

}  // namespace

void SupportRequestSettings::LoadReqInfo(std::string_view file, bool read_request) {
  vl::LoadReqInfo(request_, file, FlagOf(read_request), command_line_);
}
void SupportRequestSettings::LoadInformationRequest(std::string_view file, bool read_request) {
  vl::LoadInformationRequest(request_, file, FlagOf(read_request));
}
void SupportRequestSettings::LoadSendMethod(std::string_view file) {
  vl::LoadSendMethod(request_, file);
}
void SupportRequestSettings::LoadUserInfo(std::string_view file, bool read_request) {
  vl::LoadUserInfo(request_, file, FlagOf(read_request));
}
void SupportRequestSettings::LoadRegistrationRequest(std::string_view file, bool read_request) {
  vl::LoadRegistrationRequest(request_, file, FlagOf(read_request));
}
void SupportRequestSettings::LoadProblemReport(std::string_view file, bool read_request) {
  vl::LoadProblemReport(request_, file, FlagOf(read_request));
}
void SupportRequestSettings::LoadComment(std::string_view file, bool read_request) {
  vl::LoadComment(request_, file, FlagOf(read_request));
}
void SupportRequestSettings::LoadCollectSettings(std::string_view file) {
  vl::LoadCollectSettings(request_, file);
}
void SupportRequestSettings::LoadLaunchFile(std::string_view file) {
  // Named by another program on our command line: a FIFO or a device there would hang the start.
  if (CheckRegularFile(std::string(file))) return;
  vl::LoadLaunchFile(request_, std::string(file));
}
void SupportRequestSettings::SaveUserInfo(std::string_view file) {
  vl::SaveUserInfo(request_, file);
}
void SupportRequestSettings::SaveSendMethod(std::string_view file) {
  vl::SaveSendMethod(request_, file);
}
void SupportRequestSettings::SaveCollectSettings(std::string_view file) {
  vl::SaveCollectSettings(request_, file);
}

}  // namespace vl
