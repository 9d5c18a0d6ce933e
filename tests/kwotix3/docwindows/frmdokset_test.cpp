// The header dialog over real document windows of the main window, with the
// program's SQLite database, its dictionaries and the NBP and VIES stand-ins.
#include "core/settingsmanager.h"
#include "core/vatcheck.h"
#include "documents/dokksefbase.h"
#include "docwindows/ui/frmdoknumer.h"
#include "docwindows/ui/frmdokset.h"
#include "docwindows/ui/vrreportdokform.h"
#include "kwotix3/shell/shelltest.h"
#include "masterdata/nbpratesclient.h"
#include "masterdata/ui/frmbanki.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmkurs.h"
#include "masterdata/ui/frmnumery.h"
#include "masterdata/ui/frmuwagi.h"
#include "masterdata/ui/masterdatawindows.h"
#include "platform/dbdataset.h"
#include "printing/vrreport.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/standin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class DokSetTest : public kwtest::HomeTest
{
protected:
  void SetUp() override
  {
    Main = std::make_unique<TfrmMain>();
    Main->MessageBoxHook = [this](const QString &t, QMessageBox::Icon) { MainMessages << t; };
    RegisterMasterDataWindows(*Main);
    RegisterDokWindows();
    Dlg = RegisterDokSet(*Main);
    kwtest::ShowAndWaitForStartup(*Main);
    Main->resize(1200, 900);
  }
  void TearDown() override
  {
    for (TCustomFrmDok *d : Main->DocumentWindows())
      if (d->Dok())
        d->Dok()->SetModified(false);
    Main->close();
    Main.reset();
  }
  TDbConnection &C() { return Main->Startup().Module().MainADConnection; }
  TAppDataModule &App() { return Main->Startup().AppData(); }

  // A new document window of the main window; its timer is stopped so every
  // preparation counted comes from the dialog.
  TVrReportDokForm *New(int typ, int grup = -1)
  {
    auto *w = qobject_cast<TVrReportDokForm *>(Main->CreateFrmDok(typ, grup));
    EXPECT_NE(w, nullptr);
    w->tmrDok->stop();
    w->vrReport1->OnBeginDoc = [this, w] { ++Prepared[w]; };
    return w;
  }
  void Activate(TVrReportDokForm *w)
  {
    Main->findChild<QMdiArea *>()->setActiveSubWindow(
        qobject_cast<QMdiSubWindow *>(w->parentWidget()));
  }
  void OpenDialog(TVrReportDokForm *w)
  {
    Activate(w);
    w->actOgolne->trigger();
  }
  // Runs work on the next modal window of a class, then closes it.
  template <class W> void OnModal(std::function<void(W *)> work)
  {
    QTimer::singleShot(0, [work] {
      auto *d = qobject_cast<W *>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr) << "no modal window of the expected class";
      work(d);
      if (d->isVisible())
        d->reject();
    });
  }

  std::unique_ptr<TfrmMain> Main;
  TfrmDokSet *Dlg = nullptr;
  kwtest::ScriptedMessages Boxes;
  QStringList MainMessages;
  std::map<TVrReportDokForm *, int> Prepared;
};

TEST_F(DokSetTest, FollowsTheActiveWindowAndClosesWithTheLast)
{
  TVrReportDokForm *a = New(501);
  TVrReportDokForm *b = New(501);
  a->Sales()->SetMiejsceWyst("Kraków");
  b->Sales()->SetMiejsceWyst("Gdańsk");
  OpenDialog(a);
  ASSERT_TRUE(Dlg->isVisible());
  EXPECT_EQ(Dlg->windowTitle(), "Dane dokumentu");
  EXPECT_EQ(Dlg->pgcMain->currentWidget(), Dlg->tshOgolne);
  EXPECT_EQ(Dlg->focusWidget(), Dlg->cmbNumer);
  EXPECT_EQ(Dlg->Dok, a->Sales());
  EXPECT_EQ(Dlg->edtMiejsceWyst->text(), "Kraków");
  EXPECT_EQ(Dlg->parentWidget(), Main.get());

  Prepared.clear();
  Activate(b);
  EXPECT_EQ(Dlg->Dok, b->Sales());
  EXPECT_EQ(Dlg->edtMiejsceWyst->text(), "Gdańsk");
  Activate(a);
  EXPECT_EQ(Dlg->Dok, a->Sales());
  EXPECT_EQ(Prepared[a] + Prepared[b], 0) << "a switch rebuilds neither preview";

  // Coming back to the dialog reloads it and rebuilds once.
  QEvent act(QEvent::WindowActivate);
  QApplication::sendEvent(Dlg, &act);
  EXPECT_EQ(Prepared[a], 1);
  EXPECT_EQ(Prepared[b], 0);

  // The position stays for the next showing.
  Dlg->move(140, 120);
  const QPoint at = Dlg->pos();
  Dlg->close();
  TVariableList &forms = SettingsManager()->RegForms();
  ASSERT_TRUE(forms.Exists("TfrmDokSetBounds"));
  Dlg->move(0, 0);
  OpenDialog(a);
  EXPECT_EQ(Dlg->pos(), at);

  // Without a document window to follow it closes.
  a->Sales()->SetModified(false);
  qobject_cast<QMdiSubWindow *>(a->parentWidget())->close();
  QCoreApplication::processEvents();
  Activate(b);
  EXPECT_TRUE(Dlg->isVisible());
  b->Sales()->SetModified(false);
  qobject_cast<QMdiSubWindow *>(b->parentWidget())->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Dlg->isVisible()) << "the last document window closed";
  Dlg->show();
  Dlg->RefreshData();
  EXPECT_FALSE(Dlg->isVisible()) << "loaded with no document window active";
  EXPECT_EQ(Dlg->Dok, nullptr);
}

TEST_F(DokSetTest, AReadOnlyDocumentClosesIt)
{
  TVrReportDokForm *a = New(501);
  OpenDialog(a);
  ASSERT_TRUE(Dlg->isVisible());
  dynamic_cast<TDokKSeFBase *>(a->Sales())->SetNumerKSeF("5260250274-20260301-ABCDEF-01");
  ASSERT_TRUE(a->Sales()->ReadOnly());
  Dlg->RefreshData();
  EXPECT_FALSE(Dlg->isVisible());
}

// Which edits rebuild the preview at once and which leave it to the
// window's tick.
TEST_F(DokSetTest, EachEditRebuildsAtOnceOrLeavesItToTheTimer)
{
  TVrReportDokForm *w = New(501);
  OpenDialog(w);
  TDokSprzedazy *s = w->Sales();
  struct TCase
  {
    const char *What;
    std::function<void()> Edit;
    int Rebuilds;
  };
  const TCase cases[] = {
      {"place of issue", [&] { Dlg->edtMiejsceWyst->setText("Opole"); }, 0},
      {"issue date", [&] { Dlg->dtpDataWyst->setDate(QDate(2026, 2, 3)); }, 1},
      {"sale date", [&] { Dlg->dtpDataSprz->setDate(QDate(2026, 2, 2)); }, 1},
      {"continuous sale", [&] { Dlg->cbxSprzedazCiagla->click(); }, 0},
      {"order number", [&] { Dlg->edtNumerZamow->setText("Z/7"); }, 1},
      {"buyer name", [&] { Dlg->mmoKontrName->setPlainText("Alfa"); }, 1},
      {"buyer NIP", [&] { Dlg->edtKontrNIP->setText("12"); }, 1},
      {"issued by", [&] { Dlg->edtWystawil->setText("Jan"); }, 0},
      {"remarks", [&] { Dlg->mmoUwagi->setPlainText("Dziękujemy"); }, 0},
      {"clearing the buyer", [&] { Dlg->btnClear->click(); }, 1},
  };
  for (const TCase &c : cases) {
    s->NeedRefresh(); // read and reset
    Prepared.clear();
    c.Edit();
    EXPECT_EQ(Prepared[w], c.Rebuilds) << c.What;
    if (c.Rebuilds == 0)
      EXPECT_TRUE(s->NeedRefresh()) << c.What << ": left to the timer";
  }
  EXPECT_EQ(s->MiejsceWyst(), "Opole");
  EXPECT_EQ(s->DataWyst(), QDate(2026, 2, 3));
  EXPECT_TRUE(s->SprzedazCiagla());
  EXPECT_EQ(s->NumerZamow(), "Z/7");
  EXPECT_EQ(s->Wystawil(), "Jan");
  EXPECT_EQ(s->Uwagi(), "Dziękujemy");
  EXPECT_EQ(s->Nabywca().Name(), "");

  // The counter comes back after an exception, and the preview is rebuilt once.
  Prepared.clear();
  EXPECT_THROW(Dlg->Batch([&] {
    Dlg->edtNumerZamow->setText("Z/8");
    Dlg->dtpDataSprz->setDate(QDate(2026, 2, 1));
    throw std::runtime_error("przerwane");
  }),
               std::runtime_error);
  EXPECT_EQ(Dlg->PreventReMakeReport, 0);
  EXPECT_EQ(Prepared[w], 1);
}

// Loading writes nothing back but what it must: the scheme's number for the
// issue date, the payment form's translation and the amount paid in full.
// A due date far from the issue date stays as stored.
TEST_F(DokSetTest, LoadingLeavesTheDocumentButForItsLastingEffects)
{
  C().ExecSQL("delete from formatplatnl where forma_id = 2");
  C().ExecSQL("insert into formatplatnl (forma_id, jezyk, tekst) values (2, 'EN', 'by transfer')");
  App().adtFormaPlatnL.Refresh();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetJezyk(3); // English
  s->SetDataWyst(QDate(2026, 3, 10));
  s->SetFormaPl(1, "przelew");
  s->SetFormaPl(2, "");
  s->SetTerminPlatnosci(QDate(2026, 12, 1)); // 266 days on
  s->SetZaplacono(Currency::FromInt(5));
  s->SetZaplaconoCalosc(true);
  s->SetNumer("stary numer");
  s->SetUwagiSp("uwagi sprzedawcy");
  s->SetStalaUwaga("stała");
  s->Nabywca().SetName("Beta sp. z o.o.");
  s->Nabywca().SetNIP("5260250274");
  s->SetMiejsceWyst("Kraków");
  QString before;
  s->WriteData(before);

  OpenDialog(w);
  QString after;
  s->WriteData(after);
  EXPECT_EQ(s->FormaPl(2), "by transfer");
  EXPECT_EQ(s->StoredZaplacono(), Currency()) << "the amount due of a document without lines";
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 12, 1));
  EXPECT_TRUE(s->Numer().startsWith("F")) << s->Numer().toStdString();
  EXPECT_NE(s->Numer(), "stary numer");
  // The rest of the body is the same once those are put back.
  s->SetFormaPl(2, "");
  s->SetZaplacono(Currency::FromInt(5));
  s->SetNumer("stary numer");
  QString restored;
  s->WriteData(restored);
  EXPECT_EQ(restored, before);
  EXPECT_TRUE(Dlg->cbxTermin->isChecked());
  EXPECT_EQ(Dlg->dtpTermin->date(), QDate(2026, 12, 1));
  EXPECT_EQ(Dlg->edtTermin->value(), 200) << "the day count at its limit";
}

// One row a kind: which tabs and controls are there.
TEST_F(DokSetTest, ControlStatesByKind)
{
  Main->Startup().Settings().DbMain()->SetBoolean("ItfAllowForeignLanguage", true);
  struct TCase
  {
    int Typ;
    int Grup;
    const char *Waluta;
    int Jezyk;
    bool Rate, Nabywca, HandNumber, SaleDate, Payment, Translation, Umowa, NipEnabled, Toggle;
  };
  const TCase cases[] = {
      {501, -1, "PLN", 0, false, true, true, true, true, false, false, true, true},
      {501, -1, "EUR", 1, true, true, true, true, true, true, false, true, true},
      {504, -1, "PLN", 0, false, true, true, true, true, false, false, true, false},
      {550, -1, "PLN", 0, false, true, true, true, true, false, false, false, false},
      {651, -1, "PLN", 0, false, true, true, true, true, false, false, true, true},
      {701, -1, "PLN", 0, false, true, true, true, true, false, false, true, true},
      {50, -1, "PLN", 0, false, true, true, false, false, false, true, true, true},
      {2, -1, "PLN", 0, false, true, true, true, false, false, true, true, true},
      {501, 3, "PLN", 0, false, false, false, true, true, false, false, true, true},
  };
  for (const TCase &c : cases) {
    const std::string at = std::to_string(c.Typ) + " " + c.Waluta;
    TVrReportDokForm *w = New(c.Typ, c.Grup);
    ASSERT_NE(w, nullptr) << at;
    w->Sales()->SetWaluta(c.Waluta);
    w->Sales()->SetJezyk(c.Jezyk);
    OpenDialog(w);
    ASSERT_TRUE(Dlg->isVisible()) << at;
    EXPECT_EQ(Dlg->edtKurs->isEnabled(), c.Rate) << at;
    EXPECT_EQ(Dlg->btnPobierzKurs->isEnabled(), c.Rate) << at;
    EXPECT_EQ(Dlg->pgcMain->isTabVisible(Dlg->pgcMain->indexOf(Dlg->tshNabywca)), c.Nabywca) << at;
    EXPECT_EQ(Dlg->actPobierzKontr->isEnabled(), c.Nabywca && c.Typ != 550) << at;
    EXPECT_EQ(Dlg->actPoprawNumer->isEnabled(), c.HandNumber) << at;
    EXPECT_EQ(Dlg->dtpDataSprz->isEnabled(), c.SaleDate) << at;
    EXPECT_EQ(Dlg->cbxSprzedazCiagla->isEnabled(), c.SaleDate) << at;
    EXPECT_EQ(Dlg->cmbFormaPlatnosci1->isEnabled(), c.Payment) << at;
    EXPECT_EQ(Dlg->cmbBank->isEnabled(), c.Payment) << at;
    EXPECT_EQ(Dlg->edtZaplaconoA->isEnabled(), c.Payment) << at;
    EXPECT_EQ(Dlg->edtFormaPlatnosci2->isEnabled(), c.Translation) << at;
    EXPECT_EQ(Dlg->pgcMain->isTabVisible(Dlg->pgcMain->indexOf(Dlg->tshUmowa)), c.Umowa) << at;
    EXPECT_EQ(Dlg->edtKontrNIP->isEnabled(), c.NipEnabled) << at;
    EXPECT_EQ(Dlg->btnNabOdb->isEnabled(), c.Toggle) << at;
    EXPECT_EQ(Dlg->mmoKontrName->isEnabled(), true) << at;
    w->Sales()->SetModified(false);
    qobject_cast<QMdiSubWindow *>(w->parentWidget())->close();
    QCoreApplication::processEvents();
  }
}

// The rate from the national bank's stand-in by the date "&Pobierz" is set to.
TEST_F(DokSetTest, RateFetchedByTheChosenDate)
{
  kwtest::StandIn nbp{"nbp.py", {.Tls = true}};
  const TNbpSettings saved = NbpSettings();
  NbpSettings().BaseUrl = QString::fromStdString(nbp.BaseUrl());
  NbpSettings().CaFile = QString::fromStdString(nbp.CaFile());
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetWaluta("EUR");
  s->SetDataWyst(QDate(2025, 12, 23));
  s->SetDataSprz(QDate(2025, 12, 17));
  OpenDialog(w);
  TVariableList &forms = SettingsManager()->RegForms();
  EXPECT_TRUE(Dlg->edtKurs->isEnabled());
  EXPECT_EQ(Dlg->btnPobierzKurs->toolTip(), "Pobiera kurs w/g daty wystawienia dokumentu");
  // The table of the working day before the date (tests/data/nbp).
  Prepared.clear();
  Dlg->actPobierzWgDatySprz->trigger();
  EXPECT_EQ(Prepared[w], 1);
  EXPECT_EQ(forms.GetInteger("DefPobierzWgDaty"), 1);
  EXPECT_EQ(Dlg->btnPobierzKurs->toolTip(), "Pobiera kurs w/g daty sprzedaży dokumentu");
  EXPECT_EQ(Dlg->edtKurs->text(), "4.2239");
  EXPECT_EQ(Dlg->edtTabelaWaluty->text(), "243/A/NBP/2025 (2025-12-16)");
  // "&Pobierz" itself follows the setting.
  s->SetKurs(Currency());
  Dlg->actPobierzKurs->trigger();
  EXPECT_EQ(s->Kurs(), Currency::FromParts(4, 2239));
  Dlg->actPobierzWgDatyWyst->trigger();
  EXPECT_EQ(forms.GetInteger("DefPobierzWgDaty"), 0);
  EXPECT_EQ(Dlg->edtTabelaWaluty->text(), "247/A/NBP/2025 (2025-12-22)");
  EXPECT_EQ(s->Kurs(), Currency::FromParts(4, 2115));
  // "&Edytuj..." stores what the rate dialog gives and rebuilds once.
  Prepared.clear();
  OnModal<TfrmKurs>([](TfrmKurs *k) {
    EXPECT_EQ(k->edtKurs->text(), "4.2115");
    k->edtKurs->setText("4.3000");
    k->edtNumerTabeli->setText("250/A/NBP/2025");
    k->btnOk->click();
  });
  Dlg->actEdytujKurs->trigger();
  EXPECT_EQ(s->Kurs(), Currency::FromParts(4, 3000));
  EXPECT_EQ(Dlg->edtKurs->text(), "4.3000");
  EXPECT_TRUE(Dlg->edtTabelaWaluty->text().startsWith("250/A/NBP/2025 ("));
  EXPECT_EQ(Prepared[w], 1);
  Dlg->btnWarunki->click();
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown.back().Msg, "W przygotowaniu.");
  NbpSettings() = saved;
}

TEST_F(DokSetTest, ContinuousSaleShowsTheEndDate)
{
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetDataSprz(QDate(2026, 4, 1));
  s->SetDataSprzKonc(QDate(2026, 3, 1)); // kept while the sale is not continuous
  OpenDialog(w);
  EXPECT_TRUE(Dlg->dtpDataSprzKonc->isHidden());
  Dlg->cbxSprzedazCiagla->click();
  EXPECT_FALSE(Dlg->dtpDataSprzKonc->isHidden());
  EXPECT_FALSE(Dlg->lblOd->isHidden());
  EXPECT_EQ(Dlg->dtpDataSprzKonc->date(), QDate(2026, 4, 2)) << "the day after the sale date";
  Dlg->dtpDataSprzKonc->setDate(QDate(2026, 4, 30));
  EXPECT_EQ(s->DataSprzKonc(), QDate(2026, 4, 30));
  Dlg->cbxSprzedazCiagla->click();
  EXPECT_TRUE(Dlg->dtpDataSprzKonc->isHidden());
  EXPECT_EQ(s->DataSprzKonc(), QDate(2026, 4, 1)) << "reads as the sale date";
}

} // namespace

namespace {

// Every tab on a filled document, for a person to look at.
TEST_F(DokSetTest, ScreenshotsOfEveryTab)
{
  C().ExecSQL("insert into bank (nazwa, bank, konto, swift) values ('Główne', 'Bank Polski', "
              "'12 1020 1026 0000 0402 0000 0001', 'BPKOPLPW')");
  App().adtBank.Refresh();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetWaluta("EUR");
  s->SetDwieWaluty(true);
  s->SetMiejsceWyst("Kraków");
  s->SetKurs(Currency::FromParts(4, 2239));
  s->SetTabelaWalut("243/A/NBP/2025");
  s->SetDataWaluty(QDate(2025, 12, 16));
  s->Nabywca().SetName("Beta sp. z o.o.");
  s->Nabywca().SetAddress("ul. Krótka 2\n00-001 Warszawa");
  s->Nabywca().SetNIP("5260250274");
  s->SetFormaPl(1, "przelew");
  s->SetTerminPlatnosci(s->DataWyst().addDays(14));
  s->SetUwagi("Dziękujemy za zakupy.");
  OpenDialog(w);
  Dlg->cmbBank->setCurrentIndex(1);
  for (QWidget *tab : {Dlg->tshOgolne, Dlg->tshNabywca, Dlg->tshPlatnosc, Dlg->tshUwagi}) {
    Dlg->pgcMain->setCurrentWidget(tab);
    EXPECT_FALSE(
        kwtest::SaveScreenshot(Dlg, "doksetdialog-" + tab->objectName().toStdString()).isNull());
  }
  TVrReportDokForm *z = New(2);
  z->Sales()->SetNaglUmowy("Umowa dostawy");
  z->Sales()->SetTekstUmowy("Strony ustalają, co następuje.");
  OpenDialog(z);
  Dlg->pgcMain->setCurrentWidget(Dlg->tshUmowa);
  EXPECT_FALSE(kwtest::SaveScreenshot(Dlg, "doksetdialog-tshUmowa").isNull());
}

} // namespace

namespace {

class DokSetKontrTest : public DokSetTest
{
protected:
  int Seed(const QString &nazwa, const QVariant &termin)
  {
    C().ExecSQL("insert into kontrahent (symbol, nazwa, adres, nip, kraj, rabat, termin) values "
                "(:s, :n, 'ul. Polna 3\n30-001 Kraków', '5260250274', 'DE', 2.5, :t)",
                {{"s", nazwa.left(5)}, {"n", nazwa}, {"t", termin}});
    App().adtKontrahent.Refresh();
    return C().ExecSQLScalar("select max(kontr_id) from kontrahent").toInt();
  }
  // "&Pobierz..." choosing the contractor with that id.
  void Pobierz(int id)
  {
    OnModal<TfrmKontrahenci>([id](TfrmKontrahenci *k) {
      ASSERT_TRUE(k->Dataset()->Locate("kontr_id", id));
      k->actSelect->trigger();
    });
    Dlg->actPobierzKontr->trigger();
  }
};

TEST_F(DokSetKontrTest, TakenFromTheTableThenClearedAndTyped)
{
  const int id = Seed("Gamma AG", 14);
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetDataWyst(QDate(2026, 5, 4));
  OpenDialog(w);
  EXPECT_EQ(Dlg->lblKontrID->text(), "ID: (nowy)");
  EXPECT_TRUE(Dlg->edtKontrNIP->isEnabled());
  Prepared.clear();
  Pobierz(id);
  EXPECT_EQ(Prepared[w], 1) << "one rebuild for the whole take";
  EXPECT_EQ(Dlg->pgcMain->currentWidget(), Dlg->tshNabywca);
  const TKontrahent &n = s->Nabywca();
  EXPECT_EQ(n.ID(), id);
  EXPECT_EQ(n.Name(), "Gamma AG");
  EXPECT_EQ(n.Address(), "ul. Polna 3\n30-001 Kraków");
  EXPECT_EQ(n.NIP(), "5260250274");
  EXPECT_EQ(n.CountryCode(), "DE");
  EXPECT_EQ(Dlg->cmbKontrKraj->currentText(), "DE  Niemcy");
  EXPECT_EQ(n.Rabat(), Currency::FromParts(2, 5000));
  EXPECT_EQ(n.Termin(), 14);
  EXPECT_TRUE(Dlg->cbxTermin->isChecked());
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 5, 18));
  EXPECT_EQ(Dlg->lblKontrID->text(), QString("ID: %1").arg(id));
  EXPECT_FALSE(Dlg->edtKontrNIP->isEnabled()) << "a contractor of the table";

  Dlg->btnClear->click();
  EXPECT_EQ(Dlg->lblKontrID->text(), "ID: (nowy)");
  EXPECT_TRUE(Dlg->edtKontrNIP->isEnabled());
  EXPECT_EQ(n.ID(), -1);
  EXPECT_EQ(n.Name(), "");
  EXPECT_EQ(n.NIP(), "");
  EXPECT_EQ(n.CountryCode(), "");
  EXPECT_EQ(n.Rabat(), Currency());
  EXPECT_EQ(n.Termin(), 0);
  Dlg->edtKontrNIP->setText("PL123");
  EXPECT_EQ(n.NIP(), "PL123");
  Dlg->edtKontrRabat->setText("pięć");
  EXPECT_EQ(n.Rabat(), Currency()) << "not a number";
  EXPECT_EQ(Dlg->edtKontrRabat->text(), "pięć");

  // A contractor without a term leaves the buyer without one.
  const int other = Seed("Delta", QVariant());
  Pobierz(other);
  EXPECT_EQ(n.Termin(), 0);
  EXPECT_EQ(n.Name(), "Delta");
}

TEST_F(DokSetKontrTest, FlagsRolesAndTheRecipient)
{
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  OpenDialog(w);
  Dlg->cbxGrupaVAT->click();
  EXPECT_TRUE(s->Nabywca().IsGV());
  Dlg->cbxJST->click();
  EXPECT_TRUE(s->Nabywca().IsJST());
  EXPECT_FALSE(s->Nabywca().IsGV()) << "one or the other";
  EXPECT_FALSE(Dlg->cbxGrupaVAT->isChecked());

  // The recipient: its own name, a role the list does not hold shows none.
  s->Odbiorca().SetName("Oddział Północ");
  s->Odbiorca().SetRola(rp3Faktor);
  Dlg->btnNabOdb->click();
  EXPECT_EQ(Dlg->CurrentKontrKind(), kkOdbiorca);
  EXPECT_EQ(Dlg->btnNabOdb->text(), "Odbiorca");
  EXPECT_EQ(Dlg->mmoKontrName->toPlainText(), "Oddział Północ");
  EXPECT_EQ(Dlg->cmbRola->currentIndex(), -1);
  EXPECT_FALSE(Dlg->cbxJST->isEnabled());
  EXPECT_TRUE(Dlg->cmbRola->isEnabled());
  Dlg->cmbRola->setCurrentIndex(2);
  Dlg->cmbRola->activated(2);
  EXPECT_EQ(s->Odbiorca().Rola(), rp3JSTOdbiorca);
  Dlg->mmoKontrName->setPlainText("Oddział Południe");
  EXPECT_EQ(s->Odbiorca().Name(), "Oddział Południe");
  EXPECT_EQ(s->Nabywca().Name(), "");
  Dlg->edtKontrRabat->setText("7");
  EXPECT_EQ(s->Odbiorca().Rabat(), Currency()) << "the recipient has no discount";
  Dlg->btnNabOdb->click();
  EXPECT_EQ(Dlg->btnNabOdb->text(), "Nabywca");
  EXPECT_TRUE(Dlg->cbxJST->isChecked());

  // Outside the domestic kind the boxes write nothing.
  TVrReportDokForm *wdt = New(502);
  OpenDialog(wdt);
  Dlg->cbxJST->click();
  EXPECT_FALSE(wdt->Sales()->Nabywca().IsJST());
}

// The NIP check against the VIES stand-in, one row a result.
TEST_F(DokSetKontrTest, NipCheckedInVies)
{
  kwtest::StandIn vies{"vies.py", {.Tls = true}};
  const TViesSettings saved = ViesSettings();
  ViesSettings().Endpoint = QString::fromStdString(vies.BaseUrl()) + "/services/checkVatService";
  ViesSettings().CaFile = QString::fromStdString(vies.CaFile());
  ViesSettings().TimeoutMs = 10000;
  TVrReportDokForm *w = New(501);
  OpenDialog(w);
  const QString neutral = "Kliknij ikonę / przycisk aby zweryfikować poprawność numeru.";
  EXPECT_EQ(Dlg->actNipCheck->toolTip(), neutral);
  struct TCase
  {
    const char *Country, *Nip;
    int State;
    const char *Hint;
  };
  // 1234563218: weights 6 5 7 2 3 4 5 6 7 give 118, 118 mod 11 = 8.
  const TCase cases[] = {
      {"PL", "5260250274", 1, "Numer poprawny / zweryfikowany w bazie VIES."},
      {"PL", "1234563218", 1, "Numer zgodny z polskim NIP ale niezweryfikowany w bazie VIES"},
      {"PL", "1234563219", 2, "Numer nieprawidłowy / niezweryfikowany w bazie VIES."},
      {"DE", "1234563218", 2, "Numer nieprawidłowy / niezweryfikowany w bazie VIES."},
      {"US", "1234563218", 2, "Kod kraju niepoprawny."},
  };
  const QStringList lines = [&] {
    QStringList l;
    for (int i = 0; i < Dlg->cmbKontrKraj->count(); ++i)
      l << Dlg->cmbKontrKraj->itemText(i);
    return l;
  }();
  for (const TCase &c : cases) {
    Dlg->cmbKontrKraj->setCurrentIndex(IndexOfCountryCode(c.Country, lines));
    Dlg->edtKontrNIP->clear();
    EXPECT_EQ(Dlg->NipState(), 0) << c.Nip << ": a change resets it";
    Dlg->edtKontrNIP->setText(c.Nip);
    Dlg->actNipCheck->trigger();
    EXPECT_EQ(Dlg->NipState(), c.State) << c.Country << " " << c.Nip;
    EXPECT_EQ(Dlg->actNipCheck->toolTip(), c.Hint) << c.Country << " " << c.Nip;
  }
  // A failing service is told and the image stays.
  Dlg->cmbKontrKraj->setCurrentIndex(IndexOfCountryCode("PL", lines));
  Dlg->edtKontrNIP->setText("5260250274");
  Dlg->actNipCheck->trigger();
  ASSERT_EQ(Dlg->NipState(), 1);
  vies.Stop();
  Boxes.Shown.clear();
  Dlg->actNipCheck->trigger();
  EXPECT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Dlg->NipState(), 1);
  ViesSettings() = saved;
}

class DokSetPlatnTest : public DokSetTest
{
protected:
  int Bank(const QString &nazwa, const QString &konto)
  {
    C().ExecSQL("insert into bank (nazwa, bank, konto, swift, opis) values (:n, 'Bank A', :k, "
                "'BPKOPLPW', 'PLN')",
                {{"n", nazwa}, {"k", konto}});
    App().adtBank.Refresh();
    return C().ExecSQLScalar("select max(bank_id) from bank").toInt();
  }
  void ChooseForm(const QString &text)
  {
    const int i = Dlg->cmbFormaPlatnosci1->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    Dlg->cmbFormaPlatnosci1->setCurrentIndex(i);
    Dlg->cmbFormaPlatnosci1->activated(i);
  }
};

TEST_F(DokSetPlatnTest, PaymentFormDefaultsAndTheTerm)
{
  const int bank = Bank("Główne", "11 1111 1111");
  C().ExecSQL(
      "update formaplatn set termin = 14, bank_id = :b, zapl_cal = 0 where tekst = 'przelew'",
      {{"b", bank}});
  App().adtFormaPlatn.Refresh();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetDataWyst(QDate(2026, 6, 1));
  s->SetZaplaconoCalosc(true);
  OpenDialog(w);
  EXPECT_EQ(Dlg->cmbBank->itemText(0), "< brak >");
  ChooseForm("przelew");
  EXPECT_EQ(s->FormaPl(1), "przelew");
  EXPECT_TRUE(Dlg->cbxTermin->isChecked());
  EXPECT_EQ(Dlg->edtTermin->value(), 14);
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 6, 15));
  EXPECT_EQ(s->KontoBankoweId(), bank);
  EXPECT_EQ(s->KontoBankowe(), "11 1111 1111");
  EXPECT_EQ(s->KontoSWIFT(), "BPKOPLPW");
  EXPECT_FALSE(s->ZaplaconoCalosc());
  EXPECT_EQ(Dlg->edtZaplaconoA->text(), "0");

  // Day count and due date follow each other; unticked there is no due date.
  Dlg->dtpTermin->setDate(QDate(2026, 6, 11));
  EXPECT_EQ(Dlg->edtTermin->value(), 10);
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 6, 11));
  Dlg->edtTermin->setValue(21);
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 6, 22));
  Dlg->cbxTermin->click();
  EXPECT_FALSE(s->TerminPlatnosci().isValid());
  EXPECT_TRUE(Dlg->dtpTermin->isHidden());

  // A paid amount that is no number stores 0 and keeps the text.
  Dlg->edtZaplaconoA->setText("12,5");
  EXPECT_EQ(s->StoredZaplacono(), Currency::FromParts(12, 5000));
  Dlg->edtZaplaconoA->setText("dwanaście");
  EXPECT_EQ(s->StoredZaplacono(), Currency());
  EXPECT_EQ(Dlg->edtZaplaconoA->text(), "dwanaście");

  // The buyer's own term wins over the form's.
  s->Nabywca().SetTermin(30);
  s->SetTerminPlatnosci(QDate(2026, 7, 1));
  Dlg->RefreshData();
  ChooseForm("przelew");
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 7, 1));
  EXPECT_EQ(Dlg->edtTermin->value(), 30);
}

TEST_F(DokSetPlatnTest, TwoCurrenciesAndTheAccounts)
{
  Bank("Główne", "11 1111 1111");
  const int second = Bank("Walutowe", "22 2222 2222");
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetWaluta("EUR");
  s->SetDwieWaluty(true);
  OpenDialog(w);
  EXPECT_EQ(Dlg->lblZaplaconoA->text(), "Zapłacono [EUR]");
  EXPECT_FALSE(Dlg->edtZaplaconoB->isHidden());
  EXPECT_EQ(Dlg->lblZaplaconoB->text(), "Zapłacono [PLN]");
  s->SetDwieWaluty(false);
  Dlg->RefreshData();
  EXPECT_EQ(Dlg->lblZaplaconoA->text(), "Zapłacono");
  EXPECT_TRUE(Dlg->edtZaplaconoB->isHidden());

  // Picked in the accounts window: one rebuild.
  Prepared.clear();
  OnModal<TfrmBanki>([second](TfrmBanki *b) {
    ASSERT_TRUE(b->Dataset()->Locate("bank_id", second));
    b->actSelect->trigger();
  });
  Dlg->actWybierzKontoA->trigger();
  EXPECT_EQ(Prepared[w], 1);
  EXPECT_EQ(s->KontoBankoweId(), second);
  EXPECT_EQ(s->KontoBankowe(), "22 2222 2222");
  EXPECT_EQ(Dlg->cmbBank->currentText(), "Walutowe");
  Dlg->cmbBank->setCurrentIndex(0);
  Dlg->cmbBank->activated(0);
  EXPECT_EQ(s->KontoBankoweId(), -1);
  EXPECT_EQ(s->KontoBankowe(), "");

  // Issued, the account is the one stored in the document.
  s->SetKontoBankowe("99 9999 9999");
  s->SetKontoNazwaBanku("Bank dawny");
  s->SetKontoBankoweId(77);
  s->SetID(12);
  Dlg->RefreshData();
  EXPECT_EQ(Dlg->cmbBank->currentText(), "Konto 1 zapisane w dokumencie");
  EXPECT_EQ(s->KontoBankoweId(), -2);
  EXPECT_EQ(s->KontoBankowe(), "99 9999 9999");
  EXPECT_EQ(s->KontoNazwaBanku(), "Bank dawny");
  EXPECT_EQ(Dlg->cmbBankB->currentIndex(), -1) << "no second account stored";
}

TEST_F(DokSetPlatnTest, RemarksGroupsAndTexts)
{
  C().ExecSQL("insert into uwaga (symbol, tekst, typ) values ('T', 'Płatne w terminie', 1)");
  C().ExecSQL("insert into uwaga (symbol, tekst, typ) values ('UMOWA-A', 'Strony ustalają', 3)");
  App().adtUwaga.Refresh();
  TVrReportDokForm *w = New(2);
  TDokSprzedazy *s = w->Sales();
  s->SetUwagi("Pierwsza");
  OpenDialog(w);
  EXPECT_TRUE(Dlg->gbxUwagi->Opened()) << "the final remarks without a setting";
  Dlg->gbxUwagiStale->Header->click();
  EXPECT_TRUE(Dlg->gbxUwagiStale->Opened());
  EXPECT_FALSE(Dlg->gbxUwagi->Opened());
  EXPECT_FALSE(Dlg->gbxUwagiSp->Opened());
  EXPECT_EQ(SettingsManager()->RegForms().GetString("DefaultUwagiGbx"), "gbxUwagiStale");
  Dlg->close();
  OpenDialog(w);
  EXPECT_TRUE(Dlg->gbxUwagiStale->Opened());
  EXPECT_FALSE(Dlg->gbxUwagi->Opened());

  OnModal<TfrmUwagi>([](TfrmUwagi *u) {
    EXPECT_EQ(u->Typ, 1);
    ASSERT_TRUE(u->Dataset()->Locate("symbol", "T"));
    u->actSelect->trigger();
  });
  Dlg->gbxUwagi->Add->click();
  EXPECT_EQ(s->Uwagi(), "Pierwsza\nPłatne w terminie");

  OnModal<TfrmUwagi>([](TfrmUwagi *u) {
    EXPECT_EQ(u->Typ, 3);
    ASSERT_TRUE(u->Dataset()->Locate("symbol", "UMOWA-A"));
    u->actSelect->trigger();
  });
  Dlg->actAddUmowa->trigger();
  EXPECT_EQ(s->NaglUmowy(), "UMOWA-A");
  EXPECT_EQ(s->TekstUmowy(), "Strony ustalają");
}

} // namespace

namespace {

class DokSetNumerTest : public DokSetTest
{
protected:
  // A scheme of its own for invoices: "FV/" + three digits + "/month/year".
  qint64 Scheme()
  {
    C().ExecSQL(
        "insert into numer (symbol, opis, dok_typ, prefix, numer, size, sufix, "
        "reset_month, reset_year) values ('FV', 'faktury', 501, 'FV/', 7, 3, '/%m/%R', 0, 0)");
    return C().ExecSQLScalar("select max(num_id) from numer").toLongLong();
  }
  void Choose(const QString &prefix)
  {
    for (int i = 0; i < Dlg->cmbNumer->count(); ++i)
      if (Dlg->cmbNumer->itemText(i).startsWith(prefix)) {
        Dlg->cmbNumer->setCurrentIndex(i);
        Dlg->cmbNumer->activated(i);
        return;
      }
    ADD_FAILURE() << "no item " << prefix.toStdString();
  }
  QStringList Items() const
  {
    QStringList l;
    for (int i = 0; i < Dlg->cmbNumer->count(); ++i)
      l << Dlg->cmbNumer->itemText(i);
    return l;
  }
};

TEST_F(DokSetNumerTest, SchemesByDateAndTheHandSetNumbers)
{
  const qint64 fv = Scheme();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetDataWyst(QDate(2026, 3, 10));
  OpenDialog(w);
  EXPECT_TRUE(Items().contains("FV [FV/007/03/2026]")) << Items().join(" | ").toStdString();
  EXPECT_EQ(Items().last(), "Użytkownika (odręcznie)");
  Choose("FV [");
  EXPECT_EQ(s->Numer(), "FV/007/03/2026");
  EXPECT_EQ(s->NumerId(), fv);
  EXPECT_EQ(s->Num_num(), 7);
  EXPECT_EQ(s->Num_size(), 3);
  EXPECT_FALSE(s->ManualNum());

  // Another month proposes that month's number.
  Dlg->dtpDataWyst->setDate(QDate(2026, 4, 2));
  EXPECT_EQ(Dlg->cmbNumer->currentText(), "FV [FV/007/04/2026]");
  EXPECT_EQ(s->Numer(), "FV/007/04/2026");

  // By hand from the scheme's parts; the label follows every field.
  Prepared.clear();
  OnModal<TfrmDokNumer>([](TfrmDokNumer *d) {
    EXPECT_EQ(d->windowTitle(), "Ustaw odręcznie numer dokumentu");
    EXPECT_EQ(d->edtPrefix->text(), "FV/");
    EXPECT_EQ(d->edtNumer->value(), 7);
    EXPECT_EQ(d->edtFieldSize->value(), 3);
    EXPECT_EQ(d->edtSufix->text(), "/%m/%R");
    EXPECT_EQ(d->lblNumer->text(), "FV/007/04/2026");
    EXPECT_EQ(d->edtNumer->minimum(), 1);
    EXPECT_EQ(d->edtNumer->maximum(), 1000000000);
    EXPECT_EQ(d->edtFieldSize->minimum(), 1);
    EXPECT_EQ(d->edtFieldSize->maximum(), 10);
    d->edtNumer->setValue(12);
    EXPECT_EQ(d->lblNumer->text(), "FV/012/04/2026");
    d->edtFieldSize->setValue(5);
    d->edtPrefix->setText("K/");
    EXPECT_EQ(d->lblNumer->text(), "K/00012/04/2026");
    d->accept();
  });
  Choose("Użytkownika");
  EXPECT_EQ(s->Numer(), "K/00012/04/2026");
  EXPECT_TRUE(s->ManualNum());
  EXPECT_EQ(s->NumerId(), -1);
  EXPECT_EQ(Dlg->cmbNumer->currentText(), "Użytkownika [K/00012/04/2026]");
  EXPECT_EQ(Prepared[w], 1) << "the preview shows the new number";

  // A free-text number (no counter) is asked for in one line.
  s->SetNum_num(0);
  OnModal<QInputDialog>([](QInputDialog *d) {
    EXPECT_EQ(d->labelText(), "Podaj odręczny numer dokumentu");
    EXPECT_EQ(d->textValue(), "K/00012/04/2026");
    d->setTextValue("RĘCZNY 5");
    d->accept();
  });
  Dlg->actPoprawNumer->trigger();
  EXPECT_EQ(s->Numer(), "RĘCZNY 5");
  EXPECT_TRUE(s->ManualNum());
  EXPECT_EQ(s->NumerId(), -1);
  EXPECT_EQ(s->Num_num(), 0);

  // The scheme again: an automatic number.
  Choose("FV [");
  EXPECT_EQ(s->Numer(), "FV/007/04/2026");
  EXPECT_FALSE(s->ManualNum());
  EXPECT_EQ(s->NumerId(), fv);

  // The main window's numbering table, while the dialog is open, refills its list.
  OnModal<TfrmNumery>([this](TfrmNumery *) {
    C().ExecSQL("insert into numer (symbol, opis, dok_typ, prefix, numer, size, sufix, "
                "reset_month, reset_year) values ('FX', 'eksport', 501, 'FX/', 1, 2, '', 0, 0)");
  });
  Main->Action("actTableNumeracja")->trigger();
  EXPECT_TRUE(Items().contains("FX [FX/01]")) << Items().join(" | ").toStdString();
  EXPECT_EQ(s->Numer(), "FV/007/04/2026") << "the chosen scheme's number again";

  // A scheme that is gone: the first item's number is proposed.
  s->SetNumerId(9999);
  Dlg->RefreshData();
  EXPECT_EQ(Dlg->cmbNumer->currentIndex(), 0);
  EXPECT_EQ(Dlg->cmbNumer->itemText(0).section(" [", 1).chopped(1), s->Numer());
  EXPECT_NE(s->NumerId(), 9999);

  // Issued, the number is the stored one only.
  Choose("FV [");
  s->SetID(3);
  Dlg->RefreshData();
  EXPECT_EQ(Items(), QStringList{"Zapamiętany [FV/007/04/2026]"});
  s->SetManualNum(true);
  Dlg->RefreshData();
  EXPECT_EQ(Items(), QStringList{"Użytkownika [FV/007/04/2026]"});
}

// Never filled and without a database, the list holds the number as it is.
TEST_F(DokSetNumerTest, WithoutADatabaseTheNumberStandsAlone)
{
  TVrReportDokForm *w = New(501);
  w->Sales()->SetNumer("F/1");
  TfrmDokSet fresh;
  fresh.ActiveDokForm = [w] { return w; };
  C().Close();
  fresh.show();
  fresh.RefreshData();
  ASSERT_EQ(fresh.cmbNumer->count(), 1);
  EXPECT_EQ(fresh.cmbNumer->itemText(0), "Użytkownika [F/1]");
  EXPECT_EQ(w->Sales()->Numer(), "F/1");
}

} // namespace
