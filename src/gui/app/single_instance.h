// One Vendlink per user. The first run holds a lock file in the user's runtime directory and
// listens on a local socket beside it; a later start finds the lock held, knocks on the socket so
// that the first run comes to the front, and ends.
//
// A run that crashed leaves its lock file and socket behind. The lock file names its process, so
// a lock whose process is gone is taken over; the socket of a run that no longer holds the lock
// is removed before listening.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace vl::gui {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `directory`: where the lock file and the socket go (the user's runtime directory).
  explicit SingleInstance(const QString& directory, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when no other run holds the lock; this run then takes it and listens for later starts.
  // When the lock cannot be made at all, the run goes on unguarded (true).
  bool Acquire();
  // Asks the run that holds the lock to come to the front; true when it was reached.
  bool ActivateRunning(int timeout_ms = 2000);

  QString lock_path() const { return directory_ + "/vendlink.lock"; }
  QString socket_path() const { return directory_ + "/vendlink.socket"; }

  // $XDG_RUNTIME_DIR, or Qt's per-user fallback, or the temporary directory.
  static QString UserRuntimeDirectory();

 signals:
  void ActivationRequested();

 private:
  QString directory_;
  QLockFile lock_;
  QLocalServer server_;
};

}  // namespace vl::gui
