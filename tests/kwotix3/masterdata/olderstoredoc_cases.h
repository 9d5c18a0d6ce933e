#pragma once

// A warehouse document of a database the previous layout made, whose
// storedoc keeps no issuer: shared by the SQLite and MariaDB tests.

#include "documents/doktowarowy.h"
#include "masterdata/stordok.h"
#include "masterdata/storhist.h"
#include "platform/dbconnection.h"
#include "platform/dberror.h"

#include <gtest/gtest.h>

#include <functional>

namespace storhistcases {

inline bool HasIssuerColumn(TDbConnection &c)
{
  for (const TDbColumnInfo &i : c.GetColumns("storedoc"))
    if (i.Name.compare("wystawil", Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// C is open on a database built to the layout before the issuer was kept;
// Reopen opens it again as the program does. The opening adds the column:
// the older row keeps its values and its item row and reprints with the user
// who added it; a document saved afterwards reprints with the issuer it was
// given.
inline void ExpectOlderDocumentsReprintWithTheirAdder(TDbConnection &c,
                                                      const std::function<void()> &Reopen)
{
  ASSERT_FALSE(HasIssuerColumn(c));
  c.ExecSQL("UPDATE `user` SET firstname = 'Jan', lastname = 'Nowak' WHERE user_id = 1");
  c.ExecSQL("INSERT INTO storage (stor_id, symbol, name, currency, added_by) VALUES (1, 'MAG', "
            "'Magazyn główny', 'PLN', 1)");
  c.ExecSQL("INSERT INTO towar (towar_id, symbol, nazwa) VALUES (5, 'T5', 'Śruba')");
  c.ExecSQL("INSERT INTO kontrahent (kontr_id, symbol, nazwa, adres) VALUES (7, 'HURT', 'Hurt', "
            "'Ulica 1')");
  c.ExecSQL("INSERT INTO kontr_adr (kontradr_id, kontr_id, nazwa, adres, kraj, nip, ukryty) "
            "VALUES (3, 7, 'Hurtownia Dębowa S.A.', 'ul. Dębowa 9', 'PL', '7740001454', 0)");
  c.ExecSQL(
      "INSERT INTO storedocnum (stor_id, stordoc_type, rok_mies, num) VALUES (1, 1, 2026, 2)");
  c.ExecSQL("INSERT INTO storeprod (storeprod_id, stor_id, prod_id, added_by, quantity) VALUES "
            "(11, 1, 5, 1, 5)");
  c.ExecSQL("INSERT INTO storedoc (stordoc_id, stor_id, kontr_id, kontradr_id, related_doc, numer, "
            "num_num, num_rok_mies, stordoc_type, datawyst, datawyk, currency, comments, added_by) "
            "VALUES (4, 1, 7, 3, 'FV 12/2026', 'PZ/0001/MAG/02/2026', 1, 2026, 1, '2026-02-10', "
            "'2026-02-10', 'PLN', 'Dostawa częściowa', 1)");
  c.ExecSQL("INSERT INTO stordoc_item (stordoc_id, storprod_id, quantity, symbol, name, unit, "
            "currency, price, isbrutto, vatrate) VALUES (4, 11, 5, 'T5', 'Śruba', 'szt.', 'PLN', "
            "12.5, 0, 0.23)");
  Reopen();
  ASSERT_TRUE(HasIssuerColumn(c));
  EXPECT_TRUE(c.ExecSQLScalar("SELECT wystawil FROM storedoc WHERE stordoc_id = 4").isNull());
  for (int pass = 0; pass < 2; ++pass) {
    auto d = LoadStorDok(c, 4);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Wystawil(), "Jan Nowak");
    EXPECT_EQ(d->Numer(), "PZ/0001/MAG/02/2026");
    EXPECT_EQ(d->DokumentPotw(), "FV 12/2026");
    EXPECT_EQ(d->Uwagi(), "Dostawa częściowa");
    EXPECT_EQ(d->Kontrahent().Name(), "Hurtownia Dębowa S.A.");
    ASSERT_EQ(d->Towary().Count(), 1);
    EXPECT_DOUBLE_EQ(d->Towary()[0]->Ilosc(), 5);
  }
  // A new document, numbered after the older one and keeping its issuer.
  auto pz = std::make_unique<TDokMagazynowy>();
  pz->Clear();
  pz->SetMagDokTyp(1);
  pz->SetDataWyst(QDate(2026, 3, 1));
  pz->SetDataCzynnosci(QDate(2026, 3, 1));
  pz->Magazyn().SetID(1);
  pz->Kontrahent().SetID(7);
  pz->Kontrahent().SetName("Hurtownia Dębowa S.A.");
  pz->Kontrahent().SetAddress("ul. Dębowa 9");
  pz->Kontrahent().SetCountryCode("PL");
  pz->Kontrahent().SetNIP("7740001454");
  pz->SetWystawil("Anna Wiśniewska");
  auto *t = new TTowarMag;
  t->SetTowID(5);
  t->SetSymbol("T5");
  t->SetNazwa(1, "Śruba");
  t->SetJM(1, "szt.");
  t->SetIlosc(2);
  t->SetCenaNetto(Currency::FromInt(10));
  t->SetStawkaVat(Currency::Parse(u"0.23"));
  pz->Towary().Add(t);
  const qint64 id = TStorDokStore(c, 1).SaveStorDok(*pz);
  EXPECT_GT(id, 4);
  EXPECT_EQ(LoadStorDok(c, id)->Wystawil(), "Anna Wiśniewska");
  EXPECT_EQ(LoadStorDok(c, id)->Numer(), "PZ/0002/MAG/03/2026");
  EXPECT_EQ(LoadStorDok(c, 4)->Wystawil(), "Jan Nowak");
  // The numbers are unique again after the table was rebuilt.
  EXPECT_THROW(c.ExecSQL("INSERT INTO storedoc (stor_id, numer, num_num, num_rok_mies, "
                         "stordoc_type, datawyst, currency, added_by) VALUES (1, 'PZ', 1, 2026, "
                         "1, '2026-02-11', 'PLN', 1)"),
               EDatabaseError);
}

} // namespace storhistcases
