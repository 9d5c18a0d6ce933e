/*
 * Adds a store through its property dialog and checks that at least one store exists.
 * CheckStorageExists counts the stores in the database and, when there are none and the user
 * agrees, hands over to AddStorage. Errors caught on the way are shown in a message box, and the
 * caller learns of them by the return value.
 */
#include "masterdata/ui/storageops.h"

#include "core/appdatamodule.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/frmstorageprop.h"
#include "masterdata/ui/frmwalprop.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"

qint64 AddStorage(QWidget *Parent, const std::function<void()> &OpenBilans)
{
  TAppDataModule *app = AppDataModule();
  if (!app || !NeedDataset(app->adtStorage)) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Brak połączenia z bazą danych."),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return -1;
  }
  TDbDataset &s = app->adtStorage;
  qint64 id = -1;
  try {
    s.Append();
    TfrmStorageProp dlg(Parent);
    // The dialog works on the row just appended, so a dialog not accepted must cancel the insert,
    // or the shared dataset would stay in insert state.
    if (!dlg.Execute(s)) {
      s.Cancel();
      return -1;
    }
    s.Post();
    id = s.PostedKey().value(0).toLongLong(); // the insert's own id

  } catch (const std::exception &e) {
    // A Post that failed can leave the new row pending; it is dropped before the error is shown.
    if (s.State() == TDbDataset::dsInsert)
      s.Cancel();
    ShowErrorBox(e);
    return -1;
  }
  // The store is already posted here, so answering No still returns its id.
  if (MessageDlgs().bsMessageDlg(QStringLiteral("Czy chcesz teraz sporządzić bilans otwarcia?"),
                                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                                 QStringLiteral("Otwarcie magazynu")) == mrYes &&
      OpenBilans)
    OpenBilans();
  return id;
}

bool CheckStorageExists(QWidget *Parent, const std::function<void()> &OpenBilans)
{
  TAppDataModule *app = AppDataModule();
  if (!app || !app->Connected()) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Brak połączenia z bazą danych."),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return false;
  }
  try {
    if (app->Connection().ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM storage")).toInt() > 0)
      return true;
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return false;
  }
  if (MessageDlgs().bsMessageDlg(
          QStringLiteral("Nie utworzono jeszcze żadnego magazynu. Czy utworzyć nowy magazyn?"),
          TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return false;
  return AddStorage(Parent, OpenBilans) > 0;
}
