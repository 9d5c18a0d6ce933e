#pragma once

// The warehouse windows on the main window wired as the program wires it:
// a store seeded beside the document path's firm, contractor and goods;
// documents saved in their window or by the store, their printouts read
// back from their PDF copies.

#include "docpathfixture.h"

#include "documents/doktowarowy.h"
#include "masterdata/stordok.h"
#include "masterdata/storhist.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmstoragedok.h"
#include "masterdata/ui/frmstoragehistory.h"
#include "masterdata/ui/frmtowary.h"
#include "printing/ui/frmstoragedokprev.h"

#include <QPlainTextEdit>
#include <QTableView>

namespace docpath {

class WarehousePath : public DocPathTest
{
protected:
  void Seed(TDBSettings &Db) override
  {
    DocPathTest::Seed(Db);
    Db.SetBoolean("DbEnableStorage", true);
    Db.Save();
    Conn().ExecSQL("INSERT INTO storage (stor_id, symbol, name, currency, added_by) VALUES "
                   "(1, 'MAG', 'Magazyn główny', 'PLN', 1)");
  }
  // The next printout's text as its PDF copy reads; the preview is closed.
  void OnPreview(std::string &Text)
  {
    ModalSteps.Queue([this, &Text] {
      auto *p = qobject_cast<TfrmStorageDokPrev *>(QApplication::activeModalWidget());
      ASSERT_NE(p, nullptr) << "the printout's preview";
      const QString pdf = p->SavePdf(QString::fromStdString(Tmp.path().string()));
      Text = kwtest::RunProcess({"pdftotext", "-layout", pdf.toStdString(), "-"}).Output;
      p->close();
    });
  }
  std::unique_ptr<TDokMagazynowy> Dok(int Typ, double Qty)
  {
    auto d = std::make_unique<TDokMagazynowy>();
    d->Clear();
    d->SetMagDokTyp(Typ);
    d->Magazyn().SetID(1);
    d->Kontrahent().SetID(BuyerId);
    d->Kontrahent().SetName(KBuyerName);
    d->Kontrahent().SetAddress(KBuyerAddress);
    d->Kontrahent().SetCountryCode("PL");
    auto *t = new TTowarMag;
    t->SetTowID(GoodsId);
    t->SetSymbol("BLAT");
    t->SetNazwa(1, "Blat dębowy");
    t->SetJM(1, "szt.");
    t->SetIlosc(Qty);
    t->SetCenaNetto(Currency::FromInt(100));
    t->SetStawkaVat(Currency::Parse(u"0.23"));
    d->Towary().Add(t);
    return d;
  }

  // "&Pobierz..." of the window's contractor, choosing KontrId.
  void PickContractor(TfrmStorageDok &D, int KontrId)
  {
    ModalSteps.Queue([this, KontrId] {
      auto *k = qobject_cast<TfrmKontrahenci *>(QApplication::activeModalWidget());
      ASSERT_NE(k, nullptr) << "the contractors window";
      ASSERT_TRUE(k->Dataset()->Locate("kontr_id", KontrId));
      k->actSelect->trigger();
    });
    D.actPobierzKontr->trigger();
  }
  // "Katalog..." of the line editor, choosing the seeded goods.
  void PickGoods(TfrmStorageDok &D)
  {
    ModalSteps.Queue([this] {
      auto *t = qobject_cast<TfrmTowary *>(QApplication::activeModalWidget());
      ASSERT_NE(t, nullptr) << "the goods catalogue";
      ASSERT_TRUE(t->List().Locate("towar_id", GoodsId));
      t->actSelect->trigger();
    });
    D.actPobierzTowar->trigger();
  }

  // A PZ made in its window: the contractor and the goods picked from their
  // windows, 3 of it, a confirming document, remarks and "Wystawił" typed;
  // saved with "Gotowe". Printed gets its printout; gives its id.
  qint64 SavePzInItsWindow(const QString &Issuer, std::string &Printed)
  {
    Conn().ExecSQL("UPDATE kontrahent SET kraj = 'PL' WHERE kontr_id = " +
                   QString::number(BuyerId));
    bool saved = false;
    QStringList refused;
    OnModal([&](QWidget *m) {
      auto *d = qobject_cast<TfrmStorageDok *>(m);
      ASSERT_NE(d, nullptr) << m->metaObject()->className();
      PickContractor(*d, BuyerId);
      PickGoods(*d);
      d->edtIlosc->setText("3");
      d->actTowSave->trigger();
      d->edtDokPotw->setText("FV 12/2026");
      d->memUwagi->setPlainText("Dostawa częściowa");
      d->edtWystawil->setText(Issuer);
      Boxes.Shown.clear();
      OnPreview(Printed);
      d->btnOk->click();
      saved = !d->isVisible();
      for (const TMessageDlgRequest &r : Boxes.Shown)
        refused << r.Msg;
      if (!saved)
        d->reject();
    });
    Trigger("actStorageDokPZ");
    EXPECT_TRUE(ModalSeen);
    EXPECT_TRUE(saved) << "the window stayed open: " << refused.join('\n').toStdString();
    return Conn().ExecSQLScalar("SELECT MAX(stordoc_id) FROM storedoc").toLongLong();
  }
  // The newest document of the history printed again with "Otwórz".
  std::string ReprintNewest()
  {
    std::string text;
    OnModal([&](QWidget *m) {
      auto *h = qobject_cast<TfrmStorageHistory *>(m);
      ASSERT_NE(h, nullptr) << m->metaObject()->className();
      h->grDocs->setCurrentIndex(h->grDocs->model()->index(0, 0));
      OnPreview(text);
      h->actOpen->trigger();
      h->reject();
    });
    Trigger("actStorageHistory");
    EXPECT_TRUE(ModalSeen);
    return text;
  }
  // The user this program saves as gets a name of its own.
  QString NameTheUser()
  {
    Conn().ExecSQL("UPDATE `user` SET firstname = 'Adam', lastname = 'Dodający' WHERE user_id = " +
                   QString::number(CurrentUser().UserId()));
    return "Adam Dodający";
  }

  // A PZ saved in its window with "Wystawił" typed as someone other than
  // the user, reprinted from the history twice: each reprint reads as the
  // printout after saving, issuer included. A row saved before the issuer
  // was kept (NULL) prints, as it always did, the user who added it.
  void ExpectReprintIsTheSavedPrintout()
  {
    const QString adder = NameTheUser();
    TStorDokStore(Conn(), CurrentUser().UserId()).SaveStorDok(*Dok(6, 10));
    std::string saved;
    const qint64 id = SavePzInItsWindow("Jan Test", saved);
    EXPECT_NE(saved.find("Wystawił: Jan Test"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Dostawa częściowa"), std::string::npos) << saved;
    EXPECT_NE(saved.find("FV 12/2026"), std::string::npos) << saved;
    EXPECT_EQ(ReprintNewest(), saved);
    EXPECT_EQ(ReprintNewest(), saved);
    Conn().ExecSQL("UPDATE storedoc SET wystawil = NULL WHERE stordoc_id = " + QString::number(id));
    const std::string older = ReprintNewest();
    EXPECT_NE(older.find(("Wystawił: " + adder).toStdString()), std::string::npos) << older;
  }

  // Two programs on one database: what one stores as the issuer, the other
  // reprints.
  void ExpectTheOtherProgramsIssuerIsReprinted()
  {
    NameTheUser();
    TStorDokStore(Conn(), CurrentUser().UserId()).SaveStorDok(*Dok(6, 10));
    TDbConnection other("other");
    other.SetConnDef(Conn().ConnDef());
    other.Open();
    auto pz = Dok(1, 2);
    pz->SetWystawil("Ewa Zielińska");
    TStorDokStore(other, CurrentUser().UserId()).SaveStorDok(*pz);
    const std::string reprint = ReprintNewest();
    EXPECT_NE(reprint.find("Wystawił: Ewa Zielińska"), std::string::npos) << reprint;
    std::string saved;
    const qint64 id = SavePzInItsWindow("Jan Test", saved);
    auto back = LoadStorDok(other, id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Wystawil(), "Jan Test");
    other.Close();
  }
};

} // namespace docpath
