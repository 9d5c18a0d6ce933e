#pragma once

// Another user on the test's database: a session of its own, on a thread of
// its own, that locks what a statement locks and holds it until let go.
#include "core/appschema.h"
#include "platform/dbconnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kwtest {

class LockHolder
{
public:
  ~LockHolder() { LetGo(); }

  // Returns once Sql ran in the other session's open transaction.
  void Hold(const TDbConnDef &Def, const QString &Sql)
  {
    FThread = std::thread([this, Def, Sql] {
      try {
        TDbConnection c("other");
        c.SetConnDef(Def);
        c.Open();
        c.StartTransaction();
        c.ExecSQLScalar(Sql);
        std::unique_lock l(FM);
        FLocked = true;
        FCv.notify_all();
        FCv.wait(l, [this] { return FRelease; });
        l.unlock();
        c.Commit();
      } catch (const std::exception &e) {
        std::lock_guard l(FM);
        Error = DbErrorText(e);
      }
      std::lock_guard l(FM);
      FLocked = FDone = true;
      FCv.notify_all();
    });
    std::unique_lock l(FM);
    ASSERT_TRUE(FCv.wait_for(l, std::chrono::seconds(60), [this] { return FLocked; }));
  }
  // Ends the other session's transaction and waits until it has.
  void LetGo()
  {
    {
      std::lock_guard l(FM);
      FRelease = true;
      FCv.notify_all();
    }
    if (FThread.joinable())
      FThread.join();
  }
  bool Done()
  {
    std::lock_guard l(FM);
    return FDone;
  }

  QString Error; // what the other session met, read after LetGo

private:
  std::mutex FM;
  std::condition_variable FCv;
  bool FLocked = false, FRelease = false, FDone = false;
  std::thread FThread;
};

} // namespace kwtest
