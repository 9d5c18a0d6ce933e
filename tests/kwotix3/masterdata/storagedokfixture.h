/*
 * Seeds a test database with fixed stores, goods, prices and one contractor, then lets a test open
 * the document window and drive it through its own widgets and actions. The connection, data
 * module and settings come from the base class, so the same checks can run over different
 * databases. Static hooks on the window class stand in for the choosing dialogs and the printout,
 * and message boxes are collected for comparison. A check saves an opening balance, selects the
 * store and only then shows the window. Tear-down undoes the global state that set-up changed.
 */
#pragma once

// The warehouse document window offscreen over a database the program
// made, SQLite or the run's MariaDB server: stores, goods with prices, a
// contractor; the window's printout caught.
#include "core/appdatamodule.h"
#include "core/formatsettings.h"
#include "core/helptopics.h"
#include "core/ui/gradpnl.h"
#include "core/user.h"
#include "documents/doktowarowy.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/nbpratesclient.h"
#include "masterdata/stordok.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmstoragedok.h"
#include "platform/dbquery.h"
#include "support/datefield.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/silentserver.h"
#include "support/standin.h"
#include "support/typekeys.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <map>

namespace storagedoktest {

using kwtest::TypeKeys;

// Base has to supply SetUp, TearDown, IsSkipped, Conn, Module, Settings and App. It is a template
// parameter, so its members are reached through this->, without which the names would not be
// looked up there.
template <class Base> class StorageDokFixture : public Base
{
protected:
  kwtest::ScriptedMessages Boxes;
  // Copied when the fixture is constructed, before SetUp changes the separator, so TearDown can
  // put the former settings back.
  TFormatSettings SavedFormat = FormatSettings();
  std::unique_ptr<TfrmStorageDok> W;
  int Printouts = 0;
  QString PrintedNumber;

  void SetUp() override
  {
    Base::SetUp();
    // A base that skips leaves nothing to seed; TearDown makes the same test and then undoes
    // nothing of its own.
    if (this->IsSkipped())
      return;
    // Expected amounts are written with a comma, such as "400,00", so the separator must not
    // depend on the machine.
    FormatSettings().DecimalSeparator = u',';
    SetAnyDacModule(this->Module.get());
    CurrentUser().Login(1, QString());
    this->Conn().ExecSQL(
        "insert into storage (stor_id, symbol, name, currency, added_by) values "
        "(1, 'MAG', 'Magazyn główny', 'PLN', 1), (2, 'HUR', 'Hurtownia', 'PLN', 1)");
    // Ids are fixed because tests name goods by them. The stock covers whole, fractional, zero and
    // negative quantities, and only 8 has usluga set.
    this->Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa, jm, ilosc, usluga) values "
                         "(5, 'T5', 'Śruba M5', 'szt.', 10, 0), (6, 'A6', 'Pręt', 'm', 2.5, 0), "
                         "(7, 'T7', 'Farba', 'l', 0, 0), (8, 'U8', 'Montaż', 'h', 3, 1), "
                         "(9, 'T9', 'Śrubokręt', 'szt.', -1, 0)");
    // Goods 7 have two prices, 10 EUR and 99 PLN, goods 5 a gross one, and goods 8 and 9 none.
    this->Conn().ExecSQL(
        "insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
        "(5, 12.3, 1, 'PLN', 0.23), (6, 400, 0, 'PLN', 0.23), "
        "(7, 10, 0, 'EUR', 0.23), (7, 99, 0, 'PLN', 0.23)");
    this->Conn().ExecSQL("insert into kontrahent (kontr_id, symbol, nazwa, adres, kraj) values "
                         "(7, 'HURT', 'Hurtownia Dębowa', 'ul. Dębowa 9', 'PL')");
    // Counts printouts and keeps the last number instead of printing. The lambda holds this, so
    // TearDown has to clear the hook before the fixture goes.
    TfrmStorageDok::ShowPrintout() = [this](QWidget *, TDokMagazynowy &d) {
      ++Printouts;
      PrintedNumber = d.Numer();
    };
  }
  void TearDown() override
  {
    if (this->IsSkipped())
      return Base::TearDown();
    // The window goes first, while the user, the data module and the hooks it was opened with are
    // still in place.
    W.reset();
    CurrentUser().Logout();
    SetAnyDacModule(nullptr);
    TfrmStorageDok::ShowPrintout() = nullptr;
    FormatSettings() = SavedFormat;
    Base::TearDown();
  }
  void UseStore(int id) { this->Settings->DbMain()->SetInteger("DefaultStoreID", id); }
  struct TBoLine
  {
    int TowId;
    const char *Symbol;
    double Ilosc;
  };
  // A saved opening balance makes store 1 one with documents.
  void OpenStore1(const QList<TBoLine> &Lines = {{5, "T5", 4}})
  {
    // Saved through the program's own store class rather than by SQL, so the rows are those a real
    // type 6 document leaves.
    TDokMagazynowy bo;
    bo.Clear();
    bo.SetMagDokTyp(6);
    bo.Magazyn().SetID(1);
    for (const TBoLine &l : Lines) {
      auto *t = new TTowarMag;
      t->SetTowID(l.TowId);
      t->SetSymbol(l.Symbol);
      t->SetIlosc(l.Ilosc);
      bo.Towary().Add(t);
    }
    TStorDokStore(this->Conn(), 1).SaveStorDok(bo);
  }
  // "&Pobierz..." choosing the contractor 7 in the contractors table.
  void PickKontrahent7()
  {
    // Replaces the table dialog: moves the shared contractor dataset to row 7 and returns whether
    // it was found. The hook is cleared right after the action, so a later choice does not reuse
    // it.
    TfrmStorageDok::ChooseKontrahent() = [this](QWidget *, qint64) {
      NeedDataset(this->App->adtKontrahent);
      return this->App->adtKontrahent.Locate("kontr_id", 7);
    };
    W->actPobierzKontr->trigger();
    TfrmStorageDok::ChooseKontrahent() = nullptr;
  }
  TfrmStorageDok &Show(int typ)
  {
    // The new window is built before the old one is destroyed. A reference from an earlier Show is
    // dead after this, and the type is set before the window is shown.
    W = std::make_unique<TfrmStorageDok>();
    W->MagDokTyp = typ;
    W->show();
    QApplication::processEvents();
    return *W;
  }
  // A receipt of store 1 with goods 5 picked and a quantity of 2 typed.
  TfrmStorageDok &ShowReceiptLine()
  {
    // The line stays in the editor: actTowSave is not triggered, so the document does not hold it
    // yet.
    OpenStore1();
    UseStore(1);
    TfrmStorageDok &w = Show(1);
    Pick(5);
    w.edtIlosc->setText("2");
    return w;
  }
  QStringList Messages()
  {
    QStringList m;
    for (const TMessageDlgRequest &r : Boxes.Shown)
      m << r.Msg;
    return m;
  }
  // The goods shown in the editor as picked in the catalogue.
  void Pick(qint64 id)
  {
    // The id is returned as if picked in the dialog, so Show must have been called first for W to
    // exist.
    TfrmStorageDok::ChooseFromCatalogue() = [id](QWidget *, qint64) { return id; };
    W->actPobierzTowar->trigger();
    TfrmStorageDok::ChooseFromCatalogue() = nullptr;
  }

  // The goods search of "Szukaj towaru".
  void ExpectGoodsSearchStartsAtTheThirdCharacterAfterThePause()
  {
    OpenStore1();
    UseStore(1);
    TfrmStorageDok &w = Show(1);
    EXPECT_EQ(w.tmrSearch->interval(), 200);
    // Two characters but three bytes in UTF-8, so this also shows that the limit counts
    // characters. The third makes "ręt", which is found inside "Pręt", goods 6.
    TypeKeys(w.edtSearch, "rę");
    EXPECT_FALSE(w.NeedSearch);
    EXPECT_FALSE(w.tmrSearch->isActive());
    TypeKeys(w.edtSearch, "t");
    EXPECT_TRUE(w.NeedSearch);
    EXPECT_TRUE(w.tmrSearch->isActive());
    EXPECT_TRUE(w.lblTowId->text().isEmpty()) << "nothing is searched before the pause";
    QElapsedTimer t;
    t.start();
    while (w.lblTowId->text().isEmpty() && t.elapsed() < 2000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // The clock starts after the last key, when part of the 200 ms may already have run; hence the
    // lower bound of 150.
    EXPECT_GE(t.elapsed(), 150);
    EXPECT_EQ(w.lblTowId->text(), "6");
    EXPECT_EQ(w.lblSymbol->text(), "A6");
    EXPECT_EQ(w.edtIlosc->text(), "1");
    EXPECT_EQ(w.edtNetto->text(), "400,00") << "a search shows the price as a pick does";
    EXPECT_EQ(w.cmbVat->currentText(), "23%");
    EXPECT_TRUE(w.actNextTowar->isEnabled());
  }

  // Goods found by typing in "Szukaj towaru" are shown, saved and printed with
  // their price and rate, on a receipt (23 %) and on an issue (8 %), as goods
  // picked in the catalogue are.
  void ExpectGoodsFoundByTheSearchBoxKeepTheirPriceAndRate()
  {
    this->Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa, jm, ilosc, usluga) values "
                         "(31, 'L31', 'Lakier bezbarwny', 'l', 0, 0)");
    this->Conn().ExecSQL(
        "insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
        "(31, 10.5, 0, 'PLN', 0.08)");
    // Goods 31 are put in stock here, 10 of them, so that the issue of 2 further down has
    // something to take.
    OpenStore1({{5, "T5", 4}, {31, "L31", 10}});
    UseStore(1);
    QList<Currency> printedNetto, printedValue;
    // Takes the place of the fixture's hook, so Printouts and PrintedNumber do not move during
    // this check.
    TfrmStorageDok::ShowPrintout() = [&](QWidget *, TDokMagazynowy &d) {
      for (int i = 0; i < d.Towary().Count(); ++i) {
        const TTowar *t = d.Towary()[i];
        printedNetto << t->CenaNetto();
        printedValue << RoundMoney(t->CenaNetto() * Currency::FromDouble(t->Ilosc()));
      }
    };
    // Gross follows from net and rate: 400 × 1.23 = 492 and 10.50 × 1.08 = 11.34. Value is net
    // times the quantity of 2, and Stored is the rate and price as read back from the database.
    const struct
    {
      int Typ;
      const char *Search, *Symbol, *Rate, *Netto, *Brutto, *Stored;
      Currency Value;
    } cases[] = {
        {1, "Pręt", "A6", "23%", "400,00", "492,00", "0.23:400", Currency::FromInt(800)},
        {2, "Lakier", "L31", "8%", "10,50", "11,34", "0.08:10.5", Currency::FromInt(21)},
    };
    for (const auto &c : cases) {
      printedNetto.clear();
      printedValue.clear();
      TfrmStorageDok &w = Show(c.Typ);
      PickKontrahent7();
      w.pcMain->setCurrentWidget(w.tsTowar);
      TypeKeys(w.edtSearch, QString::fromUtf8(c.Search));
      QElapsedTimer t;
      t.start();
      while (w.lblTowId->text().isEmpty() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      ASSERT_EQ(w.lblSymbol->text(), c.Symbol) << c.Typ;
      EXPECT_EQ(w.cmbVat->currentText(), c.Rate) << c.Typ;
      EXPECT_EQ(w.edtNetto->text(), c.Netto) << c.Typ;
      EXPECT_EQ(w.edtBrutto->text(), c.Brutto) << c.Typ;
      w.edtIlosc->setText("2");
      w.actTowSave->trigger();
      // Emptied just before OK, so the comparison below sees only what saving itself reports.
      Boxes.Shown.clear();
      w.btnOk->click();
      EXPECT_EQ(Messages(), QStringList{}) << c.Typ;
      QStringList stored;
      TDbQuery q(&this->Conn());
      // The highest id is the document just saved. Its items are joined by commas, so a second
      // line would break the match.
      q.SetSQL("select vatrate, price from stordoc_item where stordoc_id = (select "
               "max(stordoc_id) from storedoc) order by stordocitem_id");
      q.Open();
      for (; !q.Eof(); q.Next())
        stored << Currency::FromDouble(q.Field(0).toDouble()).ToString() + ':' +
                      Currency::FromDouble(q.Field(1).toDouble()).ToString();
      EXPECT_EQ(stored.join(','), c.Stored) << c.Typ;
      // The expected text has a decimal comma, which is turned into a dot for Parse. Comparing
      // whole lists also proves that exactly one line was printed.
      EXPECT_EQ(printedNetto,
                QList<Currency>{Currency::Parse(QString::fromUtf8(c.Netto).replace(',', '.'))})
          << c.Typ;
      EXPECT_EQ(printedValue, QList<Currency>{c.Value}) << c.Typ;
    }
  }
};

} // namespace storagedoktest
