#pragma once

// Steps queued on the event loop for a window about to open (a modal dialog
// answered once it shows). They belong to their owner, a fixture or a test:
// one still queued when the owner goes is dropped with it, never run later
// in another test on memory that is gone, and the owner's test fails for
// it, since the window the step was for never opened.

#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <utility>

namespace kwtest {

class QueuedSteps
{
public:
  QueuedSteps() = default;
  QueuedSteps(const QueuedSteps &) = delete;
  QueuedSteps &operator=(const QueuedSteps &) = delete;
  ~QueuedSteps() { ExpectNoneLeft(); }

  // Runs Step once control is back in an event loop (a dialog's own), after
  // Ms milliseconds at the earliest.
  void Queue(std::function<void()> Step, int Ms = 0,
             std::source_location Where = std::source_location::current())
  {
    const int id = ++FLast;
    FPending.emplace(id, std::string(Where.file_name()) + ":" + std::to_string(Where.line()));
    QTimer::singleShot(Ms, FContext.get(), [this, id, Step = std::move(Step)] {
      FPending.erase(id);
      Step();
    });
  }
  int Pending() const { return int(FPending.size()); }

  // Fails the running test for each step still queued, then drops them.
  // Not to be called from a step.
  void ExpectNoneLeft()
  {
    for (const auto &[id, where] : FPending)
      ADD_FAILURE() << "a step queued at " << where
                    << " was left: the window it was for never opened";
    Cancel();
  }
  // Drops the steps still queued, for a caller whose window may not open.
  void Cancel()
  {
    FContext = std::make_unique<QObject>();
    FPending.clear();
  }

private:
  // Queued calls go with their context object.
  std::unique_ptr<QObject> FContext = std::make_unique<QObject>();
  std::map<int, std::string> FPending; // where each step still queued was queued
  int FLast = 0;
};

} // namespace kwtest
