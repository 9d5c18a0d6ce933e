#pragma once

// Answers the program's message boxes without a screen: each box is
// recorded, and answered by the next scripted answer (or a default).

#include "shell/messagedlg.h"

#include <deque>
#include <functional>
#include <vector>

namespace kwtest {

class ScriptedMessages : public IMessageDlgPresenter
{
public:
  struct Answer
  {
    int Result;
    bool ShowAgain = true; // the state the user leaves the check box in
  };

  ScriptedMessages() { MessageDlgs().SetPresenter(this); }
  ~ScriptedMessages() override
  {
    if (MessageDlgs().Presenter() == this)
      MessageDlgs().SetPresenter(nullptr);
  }
  ScriptedMessages(const ScriptedMessages &) = delete;
  ScriptedMessages &operator=(const ScriptedMessages &) = delete;

  void Push(int result, bool showAgain = true) { FAnswers.push_back({result, showAgain}); }
  // Used once the script has run out.
  int DefaultResult = mrOk;
  std::vector<TMessageDlgRequest> Shown;
  // Runs while a box is open, before its answer is given (what happens
  // meanwhile).
  std::function<void(const TMessageDlgRequest &)> WhileShown;

  int ShowMessageDlg(TMessageDlgRequest &r) override
  {
    Answer a{DefaultResult, r.ShowAgainValue};
    if (!FAnswers.empty()) {
      a = FAnswers.front();
      FAnswers.pop_front();
    }
    if (r.ShowAgainFlag)
      r.ShowAgainValue = a.ShowAgain;
    Shown.push_back(r);
    // Boxes shown meanwhile take the answers after this one.
    if (WhileShown)
      WhileShown(r);
    return a.Result;
  }

private:
  std::deque<Answer> FAnswers;
};

} // namespace kwtest
