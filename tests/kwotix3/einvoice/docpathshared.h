#pragma once

// Two programs on one database: this one, the wired main window with its
// windows open, and another that changes prices, buyers, the firm's
// settings, the rates and a payment form's translation meanwhile. What this
// one issues afterwards carries the other's values, and no buyer is stored
// twice. The same steps on SQLite (a second connection on the file) and on
// the run's MariaDB server.

#include "docpathfixture.h"

#include "core/appdatamodule.h"
#include "core/dbsettings.h"
#include "masterdata/formyplatn.h"
#include "masterdata/ui/numberfield.h"

namespace docpath {

// The other program's seller.
inline const QString KOtherSellerName = QStringLiteral("Stolarnia Buk S.A.");
inline const QString KOtherSellerNip = QStringLiteral("5260250274");

template <class Base> class SharedDataPath : public Base
{
protected:
  using Base::Boxes;
  using Base::Conn;
  using Base::Db;
  using Base::ModalSeen;
  using Base::OnModal;

  TDbConnection Other{"other"};

  void Seed(TDBSettings &Db) override
  {
    Base::Seed(Db);
    Db.SetString("DokFormaPlatnosci", "przelew");
    Db.SetBoolean("ItfAutoCloseMadeDok", false);
    Db.Save();
  }
  void OpenOther()
  {
    Other.SetConnDef(Conn().ConnDef());
    Other.Open();
  }
  void TearDown() override
  {
    Other.Close();
    Base::TearDown();
  }

  // A new invoice for the buyer a search finds, paid by transfer.
  TVrReportDokForm *NewInvoice(const QString &Buyer)
  {
    TVrReportDokForm *f = this->NewDocument(501);
    if (!f)
      return nullptr;
    this->FindBuyer(*f, Buyer);
    f->Sales()->Nabywca().SetCountryCode("PL");
    return f;
  }
  // "Gotowe" with the saved dialog closed; the id stored (-1: none).
  int Issue(TVrReportDokForm &F)
  {
    ModalSeen = false;
    OnModal([](QWidget *m) {
      if (auto *dlg = qobject_cast<TfrmMakeOut *>(m)) {
        dlg->btnClose->click();
      } else if (auto *d = qobject_cast<QDialog *>(m)) {
        ADD_FAILURE() << "not the saved dialog: " << m->metaObject()->className();
        d->reject();
      }
    });
    this->Refresh(F);
    F.actMakeOut->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ModalSeen) << "the saved dialog";
    return F.Dok()->Wystawiony() ? F.Dok()->ID() : -1;
  }
  // "D&odaj towar": Fill fills the line editor, then OK, which must close it.
  void InLineEditor(TVrReportDokForm &F, const std::function<void(TfrmDokTowar &)> &Fill)
  {
    ModalSeen = false;
    OnModal([=](QWidget *m) {
      auto *e = qobject_cast<TfrmDokTowar *>(m);
      ASSERT_NE(e, nullptr) << m->metaObject()->className();
      Fill(*e);
      e->btnOK->click();
      if (e->isVisible()) {
        ADD_FAILURE() << "the line editor stayed open";
        e->reject();
      }
    });
    F.actDodajTowar->trigger();
    EXPECT_TRUE(ModalSeen) << "the line editor";
  }
  // Goods found by a search text, taken with their price, in a quantity;
  // the net price the editor proposed.
  Currency AddGoodsLine(TVrReportDokForm &F, const QString &Search, const QString &Ilosc)
  {
    Currency proposed = Money("-1");
    InLineEditor(F, [&](TfrmDokTowar &e) {
      this->SearchGoods(e, Search);
      proposed = ReadMoneyField(e.edtNetto->text()).value_or(Money("-1"));
      e.edtIlosc->setText(Ilosc);
    });
    return proposed;
  }
  // A line typed by hand at a rate the line editor must offer, where it
  // must not offer NotOffered.
  void AddLineAtRate(TVrReportDokForm &F, const QString &Name, const QString &Rate,
                     const QString &Brutto, const QString &NotOffered)
  {
    InLineEditor(F, [&](TfrmDokTowar &e) {
      EXPECT_LT(e.cmbStawkaVat->findText(NotOffered), 0) << NotOffered.toStdString();
      e.mmoNazwa1->setPlainText(Name);
      e.cmbJM1->setEditText("km");
      e.cmbStawkaVat->setCurrentIndex(e.cmbStawkaVat->findText(Rate));
      EXPECT_GE(e.cmbStawkaVat->currentIndex(), 0) << Rate.toStdString();
      e.edtBrutto->setText(Brutto);
    });
  }
  QVariant Stored(const char *Column, int DokId)
  {
    return Conn().ExecSQLScalar(
        QStringLiteral("select %1 from dokument where dok_id = :i").arg(QLatin1String(Column)),
        {{"i", DokId}});
  }
  static Currency Money(const char *Text) { return Currency::Parse(QString::fromLatin1(Text)); }
  // Amounts compared as their text, so a failure shows them.
  static std::string Text(Currency C) { return C.ToString().toStdString(); }

  void ExpectOtherProgramsValuesIssued()
  {
    OpenOther();
    // This program at work: an invoice issued, which reads the goods and
    // their prices, the buyers, the rates, the payment forms and the
    // settings, and a second window already open.
    TVrReportDokForm *first = NewInvoice("hurtownia ziel");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Text(AddGoodsLine(*first, "Blat", "1")), Text(Money("100")));
    ASSERT_EQ(first->Sales()->Towary().Count(), 1);
    EXPECT_EQ(first->Sales()->Towary()[0]->Cena(), Money("100"));
    const int firstId = Issue(*first);
    ASSERT_GT(firstId, 0);
    EXPECT_EQ(Text(Money(Stored("dozaplaty", firstId).toString().toLatin1())), Text(Money("123")));
    EXPECT_EQ(TFormyPlatn().GetTranslation("przelew", 3), "transfer");
    TVrReportDokForm *open = this->NewDocument(501);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->Sales()->Sprzedawca().NIP(), KSellerNip);
    // This program's own setting, not saved yet.
    Db().SetInteger("NewDokJezyk", 3);

    // The other program: a price raised, goods and a buyer added, the firm
    // renamed under another NIP, 8 % switched off and 4 % added, the
    // English text of "przelew" changed.
    Other.ExecSQL("update tow_cena set cena = 150 where towar_id = :t", {{"t", this->GoodsId}});
    Other.ExecSQL("insert into towar (symbol, nazwa, jm, ilosc, usluga, gtu, pkwiu) values "
                  "('STOL', 'Stół sosnowy', 'szt.', 5, 0, 0, '')");
    Other.ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat, opis) "
                  "values ((select towar_id from towar where symbol = 'STOL'), 200, 0, 'PLN', "
                  "0.23, 'detal')");
    Other.ExecSQL("insert into kontrahent (symbol, nazwa, adres, nip, rabat, termin, kraj) values "
                  "('NOWY', 'Nowy Klient Sp. z o.o.', 'ul. Nowa 5, 00-001 Warszawa', "
                  "'7010002137', 0, 7, 'PL')");
    const int otherBuyer =
        Other.ExecSQLScalar("select kontr_id from kontrahent where symbol = 'NOWY'").toInt();
    {
      TDbQuery q(&Other);
      TDBSettings s(&q, Db().TableName());
      s.Load();
      s.SetString("SprzedNazwa", KOtherSellerName);
      s.SetString("SprzedNIP", KOtherSellerNip);
      s.Save();
    }
    Other.ExecSQL("update vat set enabled = 0 where stawka = 0.08");
    Other.ExecSQL("insert into vat (stawka, skrot, opis, enabled) values (0.04, '4%', '4%', 1)");
    Other.ExecSQL("insert into waluta (oznaczenie, nazwa, `symbol`, format, negformat, "
                  "thousandsep, decimalsep) values ('NOK', 'Korona norweska', 'kr', 3, 8, ' ', "
                  "',')");
    Other.ExecSQL("update formatplatnl set tekst = 'bank transfer' where jezyk = 'EN' and "
                  "forma_id = (select forma_id from formaplatn where tekst = 'przelew')");

    // The window open before: the new buyer, the new price, the new goods,
    // the new rate and not the one switched off; issued by the new seller.
    this->FindBuyer(*open, "nowy klient");
    open->Sales()->Nabywca().SetCountryCode("PL");
    EXPECT_EQ(open->Sales()->Nabywca().ID(), otherBuyer);
    EXPECT_EQ(Text(AddGoodsLine(*open, "Blat", "1")), Text(Money("150")));
    EXPECT_EQ(Text(AddGoodsLine(*open, QStringLiteral("Stół"), "1")), Text(Money("200")));
    AddLineAtRate(*open, "Kurs", "4%", "104", "8%");
    const int id = Issue(*open);
    ASSERT_GT(id, 0);
    // 150 + 200 net at 23 %: 430,50; 104 gross at 4 %.
    EXPECT_EQ(Text(Money(Stored("dozaplaty", id).toString().toLatin1())), Text(Money("534.5")));
    EXPECT_EQ(Stored("kontr_id", id).toInt(), otherBuyer);
    EXPECT_EQ(Conn().ExecSQLScalar("select count(*) from kontrahent").toInt(), 2)
        << "no second copy of the buyer";
    TDokStore store(Conn(), AppDataModule());
    auto *stored = dynamic_cast<TDokSprzedazy *>(store.OpenDokToMemory(id));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Sprzedawca().Name(), KOtherSellerName);
    EXPECT_EQ(stored->Sprzedawca().NIP(), KOtherSellerNip);
    EXPECT_EQ(stored->Towary().Count(), 3);
    if (stored->Towary().Count() == 3) {
      EXPECT_EQ(Text(stored->Towary()[0]->Cena()), Text(Money("150")));
      EXPECT_EQ(Text(stored->Towary()[1]->Cena()), Text(Money("200")));
      EXPECT_EQ(Text(stored->Towary()[2]->StawkaVat()), Text(Money("0.04")));
    }
    // The other's settings came in, this program's unsaved one stayed.
    EXPECT_EQ(Db().GetString("SprzedNIP"), KOtherSellerNip);
    EXPECT_EQ(Db().GetInteger("NewDokJezyk"), 3);

    // The new-document dialog offers the other's currency.
    ModalSeen = false;
    OnModal([](QWidget *m) {
      auto *d = qobject_cast<TfrmNewDok *>(m);
      ASSERT_NE(d, nullptr) << m->metaObject()->className();
      EXPECT_GE(d->cmbWaluta->findText("NOK", Qt::MatchStartsWith), 0);
      d->reject();
    });
    this->Trigger("actFileNew");
    EXPECT_TRUE(ModalSeen) << "the new-document dialog";

    // A new window: in English by this program's setting, the form's
    // translation as the other program left it.
    TVrReportDokForm *english = NewInvoice("nowy klient");
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->Sales()->Jezyk(), 3);
    EXPECT_EQ(english->Sales()->FormaPl(2), "bank transfer");
    EXPECT_EQ(Text(AddGoodsLine(*english, "Blat", "2")), Text(Money("150")));
    const int englishId = Issue(*english);
    ASSERT_GT(englishId, 0);
    EXPECT_EQ(Text(Money(Stored("dozaplaty", englishId).toString().toLatin1())),
              Text(Money("369")));
    auto *storedEnglish = dynamic_cast<TDokSprzedazy *>(store.OpenDokToMemory(englishId));
    ASSERT_NE(storedEnglish, nullptr);
    EXPECT_EQ(storedEnglish->FormaPl(2), "bank transfer");
    EXPECT_EQ(Conn().ExecSQLScalar("select count(*) from kontrahent").toInt(), 2);
  }
};

} // namespace docpath
