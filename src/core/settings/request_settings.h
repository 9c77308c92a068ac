// What the start and the end of a run need from the request record: the working settings it
// carries (directories, dialing settings) and its section loaders and savers. The request record
// implements this; until it does, PlainRequestSettings keeps the working settings and its section
// operations do nothing.
//
// Every operation takes the file to use (empty = the SettingsFile). A load operation's
// `read_request` is true to read a request's data, false to reset the section (the form used at
// start and at each new request).
#pragma once

#include <string_view>

#include "core/settings/client_settings.h"
#include "core/settings/program_directories.h"

namespace vl {

class RequestSettings {
 public:
  virtual ~RequestSettings() = default;

  virtual ProgramDirectories& directories() = 0;
  virtual ClientSettings& client_settings() = 0;

  virtual void LoadReqInfo(std::string_view file, bool read_request) = 0;
  virtual void LoadInformationRequest(std::string_view file, bool read_request) = 0;
  virtual void LoadSendMethod(std::string_view file) = 0;
  virtual void LoadUserInfo(std::string_view file, bool read_request) = 0;
  virtual void LoadRegistrationRequest(std::string_view file, bool read_request) = 0;
  virtual void LoadProblemReport(std::string_view file, bool read_request) = 0;
  // [How To Request] or [Customer Feedback], by the request's type.
  virtual void LoadComment(std::string_view file, bool read_request) = 0;
  virtual void LoadCollectSettings(std::string_view file) = 0;
  // [Vendlink] of a LaunchFile.
  virtual void LoadLaunchFile(std::string_view file) = 0;

  virtual void SaveUserInfo(std::string_view file) = 0;
  virtual void SaveSendMethod(std::string_view file) = 0;
  virtual void SaveCollectSettings(std::string_view file) = 0;
};

class PlainRequestSettings : public RequestSettings {
 public:
  ProgramDirectories& directories() override { return directories_; }
  ClientSettings& client_settings() override { return client_; }

  void LoadReqInfo(std::string_view, bool) override {}
  void LoadInformationRequest(std::string_view, bool) override {}
  void LoadSendMethod(std::string_view) override {}
  void LoadUserInfo(std::string_view, bool) override {}
  void LoadRegistrationRequest(std::string_view, bool) override {}
  void LoadProblemReport(std::string_view, bool) override {}
  void LoadComment(std::string_view, bool) override {}
  void LoadCollectSettings(std::string_view) override {}
  void LoadLaunchFile(std::string_view) override {}
  void SaveUserInfo(std::string_view) override {}
  void SaveSendMethod(std::string_view) override {}
  void SaveCollectSettings(std::string_view) override {}

 private:
  ProgramDirectories directories_;
  ClientSettings client_;
};

}  // namespace vl
