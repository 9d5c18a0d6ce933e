#pragma once

// The whole document path as a user walks it: the main window wired as the
// program wires it, over its own SQLite database seeded with a seller and a
// contractor. Each step of the path is a helper here, so a test adds its own
// steps after the ones it needs.

#include "app/mainwiring.h"
#include "core/anydacmodule.h"
#include "core/dbsettingsmanager.h"
#include "core/user.h"
#include "documents/dokksefbase.h"
#include "documents/doksprzedazy.h"
#include "docwindows/dokstore.h"
#include "docwindows/ui/frmdoktowar.h"
#include "docwindows/ui/frmmakeout.h"
#include "docwindows/ui/frmnewdok.h"
#include "docwindows/ui/vrreportdokform.h"
#include "einvoice/ksefclient.h"
#include "kwotix3/shell/shelltest.h"
#include "platform/dbquery.h"
#include "printing/vrreport.h"
#include "shell/appstartup.h"
#include "shell/shelllinks.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/shellopen.h"
#include "support/privatekeyring.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/shortcutwarnings.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace docpath {

// The seeded firm and its contractor, as a user would type them.
inline const QString KSellerName = QStringLiteral("Pracownia Stolarska Dąb Sp. z o.o.");
inline const QString KSellerAddress = QStringLiteral("ul. Leśna 12, 30-001 Kraków");
inline const QString KSellerNip = QStringLiteral("6762461615");
inline const QString KBuyerName = QStringLiteral("Hurtownia Zielony Liść S.A.");
inline const QString KBuyerAddress = QStringLiteral("ul. Polna 3, 00-950 Warszawa");
inline const QString KBuyerNip = QStringLiteral("5252248481");

class DocPathTest : public kwtest::HomeTest
{
protected:
  // Seeds the database, then starts the wired main window on it. A fixture
  // of later steps may seed more by overriding Seed (calling this one).
  void SetUp() override
  {
    Boxes.DefaultResult = mrYes;
    {
      const auto s = kwtest::StartWithDatabase();
      Seed(*s->Settings().DbMain());
    }
    W = std::make_unique<TfrmMain>();
    Wiring = WireMainWindow(*W);
    kwtest::ShowAndWaitForStartup(*W);
    W->resize(1100, 850);
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
  }
  void TearDown() override
  {
    // A step for a window that never opened is a fault of the test; it goes
    // with the fixture instead of running in the next test's start-up.
    ModalSteps.ExpectNoneLeft();
    // Document windows first: they may still ask through the wiring's hooks.
    if (W)
      W->MdiArea()->closeAllSubWindows();
    Wiring.reset();
    W.reset();
    KsefEnvironmentNameHook() = nullptr;
    CurrentUser().Logout();
    // No key of the path ran into two actions at once.
    const QStringList shortcuts = kwtest::ShortcutWarnings::Take();
    EXPECT_TRUE(shortcuts.isEmpty()) << shortcuts.join('\n').toStdString();
  }

  TDBSettings &Db() { return *W->Startup().Settings().DbMain(); }
  TDbConnection &Conn() { return AnyDacModule()->MainADConnection; }

  // The seller in the firm's settings, one contractor in the table; the
  // steps open their documents themselves; KSeF off unless a step's
  // fixture turns it on.
  virtual void Seed(TDBSettings &Db)
  {
    Db.SetString("SprzedNazwa", KSellerName);
    Db.SetString("SprzedAdres", KSellerAddress);
    Db.SetString("SprzedNIP", KSellerNip);
    Db.SetString("SprzedKodKraju", "PL");
    Db.SetBoolean("SprzedVAT", true);
    Db.SetBoolean("ItfAutoCreateNewDok", false);
    Db.SetBoolean("KsefEnable", false);
    Db.Save();
    BuyerId = AddContractor("ZIELONY", KBuyerName, KBuyerAddress, KBuyerNip, 14);
    // One goods item in the catalogue with its price, for the line editor's search.
    TDbQuery t(&Conn());
    t.SetSQL("INSERT INTO towar (symbol, nazwa, jm, ilosc, usluga, gtu, pkwiu) "
             "VALUES ('BLAT', 'Blat dębowy', 'szt.', 10, 0, 0, '')");
    t.Execute();
    GoodsId = int(t.LastInsertId());
    TDbQuery c(&Conn());
    c.SetSQL("INSERT INTO tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat, opis) "
             "VALUES (:t, 100, 0, 'PLN', 0.23, 'detal')");
    c.Bind("t", GoodsId).Execute();
  }

  int AddContractor(const QString &Symbol, const QString &Name, const QString &Address,
                    const QString &Nip, int Termin)
  {
    TDbQuery q(&Conn());
    q.SetSQL("INSERT INTO kontrahent (symbol, nazwa, adres, nip, rabat, termin) "
             "VALUES (:s, :n, :a, :nip, 0, :t)");
    q.Bind("s", Symbol).Bind("n", Name).Bind("a", Address).Bind("nip", Nip).Bind("t", Termin);
    q.Execute();
    return int(q.LastInsertId());
  }

  // Runs Step on the modal window the next action opens; the action must
  // open one.
  void OnModal(std::function<void(QWidget *)> Step)
  {
    ModalSteps.Queue([this, Step] {
      QWidget *m = QApplication::activeModalWidget();
      ModalSeen = m != nullptr;
      if (m)
        Step(m);
    });
  }

  void Trigger(const char *Action)
  {
    W->UpdateActions();
    QAction *a = W->Action(Action);
    ASSERT_NE(a, nullptr) << Action;
    ASSERT_TRUE(a->isEnabled()) << Action;
    a->trigger();
  }

  // "Nowy dokument" from the main window, the kind chosen in the dialog, OK.
  TVrReportDokForm *NewDocument(int DokTyp = 501)
  {
    ModalSeen = false;
    OnModal([DokTyp](QWidget *m) {
      auto *d = qobject_cast<TfrmNewDok *>(m);
      if (!d)
        return;
      // Advance and pro forma kinds: their invoice kind, then "Zaliczkowa"
      // or "Pro forma".
      int base = DokTyp, rodzaj = 0;
      if (DokTyp >= 651 && DokTyp <= 656)
        base = DokTyp - 150, rodzaj = 1;
      else if (DokTyp >= 601 && DokTyp <= 606)
        base = DokTyp - 100, rodzaj = 2;
      for (int r = 0; r < d->lbxTyp->count(); ++r)
        if (d->lbxTyp->item(r)->data(Qt::UserRole).toInt() == base)
          d->lbxTyp->setCurrentRow(r);
      if (rodzaj > 0)
        d->lbxRodzaj->setCurrentRow(rodzaj);
      d->btnOK->click();
    });
    Trigger("actFileNew");
    EXPECT_TRUE(ModalSeen) << "the new-document dialog";
    auto *f = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
    EXPECT_NE(f, nullptr) << "a document window is active";
    if (f)
      QCoreApplication::processEvents();
    return f;
  }

  // Types into "Znajdź nabywcę" and lets the search timer run.
  void FindBuyer(TVrReportDokForm &F, const QString &Text)
  {
    F.actNabywca->trigger();
    F.edtNabywca->setFocus();
    F.edtNabywca->clear();
    F.edtNabywca->setText(Text);
    QDeadlineTimer deadline(3000);
    while ((F.NeedSearch || F.tmrAutoSearch->isActive()) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(F.NeedSearch) << "the search ran";
  }

  // A line added through the document's own model.
  static TTowar *AddLine(TVrReportDokForm &F, const QString &Symbol, const QString &Name,
                         double Ilosc, const char *Cena, const char *Stawka)
  {
    return F.Sales()->Towary().NewTowar(Symbol, Name, "", "", "szt.", "", "", -1, Ilosc,
                                        Currency::Parse(QString::fromLatin1(Cena)), false, false, 0,
                                        Currency::Parse(QString::fromLatin1(Stawka)), Currency(), 0,
                                        Currency(), "", "", QDate(), Currency(), false);
  }

  // Types a search text into the line editor and lets its search run.
  static void SearchGoods(TfrmDokTowar &E, const QString &Search)
  {
    E.cmbSearch->setFocus();
    E.cmbSearch->setEditText(Search);
    QDeadlineTimer deadline(3000);
    while (E.NeedSearch && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GT(E.TowId(), 0) << "found in the catalogue";
  }
  // "D&odaj towar" with the line editor: goods found by a search text in the
  // catalogue, taken with their price, in a quantity.
  void AddLineFromCatalogue(TVrReportDokForm &F, const QString &Search, const QString &Ilosc,
                            const std::string &Shot = {})
  {
    ModalSeen = false;
    OnModal([=](QWidget *m) {
      auto *e = qobject_cast<TfrmDokTowar *>(m);
      ASSERT_NE(e, nullptr) << m->metaObject()->className();
      EXPECT_EQ(e->windowTitle(), "Dodaj towar");
      SearchGoods(*e, Search);
      e->edtIlosc->setText(Ilosc);
      if (!Shot.empty())
        kwtest::SaveScreenshot(e, Shot);
      e->btnOK->click();
    });
    F.actDodajTowar->trigger();
    EXPECT_TRUE(ModalSeen) << "the line editor";
  }
  // "D&odaj towar" with a line typed by hand: name, unit, the rate's list
  // text ("8%") and the gross unit price.
  void AddTypedLine(TVrReportDokForm &F, const QString &Name, const QString &Jm,
                    const QString &Rate, const QString &Brutto, const std::string &Shot = {})
  {
    ModalSeen = false;
    OnModal([=](QWidget *m) {
      auto *e = qobject_cast<TfrmDokTowar *>(m);
      ASSERT_NE(e, nullptr) << m->metaObject()->className();
      e->mmoNazwa1->setPlainText(Name);
      e->cmbJM1->setEditText(Jm);
      e->cmbStawkaVat->setCurrentIndex(e->cmbStawkaVat->findText(Rate));
      EXPECT_GE(e->cmbStawkaVat->currentIndex(), 0) << Rate.toStdString();
      e->edtBrutto->setText(Brutto);
      EXPECT_EQ(e->TowId(), -1) << "typed by hand";
      if (!Shot.empty())
        kwtest::SaveScreenshot(e, Shot);
      e->btnOK->click();
    });
    F.actDodajTowar->trigger();
    EXPECT_TRUE(ModalSeen) << "the line editor";
  }
  // A saved document's entry, read by Python's zip reader.
  static std::string KwEntry(const QString &File)
  {
    const kwtest::ProcessResult r = kwtest::RunProcess(
        {"python3", "-c",
         "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
         "assert len(z.namelist()) == 1\nsys.stdout.buffer.write(z.read(z.namelist()[0]))",
         File.toStdString()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
  }

  // One tick of the window's refresh timer, as 500 ms of waiting would give.
  static void Refresh(TVrReportDokForm &F) { F.tmrDokTimer(); }

  // The pages as PrintOnCanvas draws them, on a PDF read back with poppler.
  QString PagesText(TVrReportDokForm &F, int Dpi = 300)
  {
    const QString pdf = QString::fromStdString((Tmp.path() / "pages.pdf").string());
    {
      QPdfWriter writer(pdf);
      writer.setResolution(Dpi);
      writer.setPageSize(QPageSize(QPageSize::A4));
      writer.setPageMargins(QMarginsF());
      QPainter p(&writer);
      for (int i = 0; i < F.PagesCount(); ++i) {
        if (i > 0)
          writer.newPage();
        F.PrintOnCanvas(&p, i, Dpi);
      }
    }
    return QString::fromStdString(
        kwtest::RunProcess({"pdftotext", "-layout", pdf.toStdString(), "-"}).Output);
  }

  // One page drawn by PrintOnCanvas on a white A4 picture, saved for a look.
  static QImage PageShot(TVrReportDokForm &F, int Page, const std::string &Name, int Dpi = 100)
  {
    QImage img(std::lround(210 / 25.4 * Dpi), std::lround(297 / 25.4 * Dpi), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      F.PrintOnCanvas(&p, Page, Dpi);
    }
    img.save(QString::fromStdString((kwtest::ArtefactDir() / (Name + ".png")).string()));
    return img;
  }

  QImage WindowShot(const std::string &Name) { return kwtest::SaveScreenshot(W.get(), Name); }

  // The FA(3) file "KSeF: Pokaż XML" hands to the opener.
  std::string Fa3(TVrReportDokForm &F)
  {
    QList<QUrl> opened;
    ShellOpenHook() = [&opened](const QUrl &u) {
      opened << u;
      return true;
    };
    F.actKsefShowXml->trigger();
    ShellOpenHook() = nullptr;
    EXPECT_EQ(opened.size(), 1) << (Boxes.Shown.empty() ? ""
                                                        : Boxes.Shown.back().Msg.toStdString());
    return opened.isEmpty() ? std::string()
                            : kwtest::ReadFile(opened[0].toLocalFile().toStdString());
  }
  // The text of the first element of that name in a file.
  static QString Fa3Field(const std::string &xml, const char *name)
  {
    QXmlStreamReader r(QByteArray::fromStdString(xml));
    while (!r.atEnd())
      if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String(name))
        return r.readElementText();
    return QStringLiteral("<none>");
  }

  kwtest::ShortcutWarnings Shortcuts;
  kwtest::ScriptedMessages Boxes;
  kwtest::TempDir Tmp;
  std::unique_ptr<TfrmMain> W;
  std::unique_ptr<TMainWiring> Wiring;
  int BuyerId = 0;
  int GoodsId = 0;
  bool ModalSeen = false;
  kwtest::QueuedSteps ModalSteps;
};

} // namespace docpath

namespace docpath {

// The real govlink, found on PATH, its configuration in the data folder
// given pointing at the KSeF stand-in for the seller's NIP; PATH is put back
// when it goes.
struct TGovlinkOnStandIn
{
  explicit TGovlinkOnStandIn(const std::filesystem::path &Data)
  {
    qputenv("PATH", QByteArray(Bin.path().c_str()) + ":" + SavedPath);
    std::filesystem::create_symlink(kwtest::ProgramPath("govlink"), Bin.path() / "govlink");
    kwtest::WriteFile(Ksef.StateDir() / "scenario.json", "{}");
    std::filesystem::create_directories(Data);
    kwtest::WriteFile(
        Data / "config.env",
        "ENV=test\nKSEFURLTEST=" + Ksef.BaseUrl() + "/v2/\nXSDURL=" + Ksef.BaseUrl() +
            "/wzor/2025/06/25/13775/schemat.xsd\nCAFILE=" + Ksef.CaFile() +
            "\nAUTHPOLLINTERVAL=0.02\nLOCKWAIT=2\nIDENTIFIER=" + KSellerNip.toStdString() + "\n");
  }
  ~TGovlinkOnStandIn() { qputenv("PATH", SavedPath); }
  kwtest::TempDir Bin;
  QByteArray SavedPath = qgetenv("PATH");
  kwtest::StandIn Ksef{"ksef.py", kwtest::StandIn::Options{.Tls = true}};
};

// The path with KSeF on: the real govlink, found on PATH, in front of the
// KSeF stand-in, logged in for the seller's NIP by a test certificate.
class DocPathKsefTest : public DocPathTest
{
protected:
  void SetUp() override
  {
    // govlink keeps its key in the keyring: the test body reruns itself in
    // a private one, and only there is anything started.
    if (!kwtest::InPrivateKeyring())
      return;
    const auto data = Home.data() / "Tervane" / "govlink";
    Govlink.emplace(data);
    DocPathTest::SetUp();
    if (HasFatalFailure())
      return;
    // KSeF is switched on once the window runs, as a user does in the settings.
    Db().SetBoolean("KsefEnable", true);
    Db().SetString("KsefEnvironment", "TEST");
    TKsefClient &k = Wiring->Ksef();
    k.Hooks.Sleep = [](int) {};
    k.TaskInit(QStringLiteral("TEST"));
    ASSERT_TRUE(k.Parser().Response.Success) << k.Parser().Response.Error.toStdString();
    const QString cert = QString::fromStdString((data / "certs" / "cert.pem").string());
    const QString key = QString::fromStdString((data / "certs" / "key.pem").string());
    k.RunClientCommand({"makecert"});
    k.RunClientCommand({"login", "-i", KSellerNip, "-e", cert, "-k", key});
    ASSERT_EQ(k.Parser().Response.Status, "ok") << k.Parser().Response.Error.toStdString();
  }
  // "Gotowe" with the question answered, then the saved dialog's "Wyślij do
  // KSeF" and "Zamknij"; the number the document was issued under.
  QString IssueAndSend(TVrReportDokForm &F)
  {
    F.Sales()->Nabywca().SetCountryCode("PL");
    F.Sales()->SetFormaPl(1, "przelew");
    Refresh(F);
    ModalSeen = false;
    OnModal([this](QWidget *m) {
      auto *dlg = qobject_cast<TfrmMakeOut *>(m);
      if (!dlg)
        return;
      dlg->Wait = [](int) {};
      dlg->btnSendToKSeF->click();
      dlg->btnClose->click();
    });
    F.actMakeOut->trigger();
    EXPECT_TRUE(ModalSeen) << "the saved dialog";
    auto *k = dynamic_cast<TDokKSeFBase *>(F.Dok());
    EXPECT_TRUE(k && TKsefClient::IsKsefNumber(k->NumerKSeF()));
    return k && k->Wystawiony() ? k->Numer() : QString();
  }
  void TearDown() override
  {
    if (!kwtest::InPrivateKeyring())
      return;
    DocPathTest::TearDown();
    Govlink.reset();
  }
  std::optional<TGovlinkOnStandIn> Govlink;
};

} // namespace docpath
