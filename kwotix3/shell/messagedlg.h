#pragma once

#include "core/anydacmodule.h" // TMsgDlgType

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class TVariableList;

// Buttons of a message box, in the order they are shown and take the texts
// of a caption list.
enum class TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

// The modal result of a box; the numbers are stored as remembered answers,
// so they never change.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
  mrClose = 11,
};
TModalResult ModalResultOf(TMsgDlgBtn button);

// One box to show. Buttons are sorted into their fixed order before showing.
struct TMessageDlgRequest
{
  QString Msg;
  TMsgDlgType DlgType = TMsgDlgType::mtInformation;
  TMsgDlgButtons Buttons;
  QString Caption;            // empty: the standard title of the message type
  QStringList Captions;       // texts of the buttons in turn; missing ones keep theirs
  bool ShowAgainFlag = false; // offer the check box
  bool ShowAgainValue = true; // its state; true = show the box again
  // The button that Enter presses (none: the presenter's own choice).
  std::optional<TMsgDlgBtn> DefaultButton;
  // Escape or the window's close button answer as Cancel (or No) would;
  // false, for a box whose every button decides something: they answer
  // mrNone.
  bool CloseAnswers = true;
};

// Shows boxes: a window in the program, a script in tests.
class IMessageDlgPresenter
{
public:
  virtual ~IMessageDlgPresenter() = default;
  // Returns the pressed button's result; may change ShowAgainValue.
  virtual int ShowMessageDlg(TMessageDlgRequest &Request) = 0;
};

// The standard title of a message type ("Ostrzeżenie", "Błąd", ...).
QString DefaultDlgCaption(TMsgDlgType type);

// The message boxes every window uses, remembering answers in the database
// settings list.
class TMessageDlgs
{
public:
  // None: boxes are logged and answered mrNone, so no question is taken as Yes.
  void SetPresenter(IMessageDlgPresenter *presenter) { FPresenter = presenter; }
  IMessageDlgPresenter *Presenter() const { return FPresenter; }
  // Where remembered answers live; by default the settings manager's DbMain.
  std::function<TVariableList *()> AnswerList;

  int bsMessageDlg(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons,
                   const QString &Caption = QString(),
                   std::optional<TMsgDlgBtn> DefaultButton = std::nullopt);
  int bsMessageDlgBtn(const QString &Msg, TMsgDlgType DlgType, const QString &Caption,
                      const QStringList &Captions, const TMsgDlgButtons &Buttons,
                      bool CloseAnswers = true);
  // A stored "do not show again" returns the stored answer without a box. The
  // answer is remembered only when it equals RememberOnlyResult.
  int bsMessageDlgShowAgain(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons,
                            const QString &ShowAgainSettingName,
                            const QString &PrevAnswerSettingName, int RememberOnlyResult);

private:
  int Show(TMessageDlgRequest &r);
  TVariableList *Answers() const;
  IMessageDlgPresenter *FPresenter = nullptr;
};

// The program's one instance (it lives for the whole run; the main window
// sets its presenter).
TMessageDlgs &MessageDlgs();
