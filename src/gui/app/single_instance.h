// One Vendlink per user and per home. The first run holds a lock file in the user's runtime
// directory and listens on a local socket beside it; a later start finds the lock held, knocks on
// the socket so that the first run comes to the front, and ends.
//
// A runtime directory belongs to one login: a second login of the same user (another
// XDG_RUNTIME_DIR, or none) would not see that lock and would run beside the first, both writing
// the same files. So the run also holds an flock on VENDLINK.LCK in the program's own folder
// (Main), and writes there the socket it listens on; a start that finds that lock held knocks on
// that socket instead, and ends all the same when it cannot be reached (a run on another machine
// that shares the home).
//
// A run that crashed leaves its lock file and socket behind. The lock file names its process, so
// a lock whose process is gone is taken over; the socket of a run that no longer holds the lock
// is removed before listening. The kernel lets go of the flock when the process ends.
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
  // `home_directory`: the program's own folder, whose lock keeps to one run per home; empty for
  // none.
  explicit SingleInstance(const QString& directory, const QString& home_directory = {},
                          QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when no other run holds either lock; this run then takes both and listens for later
  // starts. When a lock cannot be made at all, the run goes on unguarded by it.
  bool Acquire();
  // Asks the run that holds the lock to come to the front; true when it was reached.
  bool ActivateRunning(int timeout_ms = 2000);

  QString lock_path() const { return directory_ + "/vendlink.lock"; }
  QString socket_path() const { return directory_ + "/vendlink.socket"; }
  QString home_lock_path() const;

  // $XDG_RUNTIME_DIR, or Qt's per-user fallback, or the temporary directory.
  static QString UserRuntimeDirectory();

 signals:
  void ActivationRequested();

 private:
  enum class HomeLock { kTaken, kHeldByAnother, kUnavailable };
  HomeLock TakeHomeLock();
  void ReleaseHomeLock();
  // The socket the run holding the home lock listens on, as it wrote it; empty when none.
  QString HomeRunSocket() const;

  QString directory_;
  QString home_directory_;
  QLockFile lock_;
  int home_lock_fd_ = -1;
  QLocalServer server_;
};

}  // namespace vl::gui
