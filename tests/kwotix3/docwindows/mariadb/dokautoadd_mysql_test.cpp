// Issuing on the server with the buyer added to the contractors.
#include "core/settings.h"
#include "core/usermessage.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "kwotix3/docwindows/mariadb/twousers.h"
#include "support/openedmysql.h"

using namespace apptest;

namespace {

class DokAutoAddMySql : public OpenedMySqlTest
{
protected:
  bool DefaultSettings() const override { return true; }
  void SetUp() override
  {
    OpenedMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Settings0->AutoAddKontrahent = true;
    Settings0->AutoAddTowar = Settings0->AutoAddOther = false;
  }
  // A new VAT invoice of 5 March 2026 in the loader, numbered F001/03/26 when issued.
  TDokSprzedazy *NewInvoice(TDokLoader &l)
  {
    SeedInvoiceNumbering();
    return OpenEmptyInvoice(l);
  }
};

// The symbol of a contractor made from a document's buyer is the buyer's
// name cut to the 30 characters its column holds; the server took no row
// and refused the document when the name was longer.
TEST_F(DokAutoAddMySql, ABuyerWithALongNameIsAddedAndTheDocumentIssued)
{
  TDokLoader l;
  TDokSprzedazy *s = NewInvoice(l);
  ASSERT_NE(s, nullptr);
  const QString name = "Przedsiębiorstwo Handlowo-Usługowe ALFA-BETA Sp. z o.o.";
  s->Nabywca().SetID(-1);
  s->Nabywca().SetName(name);
  s->Nabywca().SetAddress("ul. Długa 1, 00-001 Warszawa");
  s->Nabywca().SetNIP("5260001246");
  s->Towary().NewTowar("S", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(100), false,
                       true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {},
                       false);

  TDokStore store(C(), App.get());
  ASSERT_NO_THROW(store.AddDok(l));
  EXPECT_EQ(s->Numer(), "F001/03/26");
  EXPECT_EQ(C().ExecSQLScalar("select `symbol` from kontrahent").toString(),
            "Przedsiębiorstwo Handlowo-Usłu");
  EXPECT_EQ(C().ExecSQLScalar("select nazwa from kontrahent").toString(), name);
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from dokument d join kontrahent k on "
                              "k.kontr_id = d.kontr_id")
                .toInt(),
            1);
}

// A line typed by hand with a symbol, unit and PKWiU wider than the goods
// table's columns: the document is issued with them whole, the goods are
// added with what fits, and the user is told so in Polish (no server text).
TEST_F(DokAutoAddMySql, GoodsWithTextsWiderThanTheCatalogueAreAddedCutAndTheUserTold)
{
  Settings0->AutoAddKontrahent = false;
  Settings0->AutoAddTowar = true;
  QStringList notices, errors;
  Module->ShowMessageCallback = [&](const QString &m, TMsgDlgType) { notices << m; };
  SetErrorMessageHook([&](const QString &m) { errors << m; });
  TDokLoader l;
  TDokSprzedazy *s = NewInvoice(l);
  ASSERT_NE(s, nullptr);
  s->Nabywca().SetID(-1);
  s->Nabywca().SetName("Alfa");
  s->Nabywca().SetAddress("ul. Długa 1, 00-001 Warszawa");
  const QString symbol = "ŚRUBA-M8x40-OCYNK-DIN933";     // 24 characters
  const QString jm = "opakowanie zbiorcze po 100 sztuk"; // 32
  const QString pkwiu = "25.94.11.0-ocynk";              // 16
  s->Towary().NewTowar(symbol, "Śruba M8", "", "", jm, "", pkwiu, -1, 1, Currency::FromInt(100),
                       false, false, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                       {}, false);

  TDokStore store(C(), App.get());
  ASSERT_NO_THROW(store.AddDok(l));
  SetErrorMessageHook(nullptr);
  Module->ShowMessageCallback = nullptr;
  EXPECT_EQ(s->Numer(), "F001/03/26");
  EXPECT_EQ(errors, QStringList{});
  EXPECT_EQ(C().ExecSQLScalar("select concat_ws('|', `symbol`, jm, pkwiu) from towar").toString(),
            "ŚRUBA-M8x40-OCYNK-DI|opakowanie zbiorcze po 100 szt|25.94.11.0-ocyn");
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from tow_cena").toInt(), 1);
  EXPECT_GT(s->Towary()[0]->TowID(), 0) << "the line is linked to the goods added";
  EXPECT_EQ(s->Towary()[0]->Symbol(), symbol);
  EXPECT_EQ(notices,
            QStringList{"Towar „Śruba M8” dodano do tabeli towarów ze skróconymi polami (w "
                        "dokumencie pozostają w całości):\r\n"
                        "symbol (najwyżej 20 znaków): „ŚRUBA-M8x40-OCYNK-DI”\r\n"
                        "jednostka miary (najwyżej 30 znaków): „opakowanie zbiorcze po 100 szt”\r\n"
                        "PKWiU (najwyżej 15 znaków): „25.94.11.0-ocyn”"});
}

} // namespace
