// The SupportRequest as the start and the end of a run see it (core/settings/request_settings.h):
// the application object owns one of these for the whole run.
#pragma once

#include <string>
#include <utility>

#include "core/request/support_request.h"
#include "core/settings/request_settings.h"

namespace vl {

class SupportRequestSettings : public RequestSettings {
 public:
  // `command_line` as the program keeps it (lower-cased): "dqr" in it makes a [ReqInfo] reset
  // read every key.
  explicit SupportRequestSettings(std::string command_line = {})
      : command_line_(std::move(command_line)) {}

  void set_command_line(std::string command_line) { command_line_ = std::move(command_line); }

  SupportRequest& request() { return request_; }
  const SupportRequest& request() const { return request_; }

  ProgramDirectories& directories() override { return request_.dirs; }
  ClientSettings& client_settings() override { return request_.client; }

  void LoadReqInfo(const IniFile& file, bool read_request) override;
  void LoadInformationRequest(const IniFile& file, bool read_request) override;
  void LoadSendMethod(const IniFile& file) override;
  void LoadUserInfo(const IniFile& file, bool read_request) override;
  void LoadRegistrationRequest(const IniFile& file, bool read_request) override;
  void LoadProblemReport(const IniFile& file, bool read_request) override;
  void LoadComment(const IniFile& file, bool read_request) override;
  void LoadCollectSettings(const IniFile& file) override;
  void LoadLaunchFile(const std::string& path) override;

  void SaveUserInfo(IniFile& file) override;
  void SaveSendMethod(IniFile& file) override;
  void SaveCollectSettings(IniFile& file) override;

 private:
  SupportRequest request_;
  std::string command_line_;
};

}  // namespace vl
