#include "gui/app/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include "core/platform/paths.h"

namespace vl::gui {

SingleInstance::SingleInstance(const QString& directory, QObject* parent)
    : QObject(parent), directory_(QDir::cleanPath(directory)), lock_(lock_path()) {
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
  lock_.unlock();
}

bool SingleInstance::Acquire() {
  MakeDirectories(directory_.toStdString());  // private to the user, as a runtime directory is
  if (!lock_.tryLock(0)) return lock_.error() != QLockFile::LockFailedError;
  QFile::setPermissions(lock_path(), QFile::ReadOwner | QFile::WriteOwner);
  // We hold the lock, so a socket file here is a leftover of a run that ended without closing it.
  QLocalServer::removeServer(socket_path());
  server_.listen(socket_path());
  return true;
}

bool SingleInstance::ActivateRunning(int timeout_ms) {
  QLocalSocket socket;
  socket.connectToServer(socket_path());
  if (!socket.waitForConnected(timeout_ms)) return false;
  socket.disconnectFromServer();
  return true;
}

QString SingleInstance::UserRuntimeDirectory() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // The shared temporary directory gets a folder per user, so that users do not block each other.
  return dir.isEmpty() ? QDir::tempPath() + QStringLiteral("/vendlink-%1").arg(::getuid()) : dir;
}

}  // namespace vl::gui
