// vendlink-service: the vendor service. `serve` takes requests over TCP (what the modem line
// dials into) and the LAN spool; the other commands are the administrator's, on the same state.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "service/admin/administration.h"
#include "service/admin/commands.h"
#include "service/links/serve.h"
#include "service/links/session_log.h"
#include "service/work/reply_archive.h"
#include "service/work/update_publisher.h"

namespace vl::service {
namespace {

constexpr int kOk = 0, kFailed = 1, kUsage = 2;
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

int Done(bool ok) {
  return ok ? kOk : kFailed;
}

int Serve(const Args& args) {
  ServeRequest request;
  ServeOptions& options = request.options;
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
  request.tcp = args.Get("--tcp");
  const std::vector<std::string> lan = args.All("--lan");
  if (request.tcp.empty() && lan.empty())
    return Usage("serve needs --tcp HOST:PORT or --lan SEND REPLY");
  if (!lan.empty() && lan.size() != 2) return Usage("--lan needs SENDDIR and REPLYDIR");
  if (!lan.empty()) {
    request.send_dir = lan[0];
    request.reply_dir = lan[1];
  }
  request.port_file = args.Get("--port-file");
  return Done(vl::service::Serve(request));
}

int Inbox(const Args& args) {
  return Done(admin::Inbox(args.state, args.Has("--json")));
}

int Show(const Args& args) {
  return Done(admin::Show(args.state, args.positional[0]));
}

int Extract(const Args& args) {
  return Done(admin::Extract(args.state, args.positional[0], args.positional[1]));
}

int Reply(const Args& args) {
  if (!args.Has("--text")) return Usage("reply needs --text FILE");
  ReplyContents contents;
  contents.text_file = args.Get("--text");
  contents.attachments = args.All("--attach");
  contents.stub_file = args.Get("--stub");
  if (args.Has("--status")) {
    contents.status = admin::ReplyStatusOf(args.Get("--status"));
    if (!contents.status) return Usage("--status is one of open, closed, pending, unread");
  }
  return Done(admin::Reply(args.state, args.positional[0], contents));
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
  return Done(admin::Publish(args.state, static_cast<int>(version), items));
}

int PrepareSpool(const Args& args) {
  if (!args.Has("--group")) return Usage("prepare-spool needs --group GROUP");
  return Done(admin::PrepareSpool(args.Get("--group"), args.positional));
}

int PublicKey(const Args& args) {
  return Done(admin::PublicKey(args.state));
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
