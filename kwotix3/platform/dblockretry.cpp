/*
 * Runs a transaction again when the server breaks it off over another session's locks, and words
 * the messages for that case. RunRetryingTransaction wraps begin, work, commit and rollback into
 * one callable and hands it to RunRetryingLockConflicts, which loops over it. After a failure the
 * loop asks the connection what kind of error it was, then either pauses and tries again or
 * raises.
 */
#include "platform/dblockretry.h"

#include "platform/dbconnection.h"

#include <QRandomGenerator>

#include <chrono>
#include <thread>

QString LockConflictMessage(bool WaitTimedOut)
{
  const QString why = WaitTimedOut
                          ? QStringLiteral("inny użytkownik zbyt długo trzyma te same dane")
                          : QStringLiteral("inny użytkownik zmieniał w tej chwili te same dane");
  return QStringLiteral("Baza danych jest zajęta przez innego użytkownika (%1). Nic nie zostało "
                        "zapisane. Spróbuj ponownie.")
      .arg(why);
}

EDatabaseError LockConflictError(const QString &ServerText, int EngineCode, bool WaitTimedOut)
{
  return EDatabaseError(LockConflictMessage(WaitTimedOut), EngineCode, ServerText);
}

std::function<void(int Attempt, const QString &)> &LockConflictRetryListener()
{
  static std::function<void(int, const QString &)> listener;
  return listener;
}

QString LockConflictRetryText(int Attempt, const QString &ServerText)
{
  return QStringLiteral("Serwer przerwał transakcję z powodu blokad innego użytkownika (%1). "
                        "Próba %2 z %3.")
      .arg(ServerText, QString::number(Attempt), QString::number(KLockConflictAttempts));
}

void RunRetryingTransaction(TDbConnection &c, const std::function<void()> &Work,
                            const std::function<void()> &Undo,
                            const std::function<void(int Attempt, const QString &)> &OnRetry)
{
  RunRetryingLockConflicts(
      c,
      [&] {
        // Outside the try: when the start itself fails there is nothing to undo or roll back.
        c.StartTransaction();
        try {
          Work();
          c.Commit();
        } catch (...) {
          // Reached when Commit fails too, so memory is put back before a possible next attempt
          // runs Work again.
          if (Undo)
            Undo();
          try {
            c.Rollback();
          } catch (const std::exception &) {
            // The first error is the one to report.
          }
          throw;
        }
      },
      OnRetry);
}

void RunRetryingLockConflicts(TDbConnection &c, const std::function<void()> &Transaction,
                              const std::function<void(int Attempt, const QString &)> &OnRetry)
{
  // Read before the first run, since afterwards the transaction state may have changed.
  const bool outermost = !c.InTransaction();
  int timeouts = 0;
  for (int attempt = 1;; ++attempt) {
    try {
      Transaction();
      return;
    } catch (const EDatabaseError &e) {
      if (!c.IsLockConflict(e))
        throw;
      const bool timedOut = c.IsLockWaitTimeout(e);
      if (timedOut)
        ++timeouts;
      // Deadlocks on runs 1 to 3 are retried and one on run 4 is raised; a second timeout is
      // raised even on run 2. A transaction still open here also stops the loop, as a rerun would
      // start inside it.
      if (!outermost || c.InTransaction() || attempt >= KLockConflictAttempts || timeouts >= 2)
        throw LockConflictError(e.ServerText(), e.EngineCode(), timedOut);
      if (OnRetry)
        OnRetry(attempt + 1, e.ServerText());
      else if (LockConflictRetryListener())
        LockConflictRetryListener()(attempt + 1, e.ServerText());
    }
    // The other user's transaction gets time to end; two users who broke
    // each other off do not meet again at once.
    const int ms = static_cast<int>(QRandomGenerator::global()->bounded(20, 80)) * attempt;
    // The bound 80 is exclusive: 20 to 79 ms after the first failure, 60 to 237 ms after the
    // third.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}
