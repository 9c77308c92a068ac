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
      "        [--port-file FILE] [--verbose]   take requests until SIGTERM or Ctrl+C;\n"
      "                                    --verbose tells each session's start too\n"
      "  inbox [--json]                    the requests received\n"
      "  show CONF                         the request CONF as the vendor reads it\n"
      "  reply CONF --text FILE [--attach FILE]... [--status open|closed|pending|unread]\n"
      "        [--stub FILE]               post a reply for the installation that sent CONF\n"
      "  publish-update --version N FILE=DESTDIR...   offer files as update N (+FILE appends)\n"
      "  public-key                        the key the program ships to check updates\n"
      "  --help                            this text\n"
      "  --version                         the version\n\n"
      "The state directory defaults to $VENDLINK_SERVICE_STATE, else "
      "/var/lib/vendlink-service.\nExit status: 0 success, 1 failure, 2 wrong usage.\n");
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

int Serve(const Args& args) {
  ServeOptions options;
  options.state_dir = args.state;
  SetVerboseLog(args.Has("--verbose"));
  if (args.Has("--session-timeout")) {
    int s = std::atoi(args.Get("--session-timeout").c_str());
    if (s < 1) return Usage("--session-timeout needs a number of seconds");
    options.session_timeout_ms = s * 1000;
  }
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

// The request file of a package, as vlpkg request shows it.
bool RequestTextOf(const std::string& package, const std::string& scratch_dir, std::string& text,
                   std::string& error) {
  std::string scratch = scratch_dir + ".show-XXXXXX";
  int fd = ::mkstemp(scratch.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  ::close(fd);
  SupportRequest request;
  RequestReadResult read = LoadPackageRequest(request, package, scratch);
  ::unlink(scratch.c_str());
  if (!read) {
    error = read.error;
    return false;
  }
  text = PrintableUtf8(Cp1252ToUtf8(RequestText(request)), true);
  return true;
}

int Show(const Args& args) {
  const std::string& conf = args.positional[0];
  if (!IsConfirmationNumber(conf)) return Fail("\"" + conf + "\" is not a confirmation number");
  ServiceState state;
  std::string error;
  if (!OpenState(args, state, error)) return Fail(error);
  auto row = state.FindRequest(conf);
  if (!row) return Fail("no request " + conf);
  std::string text;
  if (!RequestTextOf(state.PackagePath(conf), state.directory(), text, error))
    return Fail(conf + ": " + error);
  std::printf(
      "Confirmation: %s\nReceived: %s\nFrom installation: %s\nPackage: %s (%lld bytes)\n"
      "Replies: %d (%d waiting)\n\n",
      conf.c_str(), TimeText(row->received).c_str(), row->installation.c_str(),
      state.PackagePath(conf).c_str(), static_cast<long long>(row->size), row->replies,
      row->waiting);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kOk;
}

bool StatusOf(const std::string& text, uint16_t& status) {
  static const char* kNames[] = {"open", "closed", "pending", "unread"};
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

int PublicKey(const Args& args) {
  ServiceState state;
  std::string error;
  if (!OpenState(args, state, error)) return Fail(error);
  SigningKey key;
  if (!LoadOrCreateSigningKey(state.directory(), key, error)) return Fail(error);
  std::fputs(PublicKeyText(key.public_key).c_str(), stdout);
  return kOk;
}

struct CommandSpec {
  const char* name;
  size_t min_positional, max_positional;
  std::vector<std::string> flags, options;
  int (*run)(const Args&);
};

const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"serve", 0, 0, {"--verbose"}, {"--tcp", "--session-timeout", "--port-file"}, Serve},
      {"inbox", 0, 0, {"--json"}, {}, Inbox},
      {"show", 1, 1, {}, {}, Show},
      {"reply", 1, 1, {}, {"--text", "--attach", "--status", "--stub"}, Reply},
      {"publish-update", 1, 1000, {}, {"--version"}, Publish},
      {"public-key", 0, 0, {}, {}, PublicKey},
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
  return command->run(args);
}

}  // namespace
}  // namespace vl::service

int main(int argc, char** argv) {
  return vl::service::Main(argc, argv);
}
