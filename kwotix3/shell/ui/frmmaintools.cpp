/*
 * Connects the tools for the application's tables to the main window. RegisterMainTools stores one
 * callback per tool under a window name, and the main window later runs it by that name and gets a
 * dialog result back. The exports share one path: check the connection, ask for a file, build all
 * the bytes, then write. The imports of older data share a single object, reached from the tools
 * menu as well as from the database hooks and the start-up. The callbacks keep a pointer to the
 * main window, so they must not outlive it.
 */
#include "shell/ui/frmmaintools.h"

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/appschema.h"
#include "core/formatsettings.h"
#include "shell/applog.h"
#include "shell/appstartup.h"
#include "shell/maindbhooks.h"
#include "shell/maintools.h"
#include "shell/messagedlg.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/kwotix2import.h"

#include <QCoreApplication>

#include <QDate>

#include <memory>

namespace {

const QString KTableExportTitle = QStringLiteral("Wybierz plik do którego zapisać dane");
const QString KTableExportFilter =
    QStringLiteral("Arkusz danych CSV (Excel) (*.csv);;Jednolity plik kontrolny (*.xml)");

void Info(const QString &Msg)
{
  MessageDlgs().bsMessageDlg(Msg, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

void Error(const QString &Msg)
{
  MessageDlgs().bsMessageDlg(Msg, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Gives null both without a module and without an open connection, so callers have one case to
// test. The connection stays owned by the module.
TDbConnection *MainConnection()
{
  TAnyDacModule *m = AnyDacModule();
  return m && m->MainADConnection.Connected() ? &m->MainADConnection : nullptr;
}

// One table export: the file chosen, the bytes built and put in place whole.
int ExportTable(TfrmMain *w, const QString &Proposed, const QString &LogSource,
                QByteArray (*Build)(TDbConnection &, QChar))
{
  // The connection is checked before the file dialog, so the user does not choose a name in vain.
  // The result is mrNone without a connection, mrCancel without a file name, mrAbort after an
  // error and mrOk after a finished export.
  TDbConnection *c = MainConnection();
  if (!c) {
    Error(QStringLiteral("Brak połączenia z bazą danych."));
    return int(mrNone);
  }
  const QString chosen = w->TableExportFileName(KTableExportTitle, Proposed, KTableExportFilter);
  if (chosen.isEmpty())
    return int(mrCancel);
  const QString file = CsvFileName(chosen);
  try {
    if (!LogSource.isEmpty())
      LogInfo(LogSource, QStringLiteral("Preparing output file: ") + file);
    // Build has returned all its bytes before WriteFileWhole is called, so a query that fails does
    // not touch a file already there. An empty LogSource only leaves out the log lines.
    WriteFileWhole(file, Build(*c, FormatSettings().DecimalSeparator));
  } catch (const std::exception &e) {
    Error(DbErrorText(e));
    return int(mrAbort);
  }
  if (!LogSource.isEmpty())
    LogInfo(LogSource, QStringLiteral("Export finished."));
  Info(QStringLiteral("Plik został pomyślnie zapisany."));
  return int(mrOk);
}

} // namespace

void RegisterMainTools(TfrmMain &Main, std::function<QString()> DbfTransferFolder)
{
  TfrmMain *w = &Main;
  // The callbacks below each hold a share of this object, so it lives as long as one of them is
  // registered and needs no owner in the main window.
  auto older = std::make_shared<TKwotix2Import>(Main.Startup().Module(), Main.Startup().AppData(),
                                                Main.Startup().Settings().RegMain(), Main.DbHooks(),
                                                Main.Ksef);
  older->ProcessMessages = [] { QCoreApplication::processEvents(); };
  // Copied here and moved only on the next line; the other way round the hook would receive an
  // emptied function. It may be unset, which FormShowSteps tests before calling it.
  Main.DbHooks().DbfTransferFolder = DbfTransferFolder;
  older->DbfTransferFolder = std::move(DbfTransferFolder);
  older->RunDbfTransfer = [w] {
    w->OpenWindow(QStringLiteral("TfrmDbTransfer"),
                  QStringLiteral("Transfer danych z Kwotix 2.15"));
  };
  Main.RegisterWindow(QStringLiteral("ImportKwotix2"), [older](int) {
    older->ImportFromTools();
    return int(mrOk);
  });
  // FormShowSteps calls StartupImport after the database has been opened, and only if the user
  // accepted the import.
  Main.DbHooks().PrepareOlderImports = [older] { older->PrepareAtFirstOpening(); };
  Main.StartupImport = [older] { older->StartupImport(); };
  Main.RegisterWindow(QStringLiteral("ExportKontrahenci"), [w](int) {
    return ExportTable(w, QStringLiteral("Eksport_kontrahentów.csv"), QString(), KontrahenciCsv);
  });
  Main.RegisterWindow(QStringLiteral("ExportTowary"), [w](int) {
    return ExportTable(w,
                       QStringLiteral("Towary_") + w->Today().toString(QStringLiteral("yyyyMMdd")) +
                           QStringLiteral(".csv"),
                       QStringLiteral("actToolTableExportTowarExecute"), TowaryCsv);
  });
  Main.RegisterWindow(QStringLiteral("KorektaVAT"), [](int) {
    if (MessageDlgs().bsMessageDlg(
            QStringLiteral("Za chwilę nastąpi automatyczna korekta stawek VAT w cenach towarów w "
                           "tabeli towarów. Nastąpi zamiana stawek vat 22% na 23%, 7% na 8% oraz "
                           "3% na 5%. Czy chcesz wykonać tę czynność?"),
            TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
      return int(mrCancel);
    TDbConnection *c = MainConnection();
    if (!c) {
      Error(QStringLiteral("Brak połączenia z bazą danych."));
      return int(mrNone);
    }
    int changed = 0;
    try {
      // The error text tells the user that no price was changed, so KorektaVAT must keep to all or
      // nothing when it throws.
      changed = KorektaVAT(*c);
    } catch (const std::exception &e) {
      Error(QStringLiteral("Korekta stawek VAT nie powiodła się, żadna cena nie została "
                           "zmieniona.\r\nBłąd: ") +
            DbErrorText(e));
      return int(mrAbort);
    }
    // The correction goes straight to the database, so an open adtTowCena still shows the old
    // prices until it is refreshed. A closed one reads them anew when opened.
    if (TAppDataModule *app = AppDataModule(); app && app->adtTowCena.Active())
      app->adtTowCena.Refresh();
    Info(QStringLiteral("Korekta stawek VAT zakończona. Liczba zmienionych cen: %1.").arg(changed));
    return int(mrOk);
  });
}
