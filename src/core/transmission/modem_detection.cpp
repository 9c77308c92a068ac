/*
 * Searches for a modem by sending "AT" on one serial port after another, at up to three speeds
 * each, until one answers OK. DetectModem skips the search when a port is already set; otherwise
 * it runs ProbeModems and turns the result into stored settings or a message. ProbeModems does its
 * waiting through PumpWait and CollectReply, which hand control to the Pump in short slices.
 * CheckPortFree stands apart and tests a single given port.
 */
#include "core/transmission/modem_detection.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cctype>

#include "core/transmission/serial_port.h"
#include "core/transmission/wait_hooks.h"

namespace vl {
namespace {

constexpr std::array<int, 3> kPassRates = {38400, 9600, 1200};
// Runs parallel to kPassRates: the pass index picks from both, so the two must keep the same
// order.
constexpr std::array<uint16_t, 3> kPassCodes = {kCode38400, kCode9600, kCode1200};
constexpr size_t kReplyLimit = 256;

// Waits `ms` by the pump's clock, handling events meanwhile.
void PumpWait(Pump& pump, int ms) {
  const int64_t end = pump.NowMs() + ms;
  for (int64_t now = pump.NowMs(); now < end; now = pump.NowMs())
    pump.Wait(static_cast<int>(std::min<int64_t>(kWaitSliceMs, end - now)));
}

std::string Upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Collects the modem's answer for up to `ms` (pump clock), at most 256 bytes; the wait ends once
// the answer holds a final word.
std::string CollectReply(int fd, Pump& pump, int ms) {
  std::string reply;
  const int64_t end = pump.NowMs() + ms;
  for (;;) {
    std::array<char, kReplyLimit> buffer{};
    // Only the room left is asked for, so the reply cannot outgrow kReplyLimit; a full reply
    // leaves the loop before a read of zero bytes could happen.
    ssize_t n = ::read(fd, buffer.data(), kReplyLimit - reply.size());
    if (n > 0) reply.append(buffer.data(), static_cast<size_t>(n));
    const std::string upper = Upper(reply);
    if (reply.size() >= kReplyLimit || upper.find("OK") != std::string::npos ||
        upper.find("ERROR") != std::string::npos)
      break;
    // The clock is checked after the read, so what arrived during the last wait is still
    // collected.
    int64_t now = pump.NowMs();
    if (now >= end) break;
    pump.Wait(static_cast<int>(std::min<int64_t>(kWaitSliceMs, end - now)));
  }
  return reply;
}

}  // namespace

std::string LookingOnPortText(int port, int pass_number) {
  std::string text(kTextLookingOnPort);
  text.replace(text.find("%d"), 2, std::to_string(port));
  // The first "%d" is already replaced, so this search finds the second: port 2 and pass 1 give
  // "COM2, pass #1".
  text.replace(text.find("%d"), 2, std::to_string(pass_number));
  return text;
}

ProbeResult ProbeModems(DetectionStatus& status, Pump& pump, const DetectionOptions& options) {
  ProbeResult result;
  status.BusyCursor(true);
  const int highest = HighestComPort();
  for (int number = 1; number <= highest && result.port < 0; ++number) {
    SerialPort port(options.lock_directory);
    std::string why;
    if (port.Open(ComPortDevice(number), why) != PortOpen::kOpened) continue;
    for (int pass = 0; pass < 3; ++pass) {
      if (!status.ShowPass(number, pass + 1)) {
        port.Close();
        status.BusyCursor(false);
        result.cancelled = true;
        return result;
      }
      PumpWait(pump, 500);
      bool configured = port.Configure(kPassRates[static_cast<size_t>(pass)]);
      PumpWait(pump, 500);
      // A rate the port refuses costs only this pass; the next rate is still tried.
      if (!configured) continue;
      port.SetDtr(true);
      port.Flush(TCIOFLUSH);
      PumpWait(pump, 500);
      ssize_t written = ::write(port.fd(), "AT\r", 3);
      std::string reply = CollectReply(port.fd(), pump, 2000);
      const bool ok = written > 0 && !reply.empty() && Upper(reply).find("OK") != std::string::npos;
      // Done before ok is acted on, so the port is flushed and DTR lowered after a hit as well as
      // a miss.
      port.Flush(TCIOFLUSH);
      port.SetDtr(false);
      if (ok) {
        result.port = number;
        result.speed_code = kPassCodes[static_cast<size_t>(pass)];
        // Ends the passes only; the port is closed below, and the outer loop then stops because
        // result.port is no longer negative.
        break;
      }
    }
    port.Close();
  }
  status.BusyCursor(false);
  return result;
}

bool DetectModem(ClientSettings& settings, const std::string& client_ini, DetectionStatus& status,
                 Prompter& prompter, Pump& pump, const DetectionOptions& options) {
  if (settings.port != 0) return true;
  status.ShowLooking();
  ProbeResult found = ProbeModems(status, pump, options);
  if (found.cancelled) return false;
  if (found.port < 0) {
    prompter.Info(kTextNoPortFound);
    return false;
  }
  settings.port = found.port;
  settings.baud = found.speed_code;
  if (!SaveClientSettings(settings, client_ini)) {
    // The settings hold the modem for this run; the next run looks again.
  }
  return true;
}

bool CheckPortFree(int port_number, const DetectionOptions& options) {
  SerialPort port(options.lock_directory);
  std::string why;
  if (port.Open(ComPortDevice(port_number), why) != PortOpen::kOpened) return false;
  port.Flush(TCOFLUSH);
  port.Flush(TCIFLUSH);
  port.SetDtr(false);
  port.SetRts(false);
  port.Close();
  return true;
}

}  // namespace vl
