#pragma once

// What the shell's tests share: a program start with its database open, and
// the main window shown until its start-up has run.

#include "shell/appstartup.h"
#include "shell/ui/frmmain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>

namespace kwtest {

// Settings and database as the main window makes them; any message fails.
inline std::unique_ptr<TAppStartup> StartWithDatabase()
{
  auto s = std::make_unique<TAppStartup>();
  s->OnShowMessage = [](const QString &text, TMsgDlgType) { ADD_FAILURE() << text.toStdString(); };
  EXPECT_TRUE(s->OpenDatabase());
  return s;
}

// Shows the window and waits (at most 10 s) until its first-show start-up ends.
inline void ShowAndWaitForStartup(TfrmMain &w)
{
  bool finished = false;
  QObject::connect(&w, &TfrmMain::StartupFinished, [&finished] { finished = true; });
  w.show();
  QDeadlineTimer deadline(10000);
  while (!finished && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(finished);
}

} // namespace kwtest
