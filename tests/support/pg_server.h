// A real PostgreSQL 15 for one test: initdb and pg_ctl into a temporary directory, its socket in
// that directory and no network listener. As root the server runs as the user postgres (or
// nobody), since PostgreSQL refuses to run as root; the test connects through the socket.
#pragma once

#include <string>
#include <vector>

namespace vl::test {

class PgServer {
 public:
  PgServer();   // made and started; ok() tells
  ~PgServer();  // stopped and removed
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& directory() const { return dir_; }

  // A new empty database; → its URL (postgresql:///NAME?host=DIR&user=vendlink). Empty on
  // failure. `name` is made of letters, digits and '_'.
  std::string NewDatabase(const std::string& name);
  // Stops the server (fast: sessions are cut) and starts it again, for the faults of a
  // restart. False when it did not come back.
  bool Stop();
  bool Start();

 private:
  bool Run(const std::vector<std::string>& argv);
  std::string dir_, error_;
  unsigned uid_ = 0, gid_ = 0;
  bool as_other_ = false;
};

// The connection URL of database `name` on the server in `dir`.
std::string PgUrl(const std::string& dir, const std::string& name);

}  // namespace vl::test
