/*
 * Builds message box requests, hands them to the presenter and remembers chosen answers. The
 * public methods differ only in how they fill a request; all of them pass through Show, which puts
 * the buttons in order before the presenter sees them. The "show again" variant looks in the
 * answer list first and may return without any box.
 */
#include "shell/messagedlg.h"

#include "core/dbsettingsmanager.h"
#include "core/variablelist.h"

#include <algorithm>

// Help answers nothing, so it maps to mrNone. With no default label a compiler can warn when a new
// button is left out; the last return covers values outside the enum.
TModalResult ModalResultOf(TMsgDlgBtn button)
{
  switch (button) {
  case TMsgDlgBtn::mbYes:
    return mrYes;
  case TMsgDlgBtn::mbNo:
    return mrNo;
  case TMsgDlgBtn::mbOK:
    return mrOk;
  case TMsgDlgBtn::mbCancel:
    return mrCancel;
  case TMsgDlgBtn::mbAbort:
    return mrAbort;
  case TMsgDlgBtn::mbRetry:
    return mrRetry;
  case TMsgDlgBtn::mbIgnore:
    return mrIgnore;
  case TMsgDlgBtn::mbAll:
    return mrAll;
  case TMsgDlgBtn::mbNoToAll:
    return mrNoToAll;
  case TMsgDlgBtn::mbYesToAll:
    return mrYesToAll;
  case TMsgDlgBtn::mbHelp:
    return mrNone;
  case TMsgDlgBtn::mbClose:
    return mrClose;
  }
  return mrNone;
}

QString DefaultDlgCaption(TMsgDlgType type)
{
  switch (type) {
  case TMsgDlgType::mtWarning:
    return QStringLiteral("Ostrzeżenie");
  case TMsgDlgType::mtError:
    return QStringLiteral("Błąd");
  case TMsgDlgType::mtInformation:
    return QStringLiteral("Informacja");
  case TMsgDlgType::mtConfirmation:
    return QStringLiteral("Potwierdzenie");
  }
  return QString();
}

// Can be null, so callers must check. Once AnswerList is set its result stands, even a null one,
// and the settings manager is not asked.
TVariableList *TMessageDlgs::Answers() const
{
  if (AnswerList)
    return AnswerList();
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

int TMessageDlgs::Show(TMessageDlgRequest &r)
{
  // A set has no order of its own: buttons always come in the fixed order.
  std::sort(r.Buttons.begin(), r.Buttons.end());
  // unique drops only neighbouring equals, so it relies on the sort: Cancel, Yes, Cancel becomes
  // Yes, Cancel.
  r.Buttons.erase(std::unique(r.Buttons.begin(), r.Buttons.end()), r.Buttons.end());
  if (!FPresenter) {
    qWarning("Message box without a window: %s", qPrintable(r.Msg));
    return mrNone;
  }
  return FPresenter->ShowMessageDlg(r);
}

int TMessageDlgs::bsMessageDlg(const QString &Msg, TMsgDlgType DlgType,
                               const TMsgDlgButtons &Buttons, const QString &Caption,
                               std::optional<TMsgDlgBtn> DefaultButton)
{
  TMessageDlgRequest r{Msg, DlgType, Buttons, Caption, {}, false, true, DefaultButton};
  return Show(r);
}

// Captions must follow the enum's order, not the order of Buttons: for No, Yes with texts "A",
// "B", the Yes button gets "A".
int TMessageDlgs::bsMessageDlgBtn(const QString &Msg, TMsgDlgType DlgType, const QString &Caption,
                                  const QStringList &Captions, const TMsgDlgButtons &Buttons,
                                  bool CloseAnswers)
{
  TMessageDlgRequest r{Msg, DlgType, Buttons, Caption, Captions, false, true};
  r.CloseAnswers = CloseAnswers;
  return Show(r);
}

int TMessageDlgs::bsMessageDlgShowAgain(const QString &Msg, TMsgDlgType DlgType,
                                        const TMsgDlgButtons &Buttons,
                                        const QString &ShowAgainSettingName,
                                        const QString &PrevAnswerSettingName,
                                        int RememberOnlyResult)
{
  TMessageDlgRequest r{Msg, DlgType, Buttons, QString(), {}, true, true};
  TVariableList *list = Answers();
  if (list && list->Exists(ShowAgainSettingName) && !list->IsEmpty(ShowAgainSettingName))
    r.ShowAgainValue = list->GetBoolean(ShowAgainSettingName);
  // The value starts as true and turns false only when read from the list, so the list is not null
  // here.
  if (!r.ShowAgainValue)
    return list->GetItemByName(PrevAnswerSettingName).GetAsInteger();
  const int result = Show(r);
  list = Answers(); // the box runs the message loop; the database may have gone
  // With mrYes as RememberOnlyResult, Yes with "show again" off stores false and 6, and the next
  // call returns 6 without a box. Answering No stores nothing, so the question comes back.
  if (list && result == RememberOnlyResult) {
    list->SetBoolean(ShowAgainSettingName, r.ShowAgainValue);
    list->SetInteger(PrevAnswerSettingName, result);
  }
  return result;
}

TMessageDlgs &MessageDlgs()
{
  // Created at the first call; every caller shares its presenter and AnswerList.
  static TMessageDlgs instance;
  return instance;
}
