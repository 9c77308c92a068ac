// vendlink-service: the vendor service. `serve` takes requests over TCP (what the modem line
// dials into) and the LAN spool; the other commands are the administrator's, on the same state.
// This file reads the words; src/service does the work.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "service/admin/administration.h"
#include "service/admin/commands.h"
#include "service/desk/desk_front.h"
#include "service/desk/user_command.h"
#include "service/links/http_link.h"
#include "service/links/serve.h"
#include "service/links/session_log.h"
#include "service/work/reply_archive.h"
#include "service/work/update_publisher.h"

namespace vl::service {
namespace {

using tools::CommandLine;
using tools::kExitFailed;
using tools::kExitOk;
using tools::ParseWholeNumber;

// --testing-limits NAME=N,...: the figures of ServeOptions, short for tests; not for service.
bool TestingLimits(const std::string& text, ServeOptions& options, desk::DeskOptions& desk) {
  // Each row ties a name to an int in the options, so a new limit needs a row here. The rows point
  // into the caller's `options` and `desk`, which are changed in place.
  const std::pair<const char*, int*> names[] = {
      {"hello-ms", &options.hello_ms},
      {"login-ms", &options.login_ms},
      {"stall-ms", &options.stall_ms},
      {"sessions", &options.max_connections},
      {"unauthenticated", &options.max_unauthenticated},
      {"refusal-log-ms", &options.refusal_log_ms},
      {"http-connections", &options.http_connections},
      {"http-per-address", &options.http_connections_per_address},
      {"http-head-ms", &options.http_head_ms},
      {"http-body-grace-ms", &options.http_body_grace_ms},
      {"http-min-rate", &options.http_min_rate},
      {"http-sessions", &options.http_sessions},
      {"http-unauthenticated", &options.http_unauthenticated},
      {"http-ended-ms", &options.http_ended_ms},
      {"session-timeout-ms", &options.session_timeout_ms},
      {"desk-idle-s", &desk.idle_s},
      {"desk-sign-in-account", &desk.sign_in.per_account},
      {"desk-sign-in-address", &desk.sign_in.per_address},
  };
  // In "hello-ms=50,sessions=3" the comma at 11 ends the first item and `at` becomes 12; with no
  // further comma the second item runs to the end of the text. A comma at the very end is let
  // through, while two together give an empty item, refused for want of '='.
  size_t at = 0;
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(at, comma - at);
    at = comma + 1;
    const size_t eq = item.find('=');
    long long value = 0;
    // The range keeps the number in an int, so the cast below loses nothing, and it refuses 0.
    if (eq == std::string::npos || !ParseWholeNumber(item.substr(eq + 1), 1, 1 << 30, value))
      return false;
    const std::string name = item.substr(0, eq);
    bool known = false;
    for (const auto& [n, field] : names)
      if (name == n) {
        *field = static_cast<int>(value);
        known = true;
      }
    // Items before a bad one have already been stored; Main ends with a wrong use then, so nothing
    // is served with them.
    if (!known) return false;
  }
  return true;
}

int Done(bool ok) {
  return ok ? kExitOk : kExitFailed;
}

// Registers the words of every command, parses them, checks the values of the command given, then
// the owner of the state directory, and only then does the work. A step that fails returns the
// exit status at once, so wrong words are told before the state is opened. prepare-spool leaves
// early, before the owner is asked for.
int Main(int argc, char** argv) {
  // Everything the service writes holds requests, replies or keys.
  ::umask(077);
  CommandLine line("vendlink-service", "COMMAND [--state DIR] [OPTIONS]",
                   "The Vendlink vendor service and its administration.");
  const char* env = std::getenv("VENDLINK_SERVICE_STATE");
  // An empty variable counts as unset. The result is the option's default: --state overwrites it
  // only when given.
  std::string state = env && *env ? env : "/var/lib/vendlink-service";
  line.AddOption(nullptr, "--state", state, "DIR", "the state directory");
  line.SetNotes(
      "The state directory defaults to $VENDLINK_SERVICE_STATE, else /var/lib/vendlink-service.\n"
      "Every command but prepare-spool runs as the user the state directory belongs to.\n");

  ServeRequest serve;
  // A reference into `serve`, so the limits set below reach Serve with the rest of the request.
  ServeOptions& limits = serve.options;
  desk::DeskOptions desk_options;
  std::vector<std::string> lan;
  // Numbers are taken as text first: an empty string means not given and leaves the default in the
  // options alone, and a bad number is told in the words of this tool.
  std::string session_timeout, per_address, testing_limits, max_package;
  bool verbose = false;
  tools::Command* serve_command = line.AddCommand(
      "serve",
      "[--tcp HOST:PORT] [--lan SENDDIR REPLYDIR] [--https HOST:PORT --tls-cert FILE --tls-key "
      "FILE | --http 127.0.0.1:PORT] [--path PATH] [--max-package BYTES] [--session-timeout "
      "SECONDS] [--per-address N] [--insecure-tcp] [--port-file FILE] [--https-port-file FILE] "
      "[--verbose]",
      "take requests until SIGTERM or Ctrl+C");
  line.AddOption(serve_command, "--tcp", serve.tcp, "HOST:PORT",
                 "modem calls over TCP (a modem pool, modemsim)");
  line.AddValues(serve_command, "--lan", lan, 2, "SENDDIR REPLYDIR",
                 "the LAN spool: the clients' SendDir and ReplyDir");
  line.AddOption(serve_command, "--https", serve.https, "HOST:PORT",
                 "the Internet link: HTTPS (TLS 1.2 or newer)");
  line.AddOption(serve_command, "--tls-cert", serve.tls_cert, "FILE",
                 "the certificate and its chain, PEM (read again on SIGHUP)");
  line.AddOption(serve_command, "--tls-key", serve.tls_key, "FILE",
                 "the certificate's private key, PEM (read again on SIGHUP)");
  line.AddOption(serve_command, "--http", serve.http, "127.0.0.1:PORT",
                 "the Internet link in plain HTTP, for a reverse proxy on this machine");
  line.AddOption(serve_command, "--path", serve.path, "PATH",
                 "where the Internet link serves the protocol (https://HOST/vendlink)");
  line.AddOption(serve_command, "--max-package", max_package, "BYTES",
                 "the largest request package over the Internet link (1073741824)");
  line.AddOption(serve_command, "--session-timeout", session_timeout, "SECONDS",
                 "silence after which a logged-in session is given up (120)");
  line.AddOption(serve_command, "--per-address", per_address, "N",
                 "sessions before the login from one address (4)");
  line.AddFlag(serve_command, "--insecure-tcp", limits.insecure_tcp,
               "serve TCP on an address other than loopback, without TLS");
  line.AddOption(serve_command, "--port-file", serve.port_file, "FILE",
                 "write the TCP port bound to FILE");
  line.AddOption(serve_command, "--https-port-file", serve.http_port_file, "FILE",
                 "write the HTTPS (or HTTP) port bound to FILE");
  line.AddFlag(serve_command, "--verbose", verbose, "tell each session's start too");
  line.AddOption(serve_command, "--testing-limits", testing_limits, "NAME=N,...", "");
  line.Hide(serve_command, "--testing-limits");

  bool json = false;
  tools::Command* inbox = line.AddCommand("inbox", "[--json]", "the requests received");
  line.AddFlag(inbox, "--json", json, "as JSON");

  // One vector serves all the commands that take words. Only the command given fills it, and the
  // limits passed to AddWords are what lets the code below index it unchecked: show may use
  // words[0], extract words[1] too.
  std::vector<std::string> words;
  tools::Command* show = line.AddCommand("show", "CONF",
                                         "the request CONF as the vendor reads it: the record, the "
                                         "letter\nand the system summary");
  line.AddWords(show, words, 1, 1);
  tools::Command* extract =
      line.AddCommand("extract", "CONF DIR",
                      "write the request's files (request file, letter, summary,\n"
                      "attachments, requested files, the package) into the new\n"
                      "directory DIR");
  line.AddWords(extract, words, 2, 2);

  ReplyContents reply;
  std::string status;
  tools::Command* reply_command = line.AddCommand(
      "reply",
      "CONF --text FILE [--attach FILE]... [--status open|closed|pending|unread] [--stub FILE]",
      "post a reply for the installation that sent CONF");
  line.AddWords(reply_command, words, 1, 1);
  line.AddOption(reply_command, "--text", reply.text_file, "FILE",
                 "the answer, Reply.Txt in the reply");
  line.AddRepeated(reply_command, "--attach", reply.attachments, "FILE", "a file sent with it");
  // The status is kept as text here and turned into reply.status after Parse, where a wrong word
  // can be told.
  line.AddOption(reply_command, "--status", status, "open|closed|pending|unread",
                 "the request's new status (closed when not given)");
  line.AddOption(reply_command, "--stub", reply.stub_file, "FILE",
                 "a program stub in front of the archive");

  std::string version;
  tools::Command* publish = line.AddCommand("publish-update", "--version N FILE=DESTDIR...",
                                            "offer files as update N (+FILE appends)");
  line.AddWords(publish, words, 1, 1000);
  line.AddOption(publish, "--version", version, "N", "the update's number, above the last one");

  tools::Command* public_key =
      line.AddCommand("public-key", "", "the key the program ships to check updates");

  std::string group;
  tools::Command* prepare_spool = line.AddCommand("prepare-spool", "--group GROUP SENDDIR REPLYDIR",
                                                  "share a LAN spool through GROUP");
  line.AddWords(prepare_spool, words, 2, 2);
  line.AddOption(prepare_spool, "--group", group, "GROUP",
                 "the group of the service's and Vendlink's users");

  desk::UserCommand user;
  tools::Command* user_command =
      line.AddCommand("user", "add NAME --vendor N [--vendor M ...] [--admin] [--password-stdin]",
                      "add a user of the desk (the web pages of --https and --http),\n"
                      "serving the vendors given; the password is asked twice");
  line.AddWords(user_command, words, 2, 2);
  std::vector<std::string> user_vendors;
  // One number each time, kept as text until it is checked after Parse.
  line.AddRepeated(user_command, "--vendor", user_vendors, "N", "a vendor the user serves");
  line.AddFlag(user_command, "--admin", user.admin,
               "the user manages users, publishes updates and reads the audit log");
  line.AddFlag(user_command, "--password-stdin", user.password_stdin,
               "read the password as one line from standard input");

  // When there is a status, the help, the version or the wrong use has already been told. Past
  // this line a command was given, so line.command() is not null.
  if (auto status_code = line.Parse(argc, argv)) return *status_code;
  const tools::Command* command = line.command();

  // Each command's words, checked before anything is opened.
  std::vector<PublishItem> items;
  int version_number = 0;
  if (command == serve_command) {
    long long number = 0;
    if (!session_timeout.empty()) {
      // INT32_MAX / 1000 is 2147483 seconds, and 2147483000 ms still fit an int; one second more
      // would overflow the product.
      if (!ParseWholeNumber(session_timeout, 1, INT32_MAX / 1000, number))
        return line.Usage("--session-timeout needs a number of seconds");
      limits.session_timeout_ms = static_cast<int>(number) * 1000;
    }
    if (!per_address.empty()) {
      // The bound is max_unauthenticated as it stands by default, because --testing-limits is read
      // after this; a changed "unauthenticated" does not move it.
      if (!ParseWholeNumber(per_address, 1, limits.max_unauthenticated, number))
        return line.Usage("--per-address needs a number from 1 to " +
                          std::to_string(limits.max_unauthenticated));
      limits.max_per_address = static_cast<int>(number);
    }
    // Read after the options above, so a "session-timeout-ms" here replaces what --session-timeout
    // set.
    if (!testing_limits.empty() && !TestingLimits(testing_limits, limits, desk_options))
      return line.Usage("--testing-limits takes NAME=N,...");
    if (!max_package.empty()) {
      // The upper bound is the largest uint32_t, which makes the cast exact; the number is read
      // into a long long, since it may exceed an int.
      if (!ParseWholeNumber(max_package, 1, UINT32_MAX, number))
        return line.Usage("--max-package needs a number of bytes from 1 to 4294967295");
      limits.max_package = static_cast<uint32_t>(number);
    }
    if (serve.tcp.empty() && lan.empty() && serve.https.empty() && serve.http.empty())
      return line.Usage("serve needs --tcp HOST:PORT, --lan SEND REPLY, --https or --http");
    if (!serve.https.empty() && !serve.http.empty())
      return line.Usage("serve takes --https or --http, not both");
    if (!serve.https.empty() && (serve.tls_cert.empty() || serve.tls_key.empty()))
      return line.Usage("--https needs --tls-cert FILE and --tls-key FILE");
    // The certificate and key are needed with --https and refused without it, so files given with
    // --http do not go unnoticed.
    if (serve.https.empty() && (!serve.tls_cert.empty() || !serve.tls_key.empty()))
      return line.Usage("--tls-cert and --tls-key go with --https");
    // Runs without --path too, so the default path must pass the same test.
    if (!IsServablePath(serve.path))
      return line.Usage(
          "--path needs a path such as /vendlink: names of letters, digits and "
          "\".-_~\" after single slashes");
    // lan[0] and lan[1] are read below, so the count is settled first.
    if (!lan.empty() && lan.size() != 2) return line.Usage("--lan needs SENDDIR and REPLYDIR");
    if (!lan.empty()) {
      serve.send_dir = lan[0];
      serve.reply_dir = lan[1];
    }
  } else if (command == reply_command) {
    if (reply.text_file.empty()) return line.Usage("reply needs --text FILE");
    if (!status.empty()) {
      reply.status = admin::ReplyStatusOf(status);
      if (!reply.status) return line.Usage("--status is one of open, closed, pending, unread");
    }
  } else if (command == publish) {
    long long number = 0;
    if (version.empty()) return line.Usage("publish-update needs --version N");
    // This settles only that the number fits an int; how it compares with the last update is not
    // asked here.
    if (!ParseWholeNumber(version, INT32_MIN, INT32_MAX, number))
      return line.Usage("--version needs a number");
    version_number = static_cast<int>(number);
    for (const std::string& word : words) {
      PublishItem item;
      std::string error;
      // Every argument is taken apart before any is published, so one bad argument ends the
      // command with nothing offered.
      if (!ParsePublishArgument(word, item, error)) return line.Usage(error);
      items.push_back(item);
    }
  } else if (command == user_command) {
    // "add" is the only action taken, and AddWords has made sure that both words are there.
    if (words[0] != "add") return line.Usage("user takes add NAME");
    if (user_vendors.empty()) return line.Usage("user add needs --vendor N");
    for (const std::string& v : user_vendors) {
      long long number = 0;
      if (!ParseWholeNumber(v, 1, 65535, number))
        return line.Usage("--vendor needs a number from 1 to 65535");
      user.vendors.push_back(static_cast<int>(number));
    }
    user.name = words[1];
  } else if (command == prepare_spool) {
    if (group.empty()) return line.Usage("prepare-spool needs --group GROUP");
    // Returns ahead of the owner check, since this command need not run as the owner of the state
    // directory.
    return Done(admin::PrepareSpool(group, words));
  }

  // The command as its owner would run it: sudo does not pass VENDLINK_SERVICE_STATE on.
  std::vector<std::string> run_as(argv + 1, argv + argc);
  // The directory goes in after the first word: with the variable set to /srv/v, "inbox --json"
  // becomes "inbox --state /srv/v --json". begin() + 1 is within reach because Parse refuses a
  // start without any word.
  if (env && *env && std::find(run_as.begin(), run_as.end(), "--state") == run_as.end())
    run_as.insert(run_as.begin() + 1, {"--state", state});
  // An empty string means no problem. The words were right, so the status is kExitFailed, not
  // kExitUsage.
  if (std::string problem = StateOwnerProblem(state, run_as); !problem.empty())
    return line.Fail(problem);

  if (command == serve_command) {
    serve.options.state_dir = state;
    SetVerboseLog(verbose);
    // The desk is served beside the protocol wherever the Internet link is.
    desk::DeskFront front;
    // `front` is declared outside the if because serve.front points to it and Serve runs after the
    // if has ended. A desk that fails to open ends the command before Serve starts; with TCP or
    // LAN alone serve.front is left as it was.
    if (!serve.https.empty() || !serve.http.empty()) {
      desk_options.state_dir = state;
      std::string error;
      if (!front.Open(desk_options, error)) return line.Fail(error);
      serve.front = &front;
    }
    return Done(Serve(serve));
  }
  // Each command below reports success or failure, which Done turns into status 0 or 1; the wrong
  // uses have been told above.
  if (command == inbox) return Done(admin::Inbox(state, json));
  if (command == show) return Done(admin::Show(state, words[0]));
  if (command == extract) return Done(admin::Extract(state, words[0], words[1]));
  if (command == reply_command) return Done(admin::Reply(state, words[0], reply));
  if (command == publish) return Done(admin::Publish(state, version_number, items));
  if (command == public_key) return Done(admin::PublicKey(state));
  if (command == user_command) return Done(desk::AddUserFromTerminal(state, user));
  // Each command added above returns before this; one added without a branch of its own would end
  // here as a wrong use.
  return line.Usage("no command");
}

}  // namespace
}  // namespace vl::service

int main(int argc, char** argv) {
  return vl::service::Main(argc, argv);
}
