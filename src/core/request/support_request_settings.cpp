/*
 * Connects the settings interface to the section operations: each load or save is passed on with
 * the owned request_, so the callers need to know nothing of the record's layout. Where a load
 * takes read_request, FlagOf turns it into the flag that chooses between reading a request and
 * resetting to a new one.
 */
#include "core/request/support_request_settings.h"

#include "core/platform/regular_file.h"
#include "core/request/request_sections.h"

namespace vl {
namespace {

LoadFlag FlagOf(bool read_request) {
  return read_request ? LoadFlag::kRequest : LoadFlag::kReset;
}

}  // namespace

void SupportRequestSettings::LoadReqInfo(const IniFile& file, bool read_request) {
  ReadReqInfo(request_, file, FlagOf(read_request), command_line_);
}
void SupportRequestSettings::LoadInformationRequest(const IniFile& file, bool read_request) {
  ReadInformationRequest(request_, file, FlagOf(read_request));
}
void SupportRequestSettings::LoadSendMethod(const IniFile& file) {
  ReadSendMethod(request_, file);
}
void SupportRequestSettings::LoadUserInfo(const IniFile& file, bool read_request) {
  ReadUserInfo(request_, file, FlagOf(read_request));
}
void SupportRequestSettings::LoadRegistrationRequest(const IniFile& file, bool read_request) {
  ReadRegistrationRequest(request_, file, FlagOf(read_request));
}
void SupportRequestSettings::LoadProblemReport(const IniFile& file, bool read_request) {
  ReadProblemReport(request_, file, FlagOf(read_request));
}
void SupportRequestSettings::LoadComment(const IniFile& file, bool read_request) {
  ReadComment(request_, file, FlagOf(read_request));
}
void SupportRequestSettings::LoadCollectSettings(const IniFile& file) {
  ReadCollectSettings(request_, file);
}
// A result that tests true is a refusal: the method returns silently and the request keeps the
// launch data it had.
void SupportRequestSettings::LoadLaunchFile(const std::string& path) {
  // Named by another program on our command line: a FIFO or a device there would hang the start.
  if (CheckRegularFile(path)) return;
  // The vl:: is needed: inside the class the bare name finds this one-argument member, and the
  // call would not compile.
  vl::LoadLaunchFile(request_, path);
}
void SupportRequestSettings::SaveUserInfo(IniFile& file) {
  PutUserInfo(request_, file);
}
void SupportRequestSettings::SaveSendMethod(IniFile& file) {
  PutSendMethod(request_, file);
}
void SupportRequestSettings::SaveCollectSettings(IniFile& file) {
  PutCollectSettings(request_, file);
}

}  // namespace vl
