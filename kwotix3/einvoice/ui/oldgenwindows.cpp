/*
 * Registers two window openers with the main window under their names. Each opener first checks
 * the database connection, then creates its form on first use and shows the same one again later.
 * The transfer form runs modally, while the import form stays open beside the main window.
 */
#include "einvoice/ui/oldgenwindows.h"

#include "core/appdatamodule.h"
#include "core/kwotixdatamodule.h"
#include "einvoice/ui/frmdbtransfer.h"
#include "einvoice/ui/frmimportdok.h"
#include "shell/messagedlg.h"
#include "shell/ui/frmmain.h"

#include <QPointer>

namespace {

bool Connected()
{
  TAppDataModule *app = AppDataModule();
  if (app && app->Connected())
    return true;
  MessageDlgs().bsMessageDlg(QStringLiteral("Brak połączenia z bazą danych."), TMsgDlgType::mtError,
                             {TMsgDlgBtn::mbOK});
  return false;
}

} // namespace

void RegisterOldGenWindows(TfrmMain &Main)
{
  TfrmMain *w = &Main;
  Main.RegisterWindow(QStringLiteral("TfrmDbTransfer"), [w](int) {
    if (!Connected())
      return int(mrNone);
    // Made once and kept, so its log stays for the run.
    static QPointer<TfrmDbTransfer> form;
    // The QPointer turns null if the form is destroyed, so the next call makes a new one instead
    // of using a dangling pointer.
    if (!form)
      form = new TfrmDbTransfer(*AppDataModule(), KwotixDataModule(), w);
    form->exec();
    return int(mrOk);
  });
  Main.RegisterWindow(QStringLiteral("TfrmImportDok"), [w](int) {
    if (!Connected())
      return int(mrNone);
    static QPointer<TfrmImportDok> form;
    if (!form) {
      form = new TfrmImportDok(*AppDataModule(), w);
      // An empty guid counts as not open, without asking the main window.
      form->IsDocOpened = [w](const QString &guid) {
        TCustomFrmDok *df = nullptr;
        return !guid.isEmpty() && w->IsDocOpened(guid, df);
      };
      form->CreateFrmDok = [w](QIODevice &stream) { w->CreateFrmDok(stream); };
    }
    form->show();
    form->raise();
    form->activateWindow();
    return int(mrOk);
  });
}
