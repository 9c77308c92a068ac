// A request record stand-in that notes which section operations were called, with which file.
#pragma once

#include <string>
#include <vector>

#include "core/settings/request_settings.h"

namespace vl::test {

class RecordingRequestSettings : public PlainRequestSettings {
 public:
  std::vector<std::string> calls;

  void LoadReqInfo(std::string_view f, bool r) override { Note("LoadReqInfo", f, r); }
  void LoadInformationRequest(std::string_view f, bool r) override {
    Note("LoadInformationRequest", f, r);
  }
  void LoadSendMethod(std::string_view f) override { Note("LoadSendMethod", f); }
  void LoadUserInfo(std::string_view f, bool r) override { Note("LoadUserInfo", f, r); }
  void LoadRegistrationRequest(std::string_view f, bool r) override {
    Note("LoadRegistrationRequest", f, r);
  }
  void LoadProblemReport(std::string_view f, bool r) override { Note("LoadProblemReport", f, r); }
  void LoadComment(std::string_view f, bool r) override { Note("LoadComment", f, r); }
  void LoadCollectSettings(std::string_view f) override { Note("LoadCollectSettings", f); }
  void LoadLaunchFile(std::string_view f) override { Note("LoadLaunchFile", f); }
  void SaveUserInfo(std::string_view f) override { Note("SaveUserInfo", f); }
  void SaveSendMethod(std::string_view f) override { Note("SaveSendMethod", f); }
  void SaveCollectSettings(std::string_view f) override { Note("SaveCollectSettings", f); }

 private:
  // "Name(file)" or "Name(file, reset|read)".
  void Note(const char* name, std::string_view file) {
    calls.push_back(std::string(name) + "(" + std::string(file) + ")");
  }
  void Note(const char* name, std::string_view file, bool read_request) {
    calls.push_back(std::string(name) + "(" + std::string(file) + ", " +
                    (read_request ? "read" : "reset") + ")");
  }
};

}  // namespace vl::test
