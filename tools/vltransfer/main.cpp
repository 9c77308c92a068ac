// vltransfer: the transfer client's calls from the command line, over the program's own settings
// files (CLIENT.INI in the module directory, VENDLINK.INI in the Windows directory), for support
// staff and scripts. One command per run: log in, do it, log out.
#include <signal.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_line.h"
#include "core/app/run_settings.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/sending/connection_run.h"
#include "core/settings/client_settings.h"
#include "core/settings/profile.h"
#include "core/transmission/client_session.h"
#include "core/transmission/service_url.h"
#include "core/transmission/transfer_client.h"
#include "core/transmission/update_signature.h"

namespace {

// Carries out one command with the vendor service, over the LAN spool, HTTPS or a modem. The way
// through main is straight: read the command line, fill the TransferOptions, check the command's
// own words, log in, do the work, log out. The checks stand before the login so that a mistyped
// command never dials. After a login that worked nothing returns early; failures go into rc, so
// that HcLogout is reached. The flag g_cancel is the state shared with the signal handler, read by
// the client's cancel callback and by the progress callback.
std::atomic<bool> g_cancel{false};

// Does no more than set the flag, because a signal can arrive in the middle of any call and
// printing or logging out from here is not allowed. The callbacks notice the flag later.
void OnSignal(int) {
  g_cancel = true;
}

// The number to call as the connection runs build it: External, CallWait, IntlPrefix, Dial.
std::string DialString(const vl::ClientSettings& s) {
  // Each prefix goes in front of what is there, so the list runs from the innermost to the
  // outermost. With Dial 5551234, IntlPrefix 1, an empty CallWait and External 9 the text grows
  // from "5551234" to "1,5551234" to "9,1,5551234"; the empty one leaves no stray comma.
  std::string out = s.dial;
  for (const std::string* prefix : {&s.intl_prefix, &s.call_wait, &s.external})
    if (!prefix->empty()) out = *prefix + "," + out;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  vl::tools::CommandLine line("vltransfer",
                              "[--lan | --internet URL [--ca FILE] | --port N] [--dial NUMBER] "
                              "[--timeout SECONDS] [--service-key FILE] [--verbose] COMMAND",
                              "The transfer client's calls from the command line: log in, do one "
                              "thing, log out.");
  bool lan = false, verbose = false, forget_service_key = false;
  // The numbers are taken as text first, so that an option not given stays empty and a bad value
  // gets a message of its own below.
  std::string port_text, timeout_text, vendor_text, dial, key_file, type, internet, ca_file;
  line.AddFlag(nullptr, "--lan", lan, "over the LAN spool (SendDir, ReplyDir of VENDLINK.INI)");
  line.AddOption(nullptr, "--internet", internet, "URL",
                 "over HTTPS to the service at URL (https://HOST[:PORT]/PATH)");
  line.AddOption(
      nullptr, "--ca", ca_file, "FILE",
      "the authorities to trust for --internet (else VENDLINK.INI's CAFile, else the system's)");
  line.AddOption(nullptr, "--port", port_text, "N", "by modem on COMn (1 to 9; else CLIENT.INI's)");
  line.AddOption(nullptr, "--dial", dial, "NUMBER", "the number to dial (else CLIENT.INI's)");
  line.AddOption(nullptr, "--timeout", timeout_text, "SECONDS", "the wait for each answer");
  line.AddOption(nullptr, "--service-key", key_file, "FILE",
                 "the service's public key to trust (else the one shipped or pinned)");
  line.AddFlag(nullptr, "-v,--verbose", verbose, "the stages and the progress on standard error");
  line.AddOption(nullptr, "--type", type, "P|H|I|F|R|B", "the request type of the package (send)");
  line.AddOption(nullptr, "--vendor", vendor_text, "N",
                 "the vendor's number (send, check c, get c)");
  line.AddFlag(nullptr, "--forget-service-key", forget_service_key,
               "trust the service that answers instead of the key pinned (enrol)");
  // Shared by all commands, as only one is chosen in a run. The counts given to AddWords are what
  // later lets words[1] and words[2] be read without a check.
  std::vector<std::string> words;
  vl::tools::Command* login = line.AddCommand("login", "", "log in and out");
  line.AddWords(login, words, 0, 0);
  vl::tools::Command* enrol =
      line.AddCommand("enrol", "[--forget-service-key]",
                      "enrol again with a service that no longer knows this installation");
  line.AddWords(enrol, words, 0, 0);
  vl::tools::Command* send =
      line.AddCommand("send", "FILE --type P|H|I|F|R|B --vendor N", "send a request package");
  line.AddWords(send, words, 1, 1);
  vl::tools::Command* check =
      line.AddCommand("check", "c CONFIRMATION --vendor N | u NAME",
                      "the size of a waiting reply (0: none), or of an update file");
  line.AddWords(check, words, 2, 2);
  vl::tools::Command* get =
      line.AddCommand("get", "c CONFIRMATION --vendor N | u NAME",
                      "fetch a reply into the Temp directory, or an update file into Update");
  line.AddWords(get, words, 2, 2);
  line.SetNotes(
      "The modem settings come from CLIENT.INI, the send and reply directories (--lan) and the\n"
      "program directories from VENDLINK.INI. --internet takes https:// addresses, and http://\n"
      "only to this machine (127.0.0.1, [::1], localhost); proxies come from https_proxy,\n"
      "HTTPS_PROXY and no_proxy as curl takes them.\n");
  if (auto status = line.Parse(argc, argv)) return *status;
  const vl::tools::Command* chosen = line.command();
  // The chain ends in "get" without a test, so a command added above but not here would run as
  // get.
  const std::string command = chosen == login   ? "login"
                              : chosen == enrol ? "enrol"
                              : chosen == send  ? "send"
                              : chosen == check ? "check"
                                                : "get";
  auto usage = [&line](const std::string& problem) { return line.Usage(problem); };
  long long value = 0;
  int port = 0, timeout = 0;
  // Means that no vendor was given, since 0 is a number --vendor accepts. Port and timeout can use
  // 0 for this, because their ranges begin at 1.
  long vendor = -1;
  if (!port_text.empty()) {
    if (!vl::tools::ParseWholeNumber(port_text, 1, 9, value)) return usage("--port takes 1 to 9");
    port = static_cast<int>(value);
  }
  if (!timeout_text.empty()) {
    // The upper bound keeps the later product in milliseconds within an int: 2147483 seconds give
    // 2147483000, just below the limit of 2147483647.
    if (!vl::tools::ParseWholeNumber(timeout_text, 1, INT32_MAX / 1000, value))
      return usage("--timeout takes a number of seconds");
    timeout = static_cast<int>(value);
  }
  if (!vendor_text.empty()) {
    if (!vl::tools::ParseWholeNumber(vendor_text, 0, 65535, value))
      return usage("--vendor takes a number from 0 to 65535");
    vendor = static_cast<long>(value);
  }
  // The words after the command, as they were numbered with it.
  words.insert(words.begin(), command);
  if (static_cast<int>(lan) + static_cast<int>(port != 0) + static_cast<int>(!internet.empty()) > 1)
    return usage("--lan, --internet and --port exclude each other");
  if (!ca_file.empty() && internet.empty()) return usage("--ca belongs to --internet");
  if (!internet.empty()) {
    std::string problem;
    // The URL is parsed here only to refuse a bad one early with its reason; the client gets the
    // text itself.
    if (!vl::ParseServiceUrl(internet, problem))
      return usage("--internet " + internet + ": " + problem);
  }
  // With none of the three options the link is the modem, and the port stays 0.
  const vl::TransferLink link = lan                 ? vl::TransferLink::kLan
                                : !internet.empty() ? vl::TransferLink::kInternet
                                                    : vl::TransferLink::kModem;

  if (forget_service_key && command != "enrol")
    return usage("--forget-service-key belongs to enrol");

  vl::TransferOptions options;
  // Without --timeout the value that TransferOptions starts with stays.
  if (timeout) options.response_timeout_ms = timeout * 1000;
  options.port = port;
  options.cancelled = [] { return g_cancel.load(); };
  // Notes go to standard error, so that standard output holds only the result, which a script can
  // read.
  options.note = [](const std::string& text) {
    std::fprintf(stderr, "vltransfer: %s\n", text.c_str());
  };
  // Enrolling again is the user's explicit choice; so is trusting a service key other than the
  // one pinned at the first login.
  options.enrol_again = command == "enrol";
  options.forget_service_key = forget_service_key;
  options.internet_url = internet;
  options.ca_file = ca_file;
  if (!key_file.empty()) {
    const vl::Result<std::string> text = vl::ReadWholeFile(key_file);
    vl::Key32 key{};
    // A file that cannot be read and one without a key end in the same message. The test of text
    // has to come first, as *text needs a value.
    if (!text || !vl::ParsePublicKeyText(*text, key))
      return usage(key_file + " holds no public key");
    options.service_key = key;
  } else {
    // As the program does: a key it ships always wins over the one pinned at the first login.
    options.service_key =
        vl::ReadServiceKey(vl::JoinPath(vl::SharedDataDirectory(), vl::kServiceKeyName));
  }
  // Zeroed, so SA_RESTART is off: a signal then breaks off a blocking system call with EINTR
  // instead of having it resumed, and the flag can be looked at.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  vl::TransferClient client(options);
  client.HcSetProgramIni(vl::ClientIniPath());
  client.HcSetCallerIni(vl::SettingsFilePath());
  // A number from --dial is used as it stands, without the prefixes that DialString adds to the
  // one from the settings.
  if (link == vl::TransferLink::kModem && dial.empty())
    dial = DialString(vl::LoadClientSettings(vl::ClientIniPath(), 9));
  if (link == vl::TransferLink::kModem && dial.empty())
    return usage("no number to dial: give --dial or set Dial");

  // Answers 0 once a signal has come and 1 otherwise. The cancel test stands before the one for
  // verbose, so that a quiet run can be stopped too.
  auto progress = [verbose](void*, int code, const std::string& text) {
    static int blocks = 0;
    if (g_cancel) return 0;
    if (!verbose) return 1;
    if (code == vl::kProgressBlockSent || code == vl::kProgressBlockReceived) {
      // One line for every 64 blocks. Dividing by 8 counts a block as 128 bytes: block 64 reports
      // 8 KB, block 128 reports 16 KB. The counter is static and runs on through the whole
      // process, which is enough for one transfer in a run.
      if (++blocks % 64 == 0)
        std::fprintf(stderr, "vltransfer: %s %d KB of %s\n",
                     code == vl::kProgressBlockSent ? "sent" : "received", blocks / 8,
                     text.c_str());
    } else {
      // Indexed by the progress code itself; the empty entries only keep the others in their
      // places. A new stage needs an entry here and a higher bound in the test below, which keeps
      // other codes from reading past the table.
      static const char* const kStages[] = {
          "", "setting up the link", "connecting",      "logging in",
          "", "logging out",         "closing the link"};
      if (code >= 1 && code <= 6) std::fprintf(stderr, "vltransfer: %s\n", kStages[code]);
    }
    return 1;
  };
  // Prints the client's last failure and gives back the exit code. It is called right after the
  // call that failed, before the logout, so that the text still belongs to it.
  auto fail = [&client, &line]() { return line.Fail(client.last_failure()); };

  // Check the command before dialling.
  char kind = 0;
  if (command == "send") {
    // The length is tested first, so type[0] is read only when there is exactly one character.
    if (type.size() != 1 || std::string_view("PHIFRB").find(type[0]) == std::string_view::npos)
      return usage("send needs --type P, H, I, F, R or B");
    if (vendor < 0) return usage("send needs --vendor N");
  } else if (command == "check" || command == "get") {
    if (words[1] != "c" && words[1] != "u" && words[1] != "C" && words[1] != "U")
      return usage(command + " takes c CONFIRMATION or u NAME");
    // From here on kind is 'C' or 'U' for check and get, whichever case was typed, and the later
    // tests compare capitals only.
    kind = static_cast<char>(std::toupper(static_cast<unsigned char>(words[1][0])));
    if (kind == 'C' && vendor < 0) return usage(command + " c needs --vendor N");
  }

  // The program's start settles [Directories]; before its first run, or when VENDLINK.INI was
  // written by hand, the same settling happens here.
  if (const std::string unsettled = vl::SettleDirectoriesForTool(vl::RunPaths::ForThisMachine());
      !unsettled.empty()) {
    return line.Fail(unsettled);
  }
  uint32_t handle = 0;
  // Without a login there is no session to close, so this failure may return directly.
  if (!client.HcInitiateLogin(nullptr, link, dial, progress, &handle)) {
    fail();
    // The hint is only for an enrol that met an unknown key and did not already use the option.
    // The cause is recognised by comparing the failure's text with the constant, so it is lost if
    // the client words that failure differently.
    if (command == "enrol" && !forget_service_key &&
        client.last_failure() == vl::kTextServiceUnproven)
      std::fprintf(stderr,
                   "vltransfer: the service's key is not the one this installation knows; "
                   "if the vendor says it has a new key, enrol with --forget-service-key\n");
    return 1;
  }
  int rc = 0;
  // Nothing is left to do for enrol at this point: enrol_again made it part of the login, and the
  // client tells whether it took place. A plain login prints nothing and goes on to the logout.
  if (command == "enrol")
    std::printf("%s\n", client.last_login_enrolled()
                            ? "Enrolled with the vendor service."
                            : "The vendor service knows this installation; nothing to enrol.");
  if (command == "send") {
    std::array<char, vl::kConfirmationBufferSize> confirmation{};
    // The cast loses nothing: the parser limited the number to 65535, and send without a vendor
    // was refused before the login.
    if (client.HcSendFile(handle, type[0], words[1], static_cast<uint16_t>(vendor), confirmation))
      std::printf("%s\n", confirmation.data());
    else
      rc = fail();
  } else if (command == "check" || command == "get") {
    // For an update file the number is 1, even if --vendor was given.
    const uint16_t number = kind == 'C' ? static_cast<uint16_t>(vendor) : 1;
    uint32_t size = 0;
    // Get asks for the size too, so that it does not fetch what is not there. A size of 0 is a
    // proper answer for check, which prints it and ends with 0, but a failure for get, which ends
    // with 1.
    if (!client.HcCheckFileExist(handle, kind, words[2], number, &size)) {
      rc = fail();
    } else if (command == "check") {
      std::printf("%u\n", size);
    } else if (size == 0) {
      std::fprintf(stderr, "vltransfer: nothing is waiting under %s\n", words[2].c_str());
      rc = 1;
    } else if (client.HcGetFile(handle, kind, words[2], number)) {
      // HcGetFile gives back no path, so it is put together from the settings: Temp for a reply,
      // Update for an update file. It is right only as long as the client saves to these same
      // directories.
      std::string dir = vl::GetProfileText("Directories", kind == 'C' ? "Temp" : "Update", "",
                                           vl::SettingsFilePath());
      std::printf("%s\n", vl::JoinPath(dir, words[2]).c_str());
    } else {
      rc = fail();
    }
  }
  // Also reached when the command failed. The exit code is settled by then, and the logout does
  // not change it.
  client.HcLogout(&handle);
  return rc;
}
