#pragma once

#include <QString>

#include <functional>

class EDatabaseError;
class TDbConnection;

// Runs Transaction, which starts its own transaction on c and commits it or
// rolls it back, puts back what it changed in memory and passes the error
// on. When the server broke it off for another user's locks, the whole
// transaction runs again after a short random pause: up to
// KLockConflictAttempts times for deadlocks, twice when a lock wait ran out
// (the server has already waited long for it). OnRetry, when set, hears of
// each retry (attempt about to run, the server's text). What is left after
// the last attempt is raised as an EDatabaseError with the server's code and
// a Polish message (LockConflictMessage); any other error is passed on as it
// is. Inside an open transaction nothing is run again: the server broke off
// the outer one too.
constexpr int KLockConflictAttempts = 4;
void RunRetryingLockConflicts(
    TDbConnection &c, const std::function<void()> &Transaction,
    const std::function<void(int Attempt, const QString &)> &OnRetry = {});

// RunRetryingLockConflicts around a transaction of Work's own on c: begun,
// committed at its end, rolled back (Undo run first, to put back what Work
// changed in memory) when anything in it raises.
void RunRetryingTransaction(TDbConnection &c, const std::function<void()> &Work,
                            const std::function<void()> &Undo = {},
                            const std::function<void(int Attempt, const QString &)> &OnRetry = {});

// Hears of each retry of a caller that set no OnRetry of its own (the
// program log); empty by default.
std::function<void(int Attempt, const QString &)> &LockConflictRetryListener();
// The log line of a retry.
QString LockConflictRetryText(int Attempt, const QString &ServerText);

// What the user is told when another user kept the data locked (the wait
// for the other's lock ran out, or the two locked each other).
QString LockConflictMessage(bool WaitTimedOut);

// The error an engine raises for a lock conflict: LockConflictMessage as
// its message wherever it is shown, the engine's own text kept for the
// console.
EDatabaseError LockConflictError(const QString &ServerText, int EngineCode, bool WaitTimedOut);
