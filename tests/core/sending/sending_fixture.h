// What the send and connection-run tests share: an installation in a temporary home (its
// directories, VENDLINK.INI, CLIENT.INI and a vendor database with two vendors and their phone
// numbers), a real vendlink-service with its spool, modemsim on a pseudo-terminal when a test
// calls by modem, and a StatusWindow over a display that keeps what it was told.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/paths.h"
#include "core/sending/connection_run.h"
#include "core/sending/status_window.h"
#include "core/transmission/update_signature.h"
#include "core/vendordb/registrations.h"
#include "support/fast_pump.h"
#include "support/transfer_fixture.h"
#include "support/vendordb_fixture.h"

namespace vl::test {

inline constexpr int32_t kNorthwind = 7;
inline constexpr int32_t kSouthwind = 8;

struct RecordingDisplay : StatusDisplay {
  void ShowStage(int stage, bool active, StagePicture) override {
    if (active) stages.push_back(stage);
  }
  void ShowFourthLabel(std::string_view) override {}
  void ShowStatusLine(std::string_view text) override { lines.emplace_back(text); }
  void ShowMethod(std::string_view) override {}
  void ShowVendor(std::string_view text) override { vendors.emplace_back(text); }
  void ShowNumber(std::string_view text) override { numbers.emplace_back(text); }
  void ShowProgress(double fraction) override { last_fraction = fraction; }
  bool Saw(std::string_view line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  std::vector<int> stages;
  std::vector<std::string> lines, vendors, numbers;
  double last_fraction = 0;
};

// The timed question answered as the test says, at once.
struct AnsweringQuestion : TimedQuestionView {
  void Open(std::string_view m) override { asked.emplace_back(m); }
  void ShowCountdown(std::string_view) override {}
  std::optional<bool> answer() const override { return yes; }
  void Close() override {}
  bool yes = true;
  std::vector<std::string> asked;
};

class SendingTest : public VendorDbTest {
 protected:
  // More arguments of the service's serve, made once the test's directory is there.
  using ServiceArgs = std::function<std::vector<std::string>(const TempDir&)>;
  // `session_timeout_s`: how long the service waits for the client's next frame.
  explicit SendingTest(int session_timeout_s = 5, const ServiceArgs& service_args = {});
  ~SendingTest() override;

  // modemsim on COM1 with `extra` options (--busy, ...).
  void StartModem(std::vector<std::string> extra = {});
  // A request package of about `size` bytes in Temp, as the transfer file of the request.
  void UseTransferFile(size_t size = 3000);

  int Modem() { return ModemTransmission(request_, status_, services_, state_); }
  int Lan() { return LanTransmission(request_, status_, services_, state_); }
  int Internet() { return InternetTransmission(request_, status_, services_, state_); }

  // The service's confirmation numbers of the requests it has received, oldest first.
  std::vector<std::string> Inbox() const;
  bool InInbox(const std::string& confirmation) const {
    const std::vector<std::string> inbox = Inbox();
    return std::find(inbox.begin(), inbox.end(), confirmation) != inbox.end();
  }
  // A reply from the vendor to `confirmation`, with `status` ("closed", "pending").
  void PostReply(const std::string& confirmation, const std::string& status,
                 const std::string& text = "Please update the driver.\r\n") const;
  // Publishes `files` ("name" and its content, "+name" to append) to `destination` as `version`.
  void Publish(int version, const std::vector<std::pair<std::string, std::string>>& files,
               const std::string& destination = "Update") const;
  // A request of this installation to `vendor` sent through the service and logged as sent at
  // `when`; its confirmation number.
  std::string SendEarlierRequest(int32_t vendor, const Clock& when = SystemClock());
  std::string Text() const;
  int Dbase() const;

  std::string windir() const { return main_dir() + "windir/"; }
  std::string settings_file() const { return windir() + "VENDLINK.INI"; }
  std::string client_ini() const { return main_dir() + "CLIENT.INI"; }
  std::string link() const { return main_dir() + "COM1"; }

  ScopedEnv windir_env_;
  ScopedEnv home_env_;
  Service service_;
  std::unique_ptr<ModemSim> modem_;
  FastPump pump_;
  RecordingDisplay display_;
  StatusWindow status_{display_};
  AnsweringQuestion question_;
  SupportRequest request_;
  RunServices services_;
  std::vector<ReplyRecord> received_;
  RunState state_;
};

}  // namespace vl::test
