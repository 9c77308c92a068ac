#include "gui/app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cerrno>
#include <string>

#include "core/platform/paths.h"
#include "core/platform/regular_file.h"

namespace vl::gui {
namespace {

constexpr char kHomeLockName[] = "VENDLINK.LCK";
constexpr char kSocketName[] = "vendlink.socket";
// The lock file holds one socket path; anything longer is no socket of ours.
constexpr uint64_t kHomeLockLimit = 4096;

bool KnockOn(const QString& socket_path, int timeout_ms) {
  QLocalSocket socket;
  socket.connectToServer(socket_path);
  if (!socket.waitForConnected(timeout_ms)) return false;
  socket.disconnectFromServer();
  return true;
}

}  // namespace

SingleInstance::SingleInstance(const QString& directory, const QString& home_directory,
                               QObject* parent)
    : QObject(parent),
      directory_(QDir::cleanPath(directory)),
      home_directory_(home_directory.isEmpty() ? QString() : QDir::cleanPath(home_directory)),
      lock_(lock_path()) {
  // A running program may hold its lock for days: only a lock whose process is gone is stale.
  lock_.setStaleLockTime(0);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* knock = server_.nextPendingConnection()) {
      knock->disconnectFromServer();
      knock->deleteLater();
      emit ActivationRequested();
    }
  });
}

SingleInstance::~SingleInstance() {
  server_.close();
  ReleaseHomeLock();
  lock_.unlock();
}

QString SingleInstance::home_lock_path() const {
  return home_directory_.isEmpty() ? QString() : home_directory_ + "/" + kHomeLockName;
}

SingleInstance::HomeLock SingleInstance::TakeHomeLock() {
  if (home_directory_.isEmpty()) return HomeLock::kUnavailable;
  const QByteArray path = QFile::encodeName(home_lock_path());
  // Not followed through a link, and closed on exec: a collector started by this run must not
  // carry the lock on after the run has ended.
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return HomeLock::kUnavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? HomeLock::kHeldByAnother : HomeLock::kUnavailable;
  }
  home_lock_fd_ = fd;
  return HomeLock::kTaken;
}

void SingleInstance::ReleaseHomeLock() {
  if (home_lock_fd_ < 0) return;
  // Emptied first, so that no later start knocks on a socket that is gone.
  [[maybe_unused]] int emptied = ::ftruncate(home_lock_fd_, 0);
  ::close(home_lock_fd_);
  home_lock_fd_ = -1;
}

QString SingleInstance::HomeRunSocket() const {
  if (home_directory_.isEmpty()) return {};
  Result<std::string> read =
      ReadRegularFile(QFile::encodeName(home_lock_path()).toStdString(), kHomeLockLimit);
  if (!read) return {};
  std::string text = std::move(read).value();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  QString socket = QFile::decodeName(QByteArray::fromStdString(text));
  // Only a socket of a run of ours: an absolute path to a file of our socket's name.
  if (!QDir::isAbsolutePath(socket) || QFileInfo(socket).fileName() != kSocketName) return {};
  return socket;
}

bool SingleInstance::Acquire() {
  // Private to the user, as a runtime directory is; a directory that cannot be made fails the
  // lock below.
  (void)MakeDirectories(directory_.toStdString());
  if (!lock_.tryLock(0) && lock_.error() == QLockFile::LockFailedError) return false;
  if (TakeHomeLock() == HomeLock::kHeldByAnother) {
    lock_.unlock();
    return false;
  }
  if (!lock_.isLocked()) return true;  // no runtime lock to be had: nothing to listen beside
  QFile::setPermissions(lock_path(), QFile::ReadOwner | QFile::WriteOwner);
  // We hold the lock, so a socket file here is a leftover of a run that ended without closing it.
  QLocalServer::removeServer(socket_path());
  if (server_.listen(socket_path()) && home_lock_fd_ >= 0) {
    const QByteArray line = QFile::encodeName(socket_path()) + '\n';
    if (::ftruncate(home_lock_fd_, 0) == 0) {
      [[maybe_unused]] ssize_t written =
          ::pwrite(home_lock_fd_, line.constData(), static_cast<size_t>(line.size()), 0);
    }
  }
  return true;
}

bool SingleInstance::ActivateRunning(int timeout_ms) {
  if (KnockOn(socket_path(), timeout_ms)) return true;
  const QString other = HomeRunSocket();
  return !other.isEmpty() && other != socket_path() && KnockOn(other, timeout_ms);
}

QString SingleInstance::UserRuntimeDirectory() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // The shared temporary directory gets a folder per user, so that users do not block each other.
  return dir.isEmpty() ? QDir::tempPath() + QStringLiteral("/vendlink-%1").arg(::getuid()) : dir;
}

}  // namespace vl::gui
