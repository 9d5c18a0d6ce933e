#pragma once

// Answers the next modal dialog of class D: Work runs once the dialog shows,
// and the dialog is closed when Work left it open.

#include "support/queuedsteps.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <source_location>
#include <utility>

namespace kwtest {

template <class D>
void OnModal(QueuedSteps &Steps, std::function<void(D *)> Work,
             std::source_location Where = std::source_location::current())
{
  Steps.Queue(
      [Work = std::move(Work)] {
        auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr) << "no modal window of the expected class";
        Work(d);
        if (d->isVisible())
          d->reject();
      },
      0, Where);
}

} // namespace kwtest
