/*
 * Runs a private PostgreSQL server in a fresh directory under /tmp, reached through a Unix socket
 * there. The constructor makes the directory, picks an unprivileged user when run as root, runs
 * initdb and starts the server; the first step that fails leaves its message in `error_` and ends
 * the setup. Commands go through Run, while NewDatabase talks to the server through libpq. The
 * destructor stops a running server and deletes the directory, logs included, so a log named in an
 * error must be read before then.
 */
#include "support/pg_server.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace vl::test {
namespace {

constexpr const char* kBin = "/usr/lib/postgresql/15/bin/";

}  // namespace

// A host that begins with a slash is taken by libpq as a socket directory, so no TCP port is
// involved. Nothing is percent-encoded, so `dir` and `name` must not need it.
std::string PgUrl(const std::string& dir, const std::string& name) {
  return "postgresql:///" + name + "?host=" + dir + "&user=vendlink";
}

// Runs one command to its end, with its output appended to commands.log; true only for exit status
// 0. A child that cannot change directory or execute the program exits with 127, which counts as
// failure.
bool PgServer::Run(const std::vector<std::string>& argv) {
  std::vector<std::string> full;
  if (as_other_)
    full = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
            "--regid=" + std::to_string(gid_), "--clear-groups", "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  // These pointers refer into the strings of `full`, which must not change before the exec.
  std::vector<char*> args;
  for (std::string& a : full)
    args.push_back(a.data());
  args.push_back(nullptr);
  // Made before the fork: the child of a process with threads calls only what is safe there.
  std::vector<std::string> env_text{"LC_ALL=C"};
  // An inherited LC_ALL is dropped so that the child sees a single value, C.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 7) != "LC_ALL=") env_text.emplace_back(*e);
  std::vector<char*> env;
  for (std::string& e : env_text)
    env.push_back(e.data());
  env.push_back(nullptr);
  const std::string log = dir_ + "/commands.log";
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    if (::chdir(dir_.c_str()) != 0) ::_exit(127);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, which is then taken up again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PgServer::PgServer() {
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char templ[] = "/tmp/vlpg-XXXXXX";
  if (!::mkdtemp(templ)) {
    error_ = "cannot make a directory for PostgreSQL";
    return;
  }
  dir_ = templ;
  // PostgreSQL refuses to run as root, so its commands are switched to another user, who must own
  // the directory to create files in it.
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam("postgres");
    if (!pw) pw = ::getpwnam("nobody");
    if (!pw) {
      error_ = "no user to run PostgreSQL as";
      return;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
    as_other_ = true;
    if (::chown(dir_.c_str(), uid_, gid_) != 0) {
      error_ = "cannot give " + dir_ + " to the user of PostgreSQL";
      return;
    }
  }
  // The superuser name matches the user in PgUrl, and trust authentication lets it connect without
  // a password.
  if (!Run({std::string(kBin) + "initdb", "-D", dir_ + "/data", "-U", "vendlink", "-A", "trust",
            "--no-sync", "--no-instructions", "-E", "UTF8", "--locale=C"})) {
    error_ = "initdb failed (is postgresql-15 installed?); see " + dir_ + "/commands.log";
    return;
  }
  if (!Start()) error_ = "PostgreSQL did not start; see " + dir_ + "/server.log";
}

// Waits up to 60 seconds for the server to be ready. Turning off fsync and its companions trades
// crash durability for speed, which suits data that is thrown away.
bool PgServer::Start() {
  return Run({std::string(kBin) + "pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w",
              "-t", "60", "-o",
              "-k " + dir_ +
                  " -c listen_addresses='' -c max_connections=400 -c fsync=off "
                  "-c synchronous_commit=off -c full_page_writes=off",
              "start"});
}

// Fast mode disconnects clients and shuts down in order, so Start can bring the same data up
// again.
bool PgServer::Stop() {
  return Run(
      {std::string(kBin) + "pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "-t", "60", "stop"});
}

PgServer::~PgServer() {
  if (dir_.empty()) return;
  // The pid file exists while a server runs; immediate mode skips the orderly shutdown, as the
  // data is deleted next.
  if (std::filesystem::exists(dir_ + "/data/postmaster.pid"))
    Run({std::string(kBin) + "pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Connects to the "postgres" database, which initdb creates, to issue the command. The result is
// empty for a refused name, a failed connection or a database that already exists.
std::string PgServer::NewDatabase(const std::string& name) {
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return {};
  PGconn* c = PQconnectdb(PgUrl(dir_, "postgres").c_str());
  std::string url;
  if (PQstatus(c) == CONNECTION_OK) {
    // A name of letters, digits and '_' only, checked above: an identifier as it is.
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    if (PQresultStatus(r) == PGRES_COMMAND_OK) url = PgUrl(dir_, name);
    PQclear(r);
  }
  // Needed even when the connection failed, since libpq still allocates the object.
  PQfinish(c);
  return url;
}

}  // namespace vl::test
