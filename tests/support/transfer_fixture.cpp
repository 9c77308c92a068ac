/*
 * Tests the client's transfer code against real child processes. Process starts and stops a child;
 * Service and ModemSim each hold one, and their constructors wait until it shows a sign of being
 * up, a port file or a link. The service's port then goes to ModemSim, and its spool directories
 * go into the settings that ClientHome writes for the client. MakePackage builds what is sent, and
 * SendByLan takes it through a whole session. What the children do is found out by polling files
 * and process states.
 */
#include "support/transfer_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"

extern char** environ;

namespace vl::test {
namespace {

// The pointers lead into the strings of `args`, which must outlive the result. The null at the end
// is what posix_spawn takes as the end of the list.
std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> out;
  for (const std::string& a : args)
    out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Polls because waitpid itself has no time limit: 5000 ms means 1001 tries, 5 ms apart. True means
// that the child has been reaped; its pid may then be reused and must not be signalled again.
bool Exited(pid_t pid, int& status, int ms) {
  for (int waited = 0; waited <= ms; waited += 5) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Reads until the end of the pipe, which comes only when every copy of its write end is closed,
// the caller's own included.
std::string ReadPipe(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<size_t>(n));
  return out;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Follows the open above, so that standard error shares the log's open file with standard
  // output. In the other order it would go to the parent's standard output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  auto args = Argv(argv);
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // A constructor that throws gets no destructor call, so Stop() does not run for a child that
  // never started.
  if (pid_ < 0) throw std::runtime_error("cannot start " + argv[0]);
}

Process::~Process() {
  Stop();
}

int Process::Stop() {
  // pid_ is −1 once the child is reaped, so a second Stop(), or the destructor after an explicit
  // one, signals nothing and gives −1.
  if (pid_ < 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  if (!Exited(pid_, status, 5000)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }
  pid_ = -1;
  // A child that dies of SIGTERM instead of handling it and exiting also gives −1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives −1 when a pipe cannot be made, the program does not start or a signal ends it; `out` and
// `err` are set only if it started.
int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err) {
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  auto args = Argv(argv);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's write ends are closed next, before any reading: with one still open, ReadPipe
  // would wait for ever.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return -1;
  }
  // Standard error is small; read it after the output so neither pipe fills.
  std::string o = ReadPipe(out_pipe[0]);
  std::string e = ReadPipe(err_pipe[0]);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = o;
  if (err) *err = e;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitUntil(const std::function<bool()>& condition, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tried before the deadline is looked at, so it gets one try even with `ms` 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool WaitForPath(const std::string& path, int ms) {
  return WaitUntil(
      [&path] {
        struct stat st {};
        // lstat does not follow links, so a link counts as soon as it exists, whatever its target.
        return ::lstat(path.c_str(), &st) == 0;
      },
      ms);
}

// The child starts within the initialiser list, and its arguments use the paths and the log. These
// members must therefore stay declared before process_.
Service::Service(const TempDir& root, int session_timeout_s, const std::vector<std::string>& extra)
    : state_(root.path() + "service/"),
      send_dir_(root.path() + "spool/send/"),
      reply_dir_(root.path() + "spool/reply/"),
      log_(root.path() + "service.log"),
      process_(
          [&] {
            (void)MakeDirectories(send_dir_);
            (void)MakeDirectories(reply_dir_);
            // Port 0 lets the system choose a free port, which the constructor then learns from
            // the port file.
            std::vector<std::string> argv{VENDLINK_SERVICE_PATH,
                                          "serve",
                                          "--state",
                                          state_,
                                          "--tcp",
                                          "127.0.0.1:0",
                                          "--port-file",
                                          root.path() + "service.port",
                                          "--lan",
                                          send_dir_,
                                          reply_dir_,
                                          "--session-timeout",
                                          std::to_string(session_timeout_s)};
            argv.insert(argv.end(), extra.begin(), extra.end());
            return argv;
          }(),
          log_) {
  const std::string port_file = root.path() + "service.port";
  // process_ is complete by now, so its destructor stops the child when this throws.
  if (!WaitForPath(port_file)) throw std::runtime_error("the service did not start: " + Log());
  // The file is there before its number is.
  std::string text;
  WaitUntil(
      [&] {
        text = ReadWholeFile(port_file).value_or({});
        return !text.empty();
      },
      500);
  // Text that is still empty after the 500 ms gives port 0.
  port_ = std::atoi(text.c_str());
}

Service::~Service() = default;

// `args` must begin with the command word, because the state option is inserted right after it:
// {"cmd", "x"} runs as program, cmd, --state, state_, x.
int Service::Admin(std::vector<std::string> args, std::string* out, std::string* err) const {
  args.insert(args.begin(), {VENDLINK_SERVICE_PATH});
  args.insert(args.begin() + 2, {"--state", state_});
  return RunProgram(args, out, err);
}

std::string Service::Log() const {
  return ReadText(log_);
}

ModemSim::ModemSim(const TempDir& root, const std::string& link, int port,
                   std::vector<std::string> extra)
    : log_(root.path() + "modemsim.log"),
      process_(
          [&] {
            std::vector<std::string> argv{MODEMSIM_PATH, "--link", link, "--dial-to",
                                          "127.0.0.1:" + std::to_string(port)};
            argv.insert(argv.end(), extra.begin(), extra.end());
            ::unlink(link.c_str());
            return argv;
          }(),
          log_) {
  // The wait tells something only because the old link was removed before the start; a link left
  // by an earlier run would end it at once.
  if (!WaitForPath(link)) throw std::runtime_error("modemsim did not start: " + Log());
}

std::string ModemSim::Log() const {
  return ReadText(log_);
}

ClientHome::ClientHome(const TempDir& root, const std::string& name, const Service& service,
                       const std::string& link) {
  dir = root.path() + name + "/";
  client_ini = dir + "CLIENT.INI";
  settings = dir + "VENDLINK.INI";
  temp = dir + "Data/TEMP/";
  update = dir + "Update/";
  (void)MakeDirectories(temp);
  (void)MakeDirectories(update);
  root.Write(name + "/VENDLINK.INI", "[Directories]\nTemp=" + temp + "\nUpdate=" + update +
                                         "\n[SendMethod]\nSendDir=" + service.send_dir() +
                                         "\nReplyDir=" + service.reply_dir() +
                                         "\n[Ports]\nCOM1=" + link + "\n");
  // Register S12 counts fiftieths of a second, so 5 is 100 ms, less than the 150 ms of guard_ms in
  // TestOptions.
  root.Write(name + "/CLIENT.INI",
             "[Client]\nDial=555-0100\nPort=COM1\nBaud=65315\nInit=ATS12=5\n");
}

TransferOptions TestOptions(const TempDir& root) {
  TransferOptions o;
  o.command_timeout_ms = 2000;
  o.dial_timeout_ms = 5000;
  o.response_timeout_ms = 5000;
  o.guard_ms = 150;
  o.carrier_wait_ms = 1000;
  o.lock_directory = root.path() + "lock";
  (void)MakeDirectories(o.lock_directory);
  return o;
}

std::string SendByLan(const TempDir& root, const ClientHome& home, const std::string& package,
                      std::string* failure, char letter, uint16_t vendor) {
  TransferClient client(TestOptions(root));
  client.HcSetProgramIni(home.client_ini);
  client.HcSetCallerIni(home.settings);
  uint32_t handle = 0;
  std::array<char, kConfirmationBufferSize> conf{};
  // A failed login skips the send. The handle stays 0 unless the login sets it, and this decides
  // below whether there is a session to log out of.
  const bool sent = client.HcInitiateLogin(nullptr, "", 0, {}, &handle) &&
                    client.HcSendFile(handle, letter, package, vendor, conf);
  // Read before the logout, which is one more call on the same client and might change it.
  if (failure) *failure = client.last_failure();
  if (handle) client.HcLogout(&handle);
  return sent ? std::string(conf.data()) : std::string();
}

std::string MakePackage(const std::string& dir, const std::string& name, size_t size,
                        uint32_t seed) {
  std::string path = JoinPath(dir, name);
  if (!CreateDataFile(path)) throw std::runtime_error("cannot create " + path);
  std::vector<uint8_t> description(kDescriptionRecordSize, 0);
  const std::string text = "NetWidget: NW-1; It fails";
  std::copy(text.begin(), text.end(), description.begin());
  const std::string request =
      "[Support Request]\r\nProblems=1\r\n[UserInfo]\r\nFirstName=Ada\r\nLastName=Lovelace\r\n"
      "[ReqInfo]\r\nVendorCode=7\r\nVendor=Northwind Systems\r\nProduct=NetWidget\r\n";
  // An attachment of random bytes barely compresses, so the package grows with it.
  const std::vector<uint8_t> attachment = SeededBytes(size > 4000 ? size - 4000 : 16, seed);
  // `ok` carries the first failure on: the && chain and the loop stop there, no part is appended,
  // and the one check at the end throws.
  bool ok = WriteSection(path, kDescriptionSection, description) &&
            WriteSection(path, kRequestFileSection,
                         {reinterpret_cast<const uint8_t*>(request.data()), request.size()})
                .ok();
  // The attachment is cut into sections of at most 60000 bytes with consecutive type numbers. A
  // `size` of 100000 leaves 96000 bytes after the 4000 set aside for the rest, so there is one
  // section of 60000 and one of 36000; a `size` of 4000 or less still gets 16 bytes.
  for (size_t at = 0, type = kFirstUserFileSection; ok && at < attachment.size();
       at += 60000, ++type) {
    auto part = std::span<const uint8_t>(attachment)
                    .subspan(at, std::min<size_t>(60000, attachment.size() - at));
    ok = WriteSection(path, static_cast<int>(type), part).ok();
  }
  const std::string letter = JoinPath(dir, "LETTERVW.RP_");
  if (!WriteFileAtomically(letter, "Dear Northwind,\r\nit fails.\r\n")) ok = false;
  PartRequest pr;
  pr.product = "NetWidget";
  pr.vendor = "Northwind Systems";
  if (ok && AppendPart(path, letter, pr, std::nullopt) != AppendResult::kDone) ok = false;
  if (!ok) throw std::runtime_error("cannot build the package " + path);
  return path;
}

std::vector<uint8_t> SeededBytes(size_t n, uint32_t seed) {
  // The C++ standard fixes the output of mt19937 for a given seed, so the bytes are the same with
  // every library. Each byte is the low 8 bits of one output.
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (auto& x : b)
    x = static_cast<uint8_t>(rng());
  return b;
}

// An unreadable or absent file gives "", so a log can be asked for before its program has written
// one.
std::string ReadText(const std::string& path) {
  std::string out;
  out = ReadWholeFile(path).value_or({});
  return out;
}

std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    ::closedir(d);
  }
  // readdir promises no order; sorting lets tests compare the whole list. A directory that cannot
  // be opened gives an empty list, as an empty one does.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vl::test
