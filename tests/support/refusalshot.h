#pragma once

// A refusal as the user sees it: the next box the scripted presenter answers
// is drawn as a real message box over the window and saved as <name>-box;
// the test saves the window itself once the box is answered.

#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QMessageBox>
#include <QPointer>

#include <memory>
#include <string>

namespace kwtest {

inline void ShotNextBox(ScriptedMessages &Boxes, QWidget *Window, const std::string &Name)
{
  QPointer<QWidget> w(Window);
  auto done = std::make_shared<bool>(false);
  Boxes.WhileShown = [w, Name, done](const TMessageDlgRequest &r) {
    if (*done)
      return;
    *done = true;
    QMessageBox box(QMessageBox::Critical, r.Caption, r.Msg, QMessageBox::Ok, w);
    box.show();
    SaveScreenshot(&box, Name + "-box");
  };
}

} // namespace kwtest
