#pragma once

#include <QString>

#include <memory>

// The per-user named lock that keeps the program to one instance. It is an
// advisory lock on a file in the user's runtime folder, so the system drops
// it with the process: a lock left by a crashed instance is free again.
class TSingleInstanceMutex
{
public:
  ~TSingleInstanceMutex(); // releases the lock when this handle holds it
  TSingleInstanceMutex(const TSingleInstanceMutex &) = delete;
  TSingleInstanceMutex &operator=(const TSingleInstanceMutex &) = delete;

  // Another process or handle of this user already holds the name.
  bool AlreadyExists() const { return FExists; }
  // This handle holds the lock (false when it already existed or on error).
  bool Owned() const { return FFd >= 0; }
  // Why the lock could not be set up (empty when it could).
  const QString &ErrorText() const { return FError; }

private:
  friend std::unique_ptr<TSingleInstanceMutex> CreateSingleInstanceMutex(const QString &name);
  TSingleInstanceMutex() = default;
  int FFd = -1;
  bool FExists = false;
  QString FError;
};

// Creates or opens the named lock for the current user.
std::unique_ptr<TSingleInstanceMutex> CreateSingleInstanceMutex(const QString &name);

// The lock file of a name: "<runtime folder>/<name>.lock", where the runtime
// folder is $XDG_RUNTIME_DIR or a private "kwotix3-<uid>" folder in the
// temporary folder. Characters other than letters, digits, "-", "_" and "."
// in the name become "_".
QString SingleInstanceLockPath(const QString &name);
// The per-user local-socket name that a running instance listens on for the
// hand-over of a second one.
QString SingleInstanceServerName(const QString &name);
