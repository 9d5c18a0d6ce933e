#include "app/mainwiring.h"

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/dbmaincurrent.h"
#include "core/exception.h"
#include "core/helptopics.h"
#include "core/pathtool.h"
#include "core/ui/frmhtmlviewer.h"
#include "docwindows/dokloader.h"
#include "docwindows/doksettled.h"
#include "docwindows/dokstore.h"
#include "docwindows/ksefdoctasks.h"
#include "docwindows/ui/frmdokset.h"
#include "docwindows/ui/frmdoktowar.h"
#include "docwindows/ui/frmdoktowary.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "docwindows/ui/frmmakeout.h"
#include "docwindows/ui/frmnewdok.h"
#include "docwindows/ui/vrreportdokform.h"
#include "einvoice/ksefclient.h"
#include "einvoice/ksefdocenvsource.h"
#include "einvoice/ksefexporter.h"
#include "einvoice/ksefissuecheck.h"
#include "einvoice/ksefutils.h"
#include "einvoice/ui/dokexport.h"
#include "einvoice/ui/frmdbtransfer.h"
#include "einvoice/ui/frmexportdoksheet.h"
#include "einvoice/ui/frmimport.h"
#include "einvoice/ui/frmksefcertlogin.h"
#include "einvoice/ui/frmksefclient.h"
#include "einvoice/ui/frmksefinvoices.h"
#include "einvoice/ui/oldgenwindows.h"
#include "masterdata/stawki.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmkurs.h"
#include "masterdata/ui/frmstorage.h"
#include "masterdata/ui/frmstoragedok.h"
#include "masterdata/ui/frmwaluty.h"
#include "masterdata/ui/masterdatawindows.h"
#include "masterdata/walutytable.h"
#include "printing/ui/frmprintselect.h"
#include "printing/ui/frmreport.h"
#include "printing/ui/frmrepsprzedaz.h"
#include "printing/ui/frmsendmail.h"
#include "printing/ui/frmstoragedokprev.h"
#include "printing/ui/vrqprinter.h"
#include "shell/applog.h"
#include "shell/appstartup.h"
#include "shell/messagedlg.h"
#include "shell/shelllinks.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/frmmaintools.h"
#include "shell/ui/frmprogress.h"
#include "shell/ui/programprinter.h"
#include "shell/versioninfo.h"

#include <QAction>
#include <QPointer>
#include <QUrl>

#include <functional>

namespace {

// Start-up and shutdown go on when a KSeF task fails; the log keeps why.
void Logged(const std::function<void()> &task)
{
  try {
    task();
  } catch (const std::exception &e) {
    LogInfo(QStringLiteral("KsefClient"), QString::fromUtf8(e.what()));
  }
}

// The documents export of the tools menu; its options dialog lives as long
// as the window, so its choices stay for the run.
void RegisterDokExport(TfrmMain &Main)
{
  TfrmMain *w = &Main;
  auto *sheet = new TfrmExportDokSheet(w);
  Main.RegisterWindow(QStringLiteral("ExportDocuments"), [w, sheet](int) {
    TAppDataModule *app = AppDataModule();
    // The seller as stored now, should another workstation have changed it.
    CurrentDbMain();
    TVariableList *db = w->Startup().Settings().DbMain();
    if (!AnyDacModule() || !app || !db)
      return int(mrNone);
    TDokStore store(AnyDacModule()->MainADConnection, app);
    TDokExport x(*app, store, *db, w, sheet);
    x.DataFolder = PathTool().LocalAppData();
    x.SystemVersion = ProgramFileVersion();
    x.MainCaption = w->windowTitle();
    x.Progress = &FrmProgress();
    x.SaveFileName = [w](const QString &title, const QString &filter, const QString &proposed) {
      return w->TableExportFileName(title, proposed, filter);
    };
    x.MessageDlg = [w](QMessageBox::Icon icon, const QString &title, const QString &text,
                       QMessageBox::StandardButtons buttons) {
      QMessageBox b(icon, title, text, buttons, w);
      return QMessageBox::StandardButton(b.exec());
    };
    x.EditSettings = [w] {
      return w->OpenWindow(QStringLiteral("TfrmSettings"), QStringLiteral("Ustawienia")) == mrOk;
    };
    x.OpenWithShell = [w](const QString &path) { w->OpenWithShell(QUrl::fromLocalFile(path)); };
    x.ExportDocuments();
    return int(mrOk);
  });
}

// The first generation's import, made once; its path stays between showings.
void RegisterFirstGenImport(TfrmMain &Main)
{
  auto *dlg = new TfrmImport(Main.Startup().AppData(), &Main);
  Main.RegisterWindow(QStringLiteral("TfrmImport"), [dlg](int) {
    return dlg->exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
  });
}

// The document window's "&Wyślij pocztą e-mail" runs the main window's mail
// action, and a refusal over the seller's data its settings (opened on the
// seller's page); the other names go on to the handlers before it.
struct TDokMailAction
{
  QPointer<TfrmMain> Main;
  std::function<void(TVrReportDokForm &, const QString &)> Next;
  void operator()(TVrReportDokForm &w, const QString &Name) const
  {
    const char *own = Name == u"actEmail"            ? "actFileMail"
                      : Name == u"actSellerSettings" ? "actFileSettings"
                                                     : nullptr;
    if (own && Main) {
      if (QAction *a = Main->Action(QLatin1String(own)))
        a->trigger();
      return;
    }
    if (Next)
      Next(w, Name);
  }
};

void RegisterDokMail(TfrmMain &Main)
{
  RegisterSendMail(Main);
  auto &h = TVrReportDokForm::ActionHandler();
  if (auto *m = h.target<TDokMailAction>())
    m->Main = &Main;
  else
    h = TDokMailAction{&Main, h};
}

// The one report window of the run and the reports that prepare it.
TfrmReport &ReportWindow(TfrmMain *Main)
{
  static QPointer<TfrmReport> report;
  if (!report)
    report = new TfrmReport(Main);
  return *report;
}

void RegisterReports(TfrmMain &Main)
{
  TfrmMain *w = &Main;
  Main.RegisterWindow(QStringLiteral("TfrmReport.Niezaplacone"), [w](int) {
    TAppDataModule *app = AppDataModule();
    if (!AnyDacModule() || !app)
      return int(mrNone);
    TfrmReport &r = ReportWindow(w);
    r.Common.Query = &app->qDokument;
    r.Common.Kontrahenci = &app->adtKontrahent;
    try {
      if (!PrepareUnpaidReport(r, AnyDacModule()->MainADConnection))
        return int(mrCancel);
    } catch (const std::exception &e) {
      MessageDlgs().bsMessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError,
                                 {TMsgDlgBtn::mbOK});
      return int(mrNone);
    }
    return r.exec();
  });
  // The sales summary for all buyers, or for the contractor of the tag; the
  // documents open through a store that lives while the dialog and the
  // report it shows are open.
  auto sales = [w](int KontrahentID) {
    TAppDataModule *app = AppDataModule();
    if (!AnyDacModule() || !app)
      return int(mrNone);
    static QPointer<TfrmRepSprzedaz> dlg;
    if (!dlg)
      dlg = new TfrmRepSprzedaz(w);
    TfrmReport &r = ReportWindow(w);
    TDokStore store(AnyDacModule()->MainADConnection, app);
    r.Common.Query = &app->qDokument;
    r.Common.Kontrahenci = &app->adtKontrahent;
    r.Common.OpenDok = [&store](int id) { return store.OpenDokToMemory(id); };
    dlg->Report = &r;
    dlg->Query = &app->qDokument;
    dlg->KontrahentID = KontrahentID;
    const int result = dlg->exec();
    r.Common.OpenDok = nullptr;
    return result;
  };
  Main.RegisterWindow(QStringLiteral("TfrmRepSprzedaz"), [sales](int) { return sales(-1); });
  Main.RegisterWindow(QStringLiteral("TfrmRepSprzedaz.KontrahentID"),
                      [sales](int Tag) { return sales(Tag); });
}

} // namespace

struct TMainWiring::TData
{
  QPointer<TfrmMain> Main;
  QPointer<TfrmKsefClient> Console;
  QPointer<TfrmKsefCertLogin> CertLogin;
  QPointer<TfrmKsefInvoices> Invoices;
};

void RegisterProgramWindows(TfrmMain &Main)
{
  TfrmMain *w = &Main;
  Main.RegisterWindow(QStringLiteral("TfrmWaluty"), [w](int) {
    return AnyDacModule() ? ShowFrmWaluty(w, AnyDacModule()->MainADConnection) : 0;
  });
  RegisterMasterDataWindows(Main);
  RegisterPrintSelect(Main);
  RegisterDokMail(Main);
  RegisterNewDok(Main);
  RegisterIssuing(Main);
  RegisterDokumentyWindows(Main);
  RegisterDokWindows();
  RegisterDokLineWindows(Main);
  RegisterDokSet(Main);
  RegisterDokExport(Main);
  RegisterFirstGenImport(Main);
  RegisterMainTools(Main, [] { return TfrmDbTransfer::DefaultDbPath(); });
  RegisterOldGenWindows(Main);
  RegisterReports(Main);
}

TMainWiring::TMainWiring(TfrmMain &Main)
    : FData(std::make_unique<TData>()), FKsef(std::make_unique<TKsefClient>())
{
  FData->Main = &Main;
  TfrmMain *w = &Main;
  TKsefClient *ksef = FKsef.get();

  // The shell shows names that the e-invoicing layer above it defines.
  KsefEnvironmentNameHook() = [](const QString &env) { return KsefEnvironmentName(env); };
  RegisterHelpTopics();
  // Reports print on the program's one printer.
  vrUseQPrinter(&ProgramPrinter());
  TDictWindow::ShowHelpTopic() = [](const QString &key) { ShowHelpTopic(key); };
  // E-invoice documents link to the configured verification addresses.
  static const TKsefConfiguredDocEnv docEnv;
  SetKsefDocEnv(&docEnv);
  SetDocQuestion([](const QString &q) {
    return MessageDlgs().bsMessageDlg(q, TMsgDlgType::mtConfirmation,
                                      {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes;
  });
  SetDocLog([](const QString &text) { LogInfo(QStringLiteral("Dokument"), text); });

  RegisterProgramWindows(Main);
  // Amounts take their currency's format from the database as soon as it is open.
  AttachSharedWalutyTable(Main.Startup().AppData());
  // A database of an earlier version gets the table of settled advances
  // filled from its stored settlements.
  doksettled::FillWhenMade(Main.Startup().AppData());
  // Printed rate names come from the VAT-rate dictionary.
  SetVatRateNames(&Stawki());
  // The line editor chooses goods of a store, with a price, in the stock browser.
  TfrmDokTowar::StorageBrowser() = [](QWidget *, qint64, qint64 &TowId, qint64 &StoreId) {
    TfrmStorage *s = StorageWindow();
    if (!s)
      return false;
    s->TryGetCena = true;
    const bool chosen = ShowDictWindow(s) == mrOk;
    s->TryGetCena = false;
    TowId = s->SelectedTowId;
    StoreId = s->StoreId;
    return chosen;
  };
  // A saved warehouse document is shown in its printout.
  TfrmStorageDok::ShowPrintout() = [w](QWidget *parent, TDokMagazynowy &dok) {
    TfrmStorageDokPrev prev(parent ? parent : w);
    prev.ExecuteProject(dok, w->Startup().Settings().DbMain());
  };

  // The document windows reach the console's sending and status tasks, and
  // the FA(3) exporter.
  SetKsefDocTasks(ksef);
  KsefDocExporter() = [](QIODevice &stream, TDokument &dok) {
    try {
      TKsefExporter().ExportToKsef(&stream, dok);
    } catch (const Exception &e) {
      throw Exception(KsefExportUserMessage(e.Message()));
    }
  };
  KsefDocChecker() = [](TDokument &dok) { return KsefIssueRefusal(dok); };
  Main.Ksef.TaskInit = [ksef](const QString &env) { Logged([&] { ksef->TaskInit(env); }); };
  Main.Ksef.TaskLogin = [ksef] { Logged([&] { ksef->TaskLogin(true); }); };
  Main.KsefLogout = [ksef] { ksef->TaskLogout(); };
  // The console window, made once; its tasks show and hide it.
  FConsole = new TfrmKsefClient(*ksef, &Main);
  FData->Console = FConsole;
  FConsole->VerifyConnection = []() -> TDbConnection * {
    return AnyDacModule() ? &AnyDacModule()->MainADConnection : nullptr;
  };
  TfrmKsefClient *console = FConsole;
  Main.RegisterWindow(QStringLiteral("TfrmKsefClient"), [console](int) {
    console->show();
    console->raise();
    console->activateWindow();
    return int(mrNone);
  });
  // The certificate window, made once, answers the console's certificate login.
  auto *certLogin = new TfrmKsefCertLogin(*ksef, &Main);
  FData->CertLogin = certLogin;
  console->ChooseCertificate = [certLogin](QString &tp) {
    if (certLogin->exec() != QDialog::Accepted || certLogin->SelectedCertThumbprint.isEmpty())
      return false;
    tp = certLogin->SelectedCertThumbprint;
    return true;
  };
  // The invoice browser, made once, shown after each download.
  auto *invoices = new TfrmKsefInvoices(*ksef, Main.Startup().AppData().qKsefInvoices, &Main);
  FData->Invoices = invoices;
  invoices->Connection = []() -> TDbConnection * {
    return AnyDacModule() ? &AnyDacModule()->MainADConnection : nullptr;
  };
  console->ShowInvoices = [invoices](const QString &subject) {
    invoices->SubjectType = subject;
    invoices->exec();
  };
  // The main window's invoice actions download first, then show the browser.
  Main.RegisterWindow(QStringLiteral("TfrmKsefInvoices.Sales"), [console](int) {
    console->btnKseFInvoicesSellerClick();
    return int(mrNone);
  });
  Main.RegisterWindow(QStringLiteral("TfrmKsefInvoices.Purchases"), [console](int) {
    console->btnKseFInvoicesBuyerClick();
    return int(mrNone);
  });
  // Documents opened from files and blobs: the rate question and QR pictures.
  TDokLoader::DefaultAskKurs() = [w](TDokSprzedazy &d) {
    TfrmKurs dlg(w);
    dlg.UstawKursDokumentu(d);
  };
  TDokLoader::DefaultMakeQRCode() = [ksef](const QString &text, const QString &file) {
    ksef->TaskMakeQRCode(text, file);
  };
  Main.CheckWebsite = [w] { w->RunVersionCheck(); };
  Main.UpdaterDownload = [ksef](const QString &url, const QString &path,
                                TDownloadProgressEvent progress) {
    // The console's progress event stays the updater's afterwards.
    ksef->Runner.OnProgress = std::move(progress);
    ksef->TaskDownloadFile(url, path);
  };
}

TMainWiring::~TMainWiring()
{
  TDokLoader::DefaultAskKurs() = nullptr;
  TDokLoader::DefaultMakeQRCode() = nullptr;
  TfrmStorageDok::ShowPrintout() = nullptr;
  TfrmDokTowar::StorageBrowser() = nullptr;
  SetKsefDocTasks(nullptr);
  KsefDocExporter() = nullptr;
  KsefDocChecker() = nullptr;
  if (TfrmMain *m = FData->Main) {
    m->Ksef.TaskInit = nullptr;
    m->Ksef.TaskLogin = nullptr;
    m->KsefLogout = nullptr;
    m->UpdaterDownload = nullptr;
    m->RegisterWindow(QStringLiteral("TfrmKsefClient"), nullptr);
    m->RegisterWindow(QStringLiteral("TfrmKsefInvoices.Sales"), nullptr);
    m->RegisterWindow(QStringLiteral("TfrmKsefInvoices.Purchases"), nullptr);
  }
  // The console is the window's child; it may be gone with the window.
  if (TfrmKsefClient *c = FData->Console) {
    c->ChooseCertificate = nullptr;
    c->ShowInvoices = nullptr;
  }
  delete FData->Invoices.data();
  delete FData->CertLogin.data();
  delete FData->Console.data();
}

std::unique_ptr<TMainWiring> WireMainWindow(TfrmMain &Main)
{
  return std::make_unique<TMainWiring>(Main);
}
