// vendlink-service: the vendor service. `serve` takes requests over TCP (what the modem line
// dials into) and the LAN spool; the other commands are the administrator's, on the same state.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "administration.h"
#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/platform/paths.h"
#include "core/request/request_text.h"
#include "core/transmission/package_check.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/update_signature.h"
#include "reply_archive.h"
#include "request_view.h"
#include "servers.h"
#include "service_state.h"
#include "update_publisher.h"

namespace vl::service {
namespace {

constexpr int kOk = 0, kFailed = 1, kUsage = 2;
std::atomic<bool> g_stop{false};

void OnSignal(int) {
  g_stop = true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "vendlink-service: %s\n", message.c_str());
  return kFailed;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "vendlink-service: %s (vendlink-service --help)\n", message.c_str());
  return kUsage;
}

void Help() {
  std::printf(
      "usage: vendlink-service COMMAND [--state DIR] [OPTIONS]\n"
      "The Vendlink vendor service and its administration.\n\n"
      "  serve [--tcp HOST:PORT] [--lan SENDDIR REPLYDIR] [--session-timeout SECONDS]\n"
      "        [--per-address N] [--insecure-tcp] [--port-file FILE] [--verbose]\n"
      "                                    take requests until SIGTERM or Ctrl+C;\n"
      "                                    --per-address: sessions before the login from one\n"
      "                                    address (4); --insecure-tcp: serve TCP on an address\n"
      "                                    other than loopback, without TLS; --verbose tells\n"
      "                                    each session's start too\n"
      "  inbox [--json]                    the requests received\n"
      "  show CONF                         the request CONF as the vendor reads it: the\n"
      "                                    record, the letter and the system summary\n"
      "  extract CONF DIR                  write the request's files (request file, letter,\n"
      "                                    summary, attachments, requested files, the package)\n"
      "                                    into the new directory DIR\n"
      "  reply CONF --text FILE [--attach FILE]... [--status open|closed|pending|unread]\n"
      "        [--stub FILE]               post a reply for the installation that sent CONF\n"
      "  publish-update --version N FILE=DESTDIR...   offer files as update N (+FILE appends)\n"
      "  public-key                        the key the program ships to check updates\n"
      "  prepare-spool --group GROUP SENDDIR REPLYDIR   share a LAN spool through GROUP\n"
      "  --help                            this text\n"
      "  --version                         the version\n\n"
      "The state directory defaults to $VENDLINK_SERVICE_STATE, else "
      "/var/lib/vendlink-service.\nEvery command but prepare-spool runs as the user the state "
      "directory belongs to.\nExit status: 0 success, 1 failure, 2 wrong usage.\n");
}

struct Args {
  std::string command;
  std::string state;
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;
  bool Has(const std::string& name) const {
    for (const auto& [k, v] : options)
      if (k == name) return true;
    return false;
  }
  std::string Get(const std::string& name) const {
    for (const auto& [k, v] : options)
      if (k == name) return v;
    return {};
  }
  std::vector<std::string> All(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : options)
      if (k == name) out.push_back(v);
    return out;
  }
};

bool OpenState(const Args& args, ServiceState& state, std::string& error) {
  return state.Open(args.state, error);
}

std::string TimeText(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A whole number from 1 to `most`, or 0.
int Count(const std::string& text, int most) {
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  return text.empty() || *end != '\0' || n < 1 || n > most ? 0 : static_cast<int>(n);
}

// --testing-limits NAME=N,...: the figures of ServeOptions, short for tests; not for service.
bool TestingLimits(const std::string& text, ServeOptions& options) {
  const std::pair<const char*, int*> names[] = {
      {"hello-ms", &options.hello_ms},
      {"login-ms", &options.login_ms},
      {"stall-ms", &options.stall_ms},
      {"sessions", &options.max_connections},
      {"unauthenticated", &options.max_unauthenticated},
      {"refusal-log-ms", &options.refusal_log_ms},
  };
  size_t at = 0;
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(at, comma - at);
    at = comma + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = item.substr(0, eq);
    const int value = Count(item.substr(eq + 1), 1 << 30);
    bool known = false;
    for (const auto& [n, field] : names)
      if (name == n && value > 0) {
        *field = value;
        known = true;
      }
    if (!known) return false;
  }
  return true;
}

int Serve(const Args& args) {
  ServeOptions options;
  options.state_dir = args.state;
  SetVerboseLog(args.Has("--verbose"));
  if (args.Has("--session-timeout")) {
    int s = std::atoi(args.Get("--session-timeout").c_str());
    if (s < 1) return Usage("--session-timeout needs a number of seconds");
    options.session_timeout_ms = s * 1000;
  }
  if (args.Has("--per-address")) {
    options.max_per_address = Count(args.Get("--per-address"), options.max_unauthenticated);
    if (options.max_per_address == 0)
      return Usage("--per-address needs a number from 1 to " +
                   std::to_string(options.max_unauthenticated));
  }
  options.insecure_tcp = args.Has("--insecure-tcp");
  if (args.Has("--testing-limits") && !TestingLimits(args.Get("--testing-limits"), options))
    return Usage("--testing-limits takes NAME=N,...");
  const std::string tcp = args.Get("--tcp");
  const std::vector<std::string> lan = args.All("--lan");
  if (tcp.empty() && lan.empty()) return Usage("serve needs --tcp HOST:PORT or --lan SEND REPLY");
  if (!lan.empty() && lan.size() != 2) return Usage("--lan needs SENDDIR and REPLYDIR");
  ServiceState state;
  std::string error;
  if (!OpenState(args, state, error)) return Fail(error);
  SigningKey key;
  if (!LoadOrCreateSigningKey(state.directory(), key, error)) return Fail(error);
  state.RemoveIncoming();
  const std::string pub = state.directory() + "service-key.pub";
  const std::string pub_text = PublicKeyText(key.public_key);
  if (!WritePrivateFile(pub, {reinterpret_cast<const uint8_t*>(pub_text.data()), pub_text.size()},
                        error))
    return Fail("cannot write " + pub + ": " + error);

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::atomic<bool> failed{false};
  std::vector<std::thread> servers;
  const std::string port_file = args.Get("--port-file");
  if (!tcp.empty()) {
    servers.emplace_back([&] {
      auto bound = [&](int port) {
        LogLine("listening on " + tcp + " (port " + std::to_string(port) + ")");
        if (!port_file.empty()) {
          std::string text = std::to_string(port) + "\n";
          std::string e;
          if (!WriteFileAtomically(port_file, text, &e)) LogLine("cannot write " + port_file);
        }
      };
      if (!ServeTcp(tcp, options, key, g_stop, bound)) {
        failed = true;
        g_stop = true;
      }
    });
  }
  if (!lan.empty()) {
    servers.emplace_back([&] {
      LogLine("serving the spool " + lan[0] + " -> " + lan[1]);
      if (!ServeSpool(lan[0], lan[1], options, key, g_stop)) {
        failed = true;
        g_stop = true;
      }
    });
  }
  for (auto& t : servers)
    t.join();
  LogLine(failed ? "stopped after an error" : "stopped");
  return failed ? kFailed : kOk;
}

int Inbox(const Args& args) {
  ServiceState state;
  std::string error;
  if (!OpenState(args, state, error)) return Fail(error);
  const auto rows = state.ListRequests();
  if (args.Has("--json")) {
    std::printf("[");
    for (size_t i = 0; i < rows.size(); ++i) {
      const RequestRow& r = rows[i];
      std::printf(
          "%s\n  {\"confirmation\": %s, \"received\": %s, \"type\": \"%c\", "
          "\"vendor\": %d, \"installation\": %s, \"file\": %s, \"size\": %lld, "
          "\"replies\": %d, \"waiting\": %d}",
          i ? "," : "", JsonText(r.confirmation).c_str(), JsonText(TimeText(r.received)).c_str(),
          r.letter, r.vendor, JsonText(r.installation).c_str(),
          JsonText(Cp1252ToUtf8(r.file_name)).c_str(), static_cast<long long>(r.size), r.replies,
          r.waiting);
    }
    std::printf("%s]\n", rows.empty() ? "" : "\n");
    return kOk;
  }
  if (rows.empty()) {
    std::printf("No requests.\n");
    return kOk;
  }
  std::printf("%-13s %-16s %-4s %-6s %-8s %8s  %s\n", "CONFIRMATION", "RECEIVED", "TYPE", "VENDOR",
              "FROM", "BYTES", "REPLIES");
  for (const RequestRow& r : rows)
    std::printf("%-13s %-16s %-4c %-6d %-8s %8lld  %d (%d waiting)\n", r.confirmation.c_str(),
                TimeText(r.received).c_str(), r.letter, r.vendor,
                r.installation.substr(0, 8).c_str(), static_cast<long long>(r.size), r.replies,
                r.waiting);
  return kOk;
}

// A private scratch file in the state directory, for the request file on its way out of a
// package; empty when none can be made.
std::string ScratchPath(const ServiceState& state) {
  std::string scratch = state.directory() + ".show-XXXXXX";
  int fd = ::mkstemp(scratch.data());
  if (fd < 0) return {};
  ::close(fd);
  return scratch;
}

// The state, the request that the first argument names and a scratch file to read its package
// with. kOk, or the exit status after a message.
int OpenRequest(const Args& args, ServiceState& state, RequestRow& row, std::string& scratch) {
  const std::string& conf = args.positional[0];
  if (!IsConfirmationNumber(conf)) return Fail("\"" + conf + "\" is not a confirmation number");
  std::string error;
  if (!OpenState(args, state, error)) return Fail(error);
  auto found = state.FindRequest(conf);
  if (!found) return Fail("no request " + conf);
  row = *found;
  scratch = ScratchPath(state);
  if (scratch.empty()) return Fail("cannot make a file in " + state.directory());
  return kOk;
}

int Show(const Args& args) {
  ServiceState state;
  RequestRow row;
  std::string scratch, error;
  if (int failed = OpenRequest(args, state, row, scratch)) return failed;
  const std::string& conf = row.confirmation;
  RequestView view;
  if (!ReadRequestView(state.PackagePath(conf), row.file_name, scratch, view, error))
    return Fail(conf + ": " + error);
  std::printf(
      "Confirmation: %s\nReceived: %s\nFrom installation: %s\nPackage: %s (%lld bytes)\n"
      "Replies: %d (%d waiting)\n\n",
      conf.c_str(), TimeText(row.received).c_str(), row.installation.c_str(),
      state.PackagePath(conf).c_str(), static_cast<long long>(row.size), row.replies, row.waiting);
  const std::string letter = PrintableLetter(view.letter);
  std::printf("%s\n%s\n%s\n%s", view.request_text.c_str(),
              view.letter.appended ? "Letter (as the package carries it):"
                                   : "Letter (made from the request file):",
              letter.c_str(), letter.ends_with('\n') ? "" : "\n");
  std::printf("\n%s", SummaryText(view).c_str());
  return kOk;
}

int Extract(const Args& args) {
  ServiceState state;
  RequestRow row;
  std::string scratch, error;
  if (int failed = OpenRequest(args, state, row, scratch)) return failed;
  const std::string& conf = row.confirmation;
  const std::string& directory = args.positional[1];
  ExtractReport report;
  if (!ExtractRequest(state.PackagePath(conf), row.file_name, conf, directory, scratch, report,
                      error))
    return Fail(error);
  for (const std::string& name : report.written)
    std::printf("%s\n", JoinPath(directory, PrintableUtf8(name)).c_str());
  for (const std::string& problem : report.problems)
    std::fprintf(stderr, "vendlink-service: %s\n", PrintableUtf8(problem).c_str());
  return report.problems.empty() ? kOk : kFailed;
}

bool StatusOf(const std::string& text, uint16_t& status) {
  static const char* const kNames[] = {"open", "closed", "pending", "unread"};
  for (uint16_t i = 0; i < 4; ++i)
    if (text == kNames[i]) {
      status = i;
      return true;
    }
  return false;
}

int Reply(const Args& args) {
  const std::string& conf = args.positional[0];
  if (!IsConfirmationNumber(conf)) return Fail("\"" + conf + "\" is not a confirmation number");
  if (!args.Has("--text")) return Usage("reply needs --text FILE");
  ReplyContents contents;
  contents.text_file = args.Get("--text");
  contents.attachments = args.All("--attach");
  contents.stub_file = args.Get("--stub");
  if (args.Has("--status")) {
    uint16_t status = 0;
    if (!StatusOf(args.Get("--status"), status))
      return Usage("--status is one of open, closed, pending, unread");
    contents.status = status;
  }
  ServiceState state;
  std::string error;
  if (!OpenState(args, state, error)) return Fail(error);
  if (!state.FindRequest(conf)) return Fail("no request " + conf);
  if (!ReadPartHeader(state.PackagePath(conf), contents.header)) {
    PartRequest none;
    contents.header = MakePartHeader(none, conf);
  }
  std::vector<uint8_t> reply;
  if (!BuildReplyFile(contents, reply, error)) return Fail(error);
  // A reply goes out in pieces, but the protocol's size fields stop at 4 GiB.
  if (reply.size() > kMaxFileSize)
    return Fail("the reply is " + std::to_string(reply.size()) +
                " bytes; the vendor service delivers replies of at most " +
                std::to_string(kMaxFileSize) + " bytes (4 GiB - 1)");
  std::vector<uint8_t> random(8);
  RandomBytes(random);
  const std::string staged = state.directory() + "replies/.new-" + ToHex(random);
  if (!WritePrivateFile(staged, reply, error)) return Fail("cannot write the reply: " + error);
  int64_t id = 0;
  if (!state.AddReply(conf, staged, contents.status ? *contents.status : 1, id, error)) {
    ::unlink(staged.c_str());
    return Fail(error);
  }
  std::printf("Reply %lld for %s: %zu bytes, waiting for its installation.\n",
              static_cast<long long>(id), conf.c_str(), reply.size());
  return kOk;
}

int Publish(const Args& args) {
  if (!args.Has("--version")) return Usage("publish-update needs --version N");
  char* end = nullptr;
  const std::string v = args.Get("--version");
  long version = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0') return Usage("--version needs a number");
  std::vector<PublishItem> items;
  for (const std::string& a : args.positional) {
    PublishItem item;
    std::string error;
    if (!ParsePublishArgument(a, item, error)) return Usage(error);
    items.push_back(item);
  }
  ServiceState state;
  std::string error;
  if (!OpenState(args, state, error)) return Fail(error);
  SigningKey key;
  if (!LoadOrCreateSigningKey(state.directory(), key, error)) return Fail(error);
  if (!PublishUpdate(state, key, static_cast<int>(version), items, error)) return Fail(error);
  std::printf("Version %ld published: %zu file(s); UPDATES.VER signed.\n", version, items.size());
  return kOk;
}

int PrepareSpool(const Args& args) {
  if (!args.Has("--group")) return Usage("prepare-spool needs --group GROUP");
  const std::string group_name = args.Get("--group");
  gid_t group = 0;
  if (!FindGroup(group_name, group)) return Fail("there is no group " + group_name);
  for (const std::string& dir : args.positional) {
    std::string error;
    if (!PrepareSpoolDirectory(dir, group, error)) return Fail(error);
    std::printf("%s: group %s, mode 2770; its message files are 0660 and belong to %s.\n",
                dir.c_str(), group_name.c_str(), group_name.c_str());
  }
  std::printf(
      "Add the service's user and each user of Vendlink to %s (usermod -a -G %s USER; it counts "
      "from their next login) and nobody else.\n",
      group_name.c_str(), group_name.c_str());
  return kOk;
}

int PublicKey(const Args& args) {
  ServiceState state;
  std::string error;
  if (!OpenState(args, state, error)) return Fail(error);
  SigningKey key;
  if (!LoadOrCreateSigningKey(state.directory(), key, error)) return Fail(error);
  std::fputs(PublicKeyText(key.public_key).c_str(), stdout);
  return kOk;
}

enum class Works { kOnState, kElsewhere };

struct CommandSpec {
  const char* name;
  size_t min_positional, max_positional;
  std::vector<std::string> flags, options;
  int (*run)(const Args&);
  Works works = Works::kOnState;
};

const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"serve",
       0,
       0,
       {"--verbose", "--insecure-tcp"},
       {"--tcp", "--session-timeout", "--per-address", "--port-file", "--testing-limits"},
       Serve},
      {"inbox", 0, 0, {"--json"}, {}, Inbox},
      {"show", 1, 1, {}, {}, Show},
      {"extract", 2, 2, {}, {}, Extract},
      {"reply", 1, 1, {}, {"--text", "--attach", "--status", "--stub"}, Reply},
      {"publish-update", 1, 1000, {}, {"--version"}, Publish},
      {"public-key", 0, 0, {}, {}, PublicKey},
      {"prepare-spool", 2, 2, {}, {"--group"}, PrepareSpool, Works::kElsewhere},
  };
  return commands;
}

int Main(int argc, char** argv) {
  // Everything the service writes holds requests, replies or keys.
  ::umask(077);
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    Help();
    return argc < 2 ? kUsage : kOk;
  }
  if (std::string(argv[1]) == "--version") {
    std::printf("vendlink-service %s\n", VENDLINK_VERSION_TEXT);
    return kOk;
  }
  Args args;
  args.command = argv[1];
  const CommandSpec* command = nullptr;
  for (const CommandSpec& c : Commands())
    if (args.command == c.name) command = &c;
  if (!command) return Usage("unknown command " + args.command);
  const char* env = std::getenv("VENDLINK_SERVICE_STATE");
  args.state = env && *env ? env : "/var/lib/vendlink-service";
  for (int i = 2; i < argc; ++i) {
    std::string w = argv[i];
    if (w == "--help" || w == "-h") {
      Help();
      return kOk;
    }
    if (w == "--state" || w == "--lan" ||
        std::find(command->options.begin(), command->options.end(), w) != command->options.end()) {
      int values = w == "--lan" ? 2 : 1;
      if (w == "--lan" && args.command != "serve") return Usage("unknown option --lan");
      if (i + values >= argc) return Usage(w + " needs a value");
      for (int k = 0; k < values; ++k) {
        std::string value = argv[++i];
        if (w == "--state")
          args.state = value;
        else
          args.options.emplace_back(w, value);
      }
      continue;
    }
    if (std::find(command->flags.begin(), command->flags.end(), w) != command->flags.end()) {
      args.options.emplace_back(w, "");
      continue;
    }
    if (w.rfind("--", 0) == 0) return Usage("unknown option " + w);
    args.positional.push_back(w);
  }
  if (args.positional.size() < command->min_positional) return Usage("missing arguments");
  if (args.positional.size() > command->max_positional) return Usage("too many arguments");
  if (command->works == Works::kOnState) {
    // The command as its owner would run it: sudo does not pass VENDLINK_SERVICE_STATE on.
    std::vector<std::string> words(argv + 1, argv + argc);
    if (env && *env && std::find(words.begin(), words.end(), "--state") == words.end())
      words.insert(words.begin() + 1, {"--state", args.state});
    if (std::string problem = StateOwnerProblem(args.state, words); !problem.empty())
      return Fail(problem);
  }
  return command->run(args);
}

}  // namespace
}  // namespace vl::service

int main(int argc, char** argv) {
  return vl::service::Main(argc, argv);
}
