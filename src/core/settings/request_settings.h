// What the start and the end of a run need from the request record: the working settings it
// carries (directories, dialing settings) and its section loaders and savers. The request record
// (core/request/support_request_settings.h) implements it; PlainRequestSettings keeps only the
// working settings, for code that needs no sections.
//
// The operations work on a settings file the caller has read, so that one step of the start or
// the end reads the file once and writes it once. A load operation's `read_request` is true to
// read a request's data, false to reset the section (the form used at start and at each new
// request). A save operation puts its section into the file; the caller saves the file.
#pragma once

#include <string>

#include "core/settings/client_settings.h"
#include "core/settings/profile.h"
#include "core/settings/program_directories.h"

namespace vl {

class RequestSettings {
 public:
  virtual ~RequestSettings() = default;

  virtual ProgramDirectories& directories() = 0;
  virtual ClientSettings& client_settings() = 0;

  virtual void LoadReqInfo(const IniFile& file, bool read_request) = 0;
  virtual void LoadInformationRequest(const IniFile& file, bool read_request) = 0;
  virtual void LoadSendMethod(const IniFile& file) = 0;
  virtual void LoadUserInfo(const IniFile& file, bool read_request) = 0;
  virtual void LoadRegistrationRequest(const IniFile& file, bool read_request) = 0;
  virtual void LoadProblemReport(const IniFile& file, bool read_request) = 0;
  // [How To Request] or [Customer Feedback], by the request's type.
  virtual void LoadComment(const IniFile& file, bool read_request) = 0;
  virtual void LoadCollectSettings(const IniFile& file) = 0;
  // [Vendlink] of the LaunchFile at `path`.
  virtual void LoadLaunchFile(const std::string& path) = 0;

  virtual void SaveUserInfo(IniFile& file) = 0;
  virtual void SaveSendMethod(IniFile& file) = 0;
  virtual void SaveCollectSettings(IniFile& file) = 0;
};

class PlainRequestSettings : public RequestSettings {
 public:
  ProgramDirectories& directories() override { return directories_; }
  ClientSettings& client_settings() override { return client_; }

  void LoadReqInfo(const IniFile&, bool) override {}
  void LoadInformationRequest(const IniFile&, bool) override {}
  void LoadSendMethod(const IniFile&) override {}
  void LoadUserInfo(const IniFile&, bool) override {}
  void LoadRegistrationRequest(const IniFile&, bool) override {}
  void LoadProblemReport(const IniFile&, bool) override {}
  void LoadComment(const IniFile&, bool) override {}
  void LoadCollectSettings(const IniFile&) override {}
  void LoadLaunchFile(const std::string&) override {}
  void SaveUserInfo(IniFile&) override {}
  void SaveSendMethod(IniFile&) override {}
  void SaveCollectSettings(IniFile&) override {}

 private:
  ProgramDirectories directories_;
  ClientSettings client_;
};

}  // namespace vl
