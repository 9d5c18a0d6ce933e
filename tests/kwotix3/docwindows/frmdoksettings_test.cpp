#include "core/anydacmodule.h"
#include "core/dbsettings.h"
#include "core/dbsettingsmanager.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"
#include "docwindows/ui/frmdoksettings.h"
#include "docwindows/ui/vrreportdokform.h"
#include "printing/vrreport.h"
#include "shell/appstartup.h"
#include "shell/ui/countrycombo.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DokSettingsTest : public kwtest::HomeTest
{
protected:
  DokSettingsTest()
  {
    S = std::make_unique<TAppStartup>();
    EXPECT_TRUE(S->OpenDatabase());
    SetLangTexts(0);
    TVrReportDokForm::DbSettings() = [this]() -> TVariableList * { return &Db(); };
    Db().SetString("SprzedNazwa", "Sprzedawca Testowy");
    Db().SetString("SprzedAdres", "ul. Długa 1, Kraków");
    Db().SetString("SprzedNIP", "6762461615");
    Db().SetString("SprzedKodKraju", "PL");
    W.reset(TVrReportDokForm::CreateNew(501, -1));
    W->show();
  }
  ~DokSettingsTest() override
  {
    W.reset();
    TVrReportDokForm::DbSettings() = [] { return nullptr; };
  }
  TVariableList &Db() { return *S->Settings().DbMain(); }
  TVariableList &Stngs() { return W->Sales()->Stngs(); }
  // The item of either list showing Text.
  static QListWidgetItem *Item(TfrmDokSettings &d, const QString &Text)
  {
    for (QListWidget *l : {d.clbDokCurrSettings, d.clbDokSettings})
      for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->text() == Text)
          return l->item(i);
    return nullptr;
  }
  kwtest::QueuedSteps ModalSteps;
  // Runs the window's "Ustawienia dokumentu" with Step done in the dialog.
  void RunDialog(const std::function<void(TfrmDokSettings &)> &Step)
  {
    bool seen = false;
    ModalSteps.Queue([&] {
      auto *d = qobject_cast<TfrmDokSettings *>(QApplication::activeModalWidget());
      seen = d != nullptr;
      if (d)
        Step(*d);
      else if (QApplication::activeModalWidget())
        QApplication::activeModalWidget()->close();
    });
    W->actDokSettings->trigger();
    // The step holds this call's locals: it does not outlive it.
    ModalSteps.ExpectNoneLeft();
    EXPECT_TRUE(seen) << "the dialog was shown";
  }

  // The first page as the window draws it, read back from a PDF.
  QString PageText()
  {
    kwtest::TempDir dir;
    const QString pdf = QString::fromStdString((dir.path() / "p.pdf").string());
    {
      QPdfWriter writer(pdf);
      writer.setResolution(300);
      QPainter p(&writer);
      W->PrintOnCanvas(&p, 0, 300);
    }
    return QString::fromStdString(
        kwtest::RunProcess({"pdftotext", "-layout", pdf.toStdString(), "-"}).Output);
  }

  // SprzedKodKraju as a second workstation reads it: a list of its own
  // loaded from the settings table, past the one in memory.
  QString StoredCountry()
  {
    TDbQuery q(&S->Module().MainADConnection);
    TDBSettings other(&q, "settings");
    other.Load();
    return other.Exists("SprzedKodKraju") ? other.GetString("SprzedKodKraju") : "(none)";
  }

  std::unique_ptr<TAppStartup> S;
  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TVrReportDokForm> W;
};

// Every item by the text the user sees, and the setting it stands for.
TEST_F(DokSettingsTest, EachItemTicksItsOwnSetting)
{
  struct Row
  {
    const char *Text;
    const char *Setting;
    bool StoredWhenTicked;
  } rows[] = {
      {"Włącz przeliczanie", "DokCurrEnableConvert", true},
      {"Oznaczenia walut w nagłówkach tabeli", "DokCurrencyInHeaders", true},
      {"Podatek VAT tylko w PLN", "DokCurrPLNOnlyVAT", true},
      {"Przelicz wszystkie kwoty", "DokCurrConvertAll", true},
      {"Zawsze zaokrąglaj do drugiego miejsca po przecinku", "DokCurrConvertForce2", true},
      {"Pokazuj kolumny \"Wartość netto\" i \"Wartość brutto\" jednocześnie", "DokShowNettoBrutto",
       true},
      {"Nie pokazuj kolumny PKWiU jeśli jest pusta", "DokDontShowEmptyPKWIU", true},
      {"Pokazuj kolumnę \"Symbol\"", "DokShowSymbol", true},
      {"Pokazuj kolumnę \"WZ\"", "DokShowWZ", true},
      {"Pokazuj kwotę słownie", "DokShowKwotaSlownie", true},
      {"Pokazuj słowo \"Uwagi\" gdy wprowadzone zostały uwagi", "DokShowUwagiWord", true},
      {"Wyłącz napis \"oryginał/kopia\" na fakturach do 2012 roku", "DokOrigCopyOff", true},
      {"Wyłącz napis \"oryginał/kopia\" na fakturach od 2013 roku", "DokOrigCopyOff2013", true},
      {"Pokazuj \"Data zakończ. dostawy...\" zamiast \"Data sprzedaży\"", "DokDataZakDostSwitch",
       true},
      {"Ukrywaj datę zakończenia dostawy gdy jest równa dacie wystawienia",
       "DokDataZakDostAlwaysVisible", false},
      {"Ukrywaj w nagłówku informację o walucie gdy wybrano PLN", "DokHideCurrencyInfoIfPLN", true},
      {"Na dokumencie korygującym dwie tabele podsumowujące", "DokShowKorDwaPodsumowania", true},
      {"Zawsze pokazuj pola na podpisy", "DokAlwaysShowSignatures", true},
      {"Pokazuj stopkę programu Kwotix", "DokShowKwotixFooter", true},
      {"Pokazuj kod kraju w adresach", "DokKodKrajuWAdresie", true},
  };
  TfrmDokSettings d;
  d.DbSettings = [this]() -> TVariableList * { return &Db(); };
  d.Dok = W->Sales();
  for (const Row &r : rows) {
    // Every item unticked to begin with.
    for (const Row &o : rows)
      Stngs().SetBoolean(o.Setting, !o.StoredWhenTicked);
    d.show();
    QListWidgetItem *it = Item(d, QString::fromUtf8(r.Text));
    ASSERT_NE(it, nullptr) << r.Text;
    EXPECT_EQ(it->checkState(), Qt::Unchecked) << r.Text;
    EXPECT_TRUE(it->flags() & Qt::ItemIsEnabled) << r.Text;
    it->setCheckState(Qt::Checked);
    d.btnOK->click();
    for (const Row &o : rows)
      EXPECT_EQ(Stngs().GetBoolean(o.Setting), &o == &r ? r.StoredWhenTicked : !o.StoredWhenTicked)
          << "ticked " << r.Text << ", looked at " << o.Setting;
    // Shown again, the stored value ticks the item.
    d.show();
    EXPECT_EQ(Item(d, QString::fromUtf8(r.Text))->checkState(), Qt::Checked) << r.Text;
    d.btnAnuluj->click();
  }
}

// Items the document does not carry: greyed, unticked, and not added on OK.
TEST_F(DokSettingsTest, UndeclaredItemsAreGreyedAndLeftOut)
{
  Stngs().Delete("DokShowKwotaSlownie"); // as in a document from an older file
  ASSERT_FALSE(Stngs().Exists("DokParagonBezNabywcy")) << "only receipts carry it";
  RunDialog([](TfrmDokSettings &d) {
    for (const char *t : {"Pokazuj kwotę słownie", "Paragon bez danych nabywcy"}) {
      QListWidgetItem *it = Item(d, QString::fromUtf8(t));
      ASSERT_NE(it, nullptr) << t;
      EXPECT_FALSE(it->flags() & Qt::ItemIsEnabled) << t;
      EXPECT_EQ(it->checkState(), Qt::Unchecked) << t;
      it->setCheckState(Qt::Checked); // even if it were ticked somehow
    }
    EXPECT_TRUE(Item(d, "Pokazuj kolumnę \"WZ\"")->flags() & Qt::ItemIsEnabled);
    d.btnOK->click();
  });
  EXPECT_FALSE(Stngs().Exists("DokShowKwotaSlownie"));
  EXPECT_FALSE(Stngs().Exists("DokParagonBezNabywcy"));
}

// The seller page edits the document's seller; the country is the program's.
TEST_F(DokSettingsTest, SellerPageAndCountryOfTheProgram)
{
  W->Sales()->Sprzedawca().SetInfoText("Kapitał zakładowy 5 000 zł");
  RunDialog([](TfrmDokSettings &d) {
    EXPECT_EQ(d.windowTitle(), "Ustawienia dokumentu");
    EXPECT_EQ(d.pgcMain->currentIndex(), 0) << "opens on Ogólne";
    EXPECT_EQ(d.edtSellerNIP->text(), "6762461615");
    EXPECT_EQ(d.mmoSellerName->toPlainText(), "Sprzedawca Testowy");
    EXPECT_EQ(d.mmoSellerAddress->toPlainText(), "ul. Długa 1, Kraków");
    EXPECT_EQ(d.mmoSellerInfo->toPlainText(), "Kapitał zakładowy 5 000 zł");
    EXPECT_EQ(d.cmbSellerKraj->currentText(), "PL  Polska");
    d.pgcMain->setCurrentIndex(1);
    kwtest::SaveScreenshot(&d, "doksettings-seller");
    d.cmbSellerKraj->setCurrentIndex(d.cmbSellerKraj->findText("DE  Niemcy"));
    d.mmoSellerName->setPlainText("Nowa Firma GmbH");
    d.edtSellerNIP->setText("DE123456789");
    d.btnOK->click();
  });
  EXPECT_EQ(Db().GetString("SprzedKodKraju"), "DE") << "the program's seller country";
  EXPECT_EQ(StoredCountry(), "DE") << "in the database at once, not only at closing";
  EXPECT_EQ(W->Sales()->Sprzedawca().Name(), "Nowa Firma GmbH");
  EXPECT_EQ(W->Sales()->Sprzedawca().NIP(), "DE123456789");
  EXPECT_TRUE(PageText().contains("Nowa Firma GmbH")) << "OK rebuilds the printout";

  // A stored code the list lacks is shown as it is and OK keeps it; nothing
  // stored shows Poland, as the settings window does, and OK stores it.
  const struct
  {
    const char *Stored, *Shown, *Kept;
  } rows[] = {
      {"EL", "EL", "EL"},
      {"XI", "XI", "XI"},
      // The code as older data holds it: shown as the code, kept as stored.
      {"pl", "PL  Polska", "pl"},
      {" pl ", "PL  Polska", " pl "},
      {"Polska", "Polska", "Polska"},
      {"", "PL  Polska", "PL"},
      {nullptr, "PL  Polska", "PL"}, // never set
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Stored ? r.Stored : "(none)");
    if (r.Stored)
      Db().SetString("SprzedKodKraju", r.Stored);
    else
      Db().Delete("SprzedKodKraju");
    Db().Save();
    RunDialog([&r](TfrmDokSettings &d) {
      EXPECT_EQ(d.cmbSellerKraj->currentText(), r.Shown);
      if (!r.Stored) {
        d.pgcMain->setCurrentIndex(1);
        kwtest::SaveScreenshot(&d, "doksettings-seller-unset");
      }
      d.btnOK->click();
    });
    EXPECT_EQ(Db().GetString("SprzedKodKraju"), r.Kept);
    EXPECT_EQ(StoredCountry(), r.Kept);
  }
}

// The seller's texts as a stored body holds them (CR LF line breaks, as an
// older program wrote them): OK without an edit keeps them; an edited one is
// taken as typed.
TEST_F(DokSettingsTest, SellerTextsKeepTheirLineBreaksUnlessEdited)
{
  TSprzedawca &sp = W->Sales()->Sprzedawca();
  sp.SetName("Firma\r\nSp. z o.o.");
  sp.SetAddress("ul. Długa 1\r\n30-001 Kraków");
  sp.SetInfoText("Kapitał zakładowy\r\n5 000 zł");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    RunDialog([](TfrmDokSettings &d) {
      EXPECT_EQ(d.mmoSellerAddress->toPlainText(), "ul. Długa 1\n30-001 Kraków");
      d.btnOK->click();
    });
    EXPECT_EQ(sp.Name(), "Firma\r\nSp. z o.o.");
    EXPECT_EQ(sp.Address(), "ul. Długa 1\r\n30-001 Kraków");
    EXPECT_EQ(sp.InfoText(), "Kapitał zakładowy\r\n5 000 zł");
  }
  RunDialog([](TfrmDokSettings &d) {
    d.mmoSellerAddress->setPlainText("ul. Krótka 2\n31-002 Kraków");
    d.btnOK->click();
  });
  EXPECT_EQ(sp.Address(), "ul. Krótka 2\n31-002 Kraków");
  EXPECT_EQ(sp.Name(), "Firma\r\nSp. z o.o.");
}

// A country the settings table refuses: the box names the failure, the
// dialog stays open, and memory and database keep the code they had.
TEST_F(DokSettingsTest, ACountryNotSavedIsKeptNowhere)
{
  Db().SetString("SprzedKodKraju", "PL");
  Db().Save();
  TDbConnection &c = S->Module().MainADConnection;
  c.ExecSQL("create trigger settings_refused before update on settings "
            "begin select raise(abort, 'odmowa zapisu'); end");
  c.ExecSQL("create trigger settings_refused_new before insert on settings "
            "begin select raise(abort, 'odmowa zapisu'); end");
  bool open = false;
  RunDialog([&](TfrmDokSettings &d) {
    d.cmbSellerKraj->setCurrentIndex(d.cmbSellerKraj->findText("DE  Niemcy"));
    d.mmoSellerName->setPlainText("Nowa Firma GmbH");
    d.btnOK->click();
    open = d.isVisible();
    d.btnAnuluj->click();
  });
  EXPECT_TRUE(open) << "the dialog stays open after the failed save";
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.contains("Nie udało się zapisać kraju sprzedawcy"))
      << Boxes.Shown[0].Msg.toStdString();
  EXPECT_EQ(Db().GetString("SprzedKodKraju"), "PL") << "memory keeps the old code";
  c.ExecSQL("drop trigger settings_refused");
  c.ExecSQL("drop trigger settings_refused_new");
  EXPECT_EQ(StoredCountry(), "PL") << "the database keeps the old code";
  EXPECT_EQ(W->Sales()->Sprzedawca().Name(), "Sprzedawca Testowy") << "nothing of OK applied";
  // The next save of the settings writes the old code, not the refused one.
  Db().SetString("SprzedNazwa", "Sprzedawca Testowy");
  Db().Save();
  EXPECT_EQ(StoredCountry(), "PL");
}

// What the seller's country boxes show for what the database holds.
TEST_F(DokSettingsTest, ShownSellerCountryIsTheStoredCodeOrPoland)
{
  EXPECT_EQ(ShownSellerCountry(nullptr), "PL");
  Db().Delete("SprzedKodKraju");
  EXPECT_EQ(ShownSellerCountry(&Db()), "PL");
  const struct
  {
    const char *Stored, *Shown;
  } rows[] = {{"", "PL"}, {"D", "D"}, {"DE", "DE"}, {"PL", "PL"}};
  for (const auto &r : rows) {
    Db().SetString("SprzedKodKraju", r.Stored);
    EXPECT_EQ(ShownSellerCountry(&Db()), r.Shown) << r.Stored;
  }
}

// Cancel leaves document, settings and printout as they were; the same
// choice with OK shows in the printout.
TEST_F(DokSettingsTest, CancelChangesNothingOkRebuilds)
{
  W->Sales()->Towary().NewTowar("SYM-77", "Deska", "", "", "szt.", "", "", -1, 1,
                                Currency::FromInt(10), false, false, 0, Currency::Parse(u"0.23"),
                                Currency(), 0, Currency(), "", "", QDate(), Currency(), false);
  Stngs().SetBoolean("DokShowSymbol", false);
  W->ReMakeReport();
  W->Sales()->SetModified(false);
  const QByteArray before = W->DokLoader().SaveToBlob();
  const QString country = Db().GetString("SprzedKodKraju");
  ASSERT_TRUE(PageText().contains("Deska"));
  ASSERT_FALSE(PageText().contains("SYM-77"));
  const auto choose = [](TfrmDokSettings &d) {
    Item(d, "Włącz przeliczanie")->setCheckState(Qt::Checked);
    Item(d, "Pokazuj kolumnę \"Symbol\"")->setCheckState(Qt::Checked);
    d.mmoSellerName->setPlainText("Inna");
    d.cmbSellerKraj->setCurrentIndex(d.cmbSellerKraj->findText("DE  Niemcy"));
  };
  RunDialog([&](TfrmDokSettings &d) {
    choose(d);
    kwtest::SaveScreenshot(&d, "doksettings-general");
    d.btnAnuluj->click();
  });
  EXPECT_EQ(W->DokLoader().SaveToBlob(), before);
  EXPECT_FALSE(W->Sales()->Modified());
  EXPECT_EQ(Db().GetString("SprzedKodKraju"), country);
  EXPECT_FALSE(PageText().contains("SYM-77"));

  RunDialog([&](TfrmDokSettings &d) {
    choose(d);
    d.btnOK->click();
  });
  EXPECT_TRUE(Stngs().GetBoolean("DokShowSymbol"));
  EXPECT_TRUE(Stngs().GetBoolean("DokCurrEnableConvert"));
  EXPECT_TRUE(PageText().contains("SYM-77"));
  EXPECT_TRUE(PageText().contains("Inna"));
}

} // namespace
