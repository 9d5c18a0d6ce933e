// Contractors, contractor groups, goods groups and goods deletion on a real
// SQLite database made by the schema.
#include "core/appdatamodule.h"
#include "core/exception.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/grupy.h"
#include "masterdata/kontrahenci.h"
#include "masterdata/towgrupy.h"

#include <gtest/gtest.h>

using dicttest::DictTest;

namespace {

using TNip = TKontrahenci::TNipState;

// The symbol is bound, so one with an apostrophe goes in as it stands. The highest key is the new
// row's only while keys grow and nothing else inserts in between.
qint64 AddKontr(TDbConnection &c, const QString &symbol)
{
  c.ExecSQL("insert into kontrahent (symbol, nazwa, adres) values (:s, :s, 'ul. Długa 1')",
            {{"s", symbol}});
  return c.ExecSQLScalar("select max(kontr_id) from kontrahent").toLongLong();
}

TEST(Contractors, RequiredFieldsAndTheTaxNumberCheck)
{
  // Blanks, tabs and line breaks alone count as empty. Each call leaves just one field blank, so
  // the message shows which field was found.
  EXPECT_EQ(TKontrahenci::CheckRequired(" \t", "N", "A"),
            "Należy wpisać dowolną treść w polu \"Symbol\".");
  EXPECT_EQ(TKontrahenci::CheckRequired("S", "", "A"),
            "Należy wpisać dowolną treść w polu \"Nazwa\".");
  EXPECT_EQ(TKontrahenci::CheckRequired("S", "N", "\r\n"),
            "Należy wpisać dowolną treść w polu \"Adres\".");
  EXPECT_EQ(TKontrahenci::CheckRequired("S", "N", "A"), "");

  QStringList asked;
  auto vies = [&asked](int answer) {
    return [&asked, answer](const QString &n, const QString &c) {
      asked << n + "/" + c;
      return answer;
    };
  };
  // Answer 0 is a confirmed number, 1 an unconfirmed one and 2 a bad country code. At 1 the Polish
  // check digit decides: the weights 6,5,7,2,3,4,5,6,7 over 526025027 give 169, and 169 mod 11 is
  // 4, so a final 4 is valid and a final 5 is not.
  const struct
  {
    const char *nip;
    int answer;
    TNip state;
    const char *hint;
  } cases[] = {
      {"5260250274", 0, TNip::Valid, "Numer poprawny / zweryfikowany w bazie VIES."},
      {"5260250274", 1, TNip::Valid,
       "Numer zgodny z polskim NIP ale niezweryfikowany w bazie VIES"},
      {"5260250275", 1, TNip::Invalid, "Numer nieprawidłowy / niezweryfikowany w bazie VIES."},
      {"DE123456789", 2, TNip::Invalid, "Kod kraju niepoprawny."},
  };
  for (const auto &c : cases) {
    const auto r = TKontrahenci::CheckNip(c.nip, "PL", vies(c.answer));
    EXPECT_EQ(r.State, c.state) << c.nip;
    EXPECT_EQ(r.Hint, QString::fromUtf8(c.hint)) << c.nip;
  }
  // Emptied so that the check below sees only the blank number's call; the lookup would have
  // answered 0, which is valid, had it been asked.
  asked.clear();
  EXPECT_EQ(TKontrahenci::CheckNip("  ", "PL", vies(0)).State, TNip::Cleared);
  EXPECT_TRUE(asked.isEmpty()) << "an empty number is not sent";
  // The core client itself refuses a prefix of another country without asking.
  EXPECT_EQ(TKontrahenci::CheckNip("DE123456789", "PL").Hint, "Kod kraju niepoprawny.");
}

TEST(Contractors, SortOrders)
{
  EXPECT_EQ(TKontrahenci::SortFields(3), "kraj;adres");
  EXPECT_EQ(TKontrahenci::SortFields(6), "data");
  // The way back from a dataset's sort fields to the list's item: letter case does not matter, a
  // closing kontr_id is left out of the comparison, and -1 means that no item matches, also when
  // kontr_id is all there is.
  EXPECT_EQ(TKontrahenci::SortItem("nazwa"), 2);
  EXPECT_EQ(TKontrahenci::SortItem("kontr_adres"), 3);
  EXPECT_EQ(TKontrahenci::SortItem("KRAJ;ADRES"), 3);
  EXPECT_EQ(TKontrahenci::SortItem("telefon"), -1);
  EXPECT_EQ(TKontrahenci::SortItem("symbol;kontr_id"), 1) << "ties broken by the key";
  EXPECT_EQ(TKontrahenci::SortItem("kraj;adres;kontr_id"), 3);
  EXPECT_EQ(TKontrahenci::SortItem("telefon;kontr_id"), -1);
  EXPECT_EQ(TKontrahenci::SortItem(";kontr_id"), -1);
}

TEST_F(DictTest, ContractorDeletionTakesMembershipsAndRefusesReferencedOnes)
{
  // Each contractor but the first gets one kind of reference, a document, an address or a
  // warehouse document, so every refusal below has a single cause.
  TDbConnection &c = Conn();
  const qint64 free = AddKontr(c, "WOLNY");
  const qint64 used = AddKontr(c, "Z'DOKUMENTEM");
  const qint64 address = AddKontr(c, "Z'ADRESEM");
  const qint64 stock = AddKontr(c, "MAGAZYN");
  c.ExecSQL("insert into grupa (nazwa, data) values ('G', '2026-01-01')");
  const qint64 g = c.ExecSQLScalar("select max(grupa_id) from grupa").toLongLong();
  TGrupy groups(c);
  // The contractor with a document joins the group too, so that a refused deletion can be seen to
  // leave its membership alone.
  for (qint64 k : {free, used})
    EXPECT_TRUE(groups.AddMember(g, k));
  EXPECT_FALSE(groups.AddMember(g, free)) << "a member once";
  c.ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, kontr_id, guid) values (501, "
            "'F1', 202601, :k, '{1}')",
            {{"k", used}});
  c.ExecSQL("insert into kontr_adr (kontr_id, nazwa, adres) values (:k, 'n', 'a')",
            {{"k", address}});
  // The aggregate makes the select return one row however many users there are, and gives added_by
  // an existing user.
  c.ExecSQL("insert into storage (symbol, name, added_by) select 'M1', 'Główny', min(user_id) "
            "from user");
  c.ExecSQL("insert into storedoc (stor_id, kontr_id, numer, num_num, num_rok_mies, stordoc_type, "
            "datawyst, currency, added_by) select max(stor_id), :k, 'PZ 1', 1, 202601, 1, "
            "'2026-01-05', 'PLN', min(added_by) from storage",
            {{"k", stock}});

  TKontrahenci k;
  ASSERT_TRUE(NeedDataset(k.Kontrahent()));
  k.DeleteKontrahent(free);
  EXPECT_EQ(Db(QString("select count(*) from kontrahent where kontr_id = %1").arg(free)), "0");
  EXPECT_EQ(Db(QString("select count(*) from kontr_gr where kontr_id = %1").arg(free)), "0")
      << "its membership goes with it";
  for (qint64 id : {used, address, stock}) {
    try {
      k.DeleteKontrahent(id);
      // Reached only when nothing was thrown; it records the failure without leaving the loop, so
      // the remaining contractors are still tried.
      ADD_FAILURE() << "deleted " << id;
    } catch (const Exception &e) {
      EXPECT_TRUE(e.Message().startsWith("Nie można usunąć tego kontrahenta"))
          << e.Message().toStdString();
    }
    EXPECT_EQ(Db(QString("select count(*) from kontrahent where kontr_id = %1").arg(id)), "1");
  }
  EXPECT_EQ(Db(QString("select count(*) from kontr_gr where kontr_id = %1").arg(used)), "1")
      << "a refused deletion changes nothing";
  // Neither the deletion that went through nor the three refused ones may leave a transaction open
  // on the shared connection.
  EXPECT_FALSE(c.InTransaction());

  // Deleting (or cancelling a new) group takes its member rows, not the contractors.
  groups.DeleteGrupa(g);
  EXPECT_EQ(Db("select count(*) from grupa"), "0");
  EXPECT_EQ(Db("select count(*) from kontr_gr"), "0");
  EXPECT_EQ(Db(QString("select count(*) from kontrahent where kontr_id = %1").arg(used)), "1");
}

TEST_F(DictTest, GoodsGroupTreeRefusesCyclesAndDeletesBranches)
{
  TTowGrupy t(Conn());
  // Builds the chain a > b > c and a second top-level group d; parent 0 stands for the top level.
  const qint64 a = t.AddGroup(0), b = t.AddGroup(a), c = t.AddGroup(b), d = t.AddGroup(0);
  t.RenameGroup(a, "Narzędzia 'ręczne' %_");
  EXPECT_EQ(Db(QString("select nazwa from towgrupa where towgr_id = %1").arg(a)),
            "Narzędzia 'ręczne' %_");
  auto all = t.Groups();
  EXPECT_EQ(TTowGrupy::Children(all, 0).first().Id, d) << "the reverse of the database's order";
  EXPECT_TRUE(TTowGrupy::IsBelow(all, c, a));
  EXPECT_FALSE(TTowGrupy::IsBelow(all, a, c));

  EXPECT_FALSE(t.MoveGroup(a, c)) << "onto its own descendant";
  EXPECT_FALSE(t.MoveGroup(a, b));
  EXPECT_FALSE(t.MoveGroup(a, a));
  EXPECT_FALSE(t.MoveGroup(a, 999));
  EXPECT_EQ(Db(QString("select rootgr_id from towgrupa where towgr_id = %1").arg(a)), "0");
  // Afterwards a, b and d are at the top level and c lies under d, which the counts of goods below
  // rely on.
  EXPECT_TRUE(t.MoveGroup(c, d));
  EXPECT_TRUE(t.MoveGroup(b, 0));
  EXPECT_EQ(Db(QString("select rootgr_id from towgrupa where towgr_id = %1").arg(b)), "0");

  // Goods: one in d, one in c, one without a group, one hidden.
  for (const char *n : {"g1", "g2", "g3", "g4"})
    Conn().ExecSQL("insert into towar (symbol, nazwa) values (:n, :n)", {{"n", n}});
  Conn().ExecSQL("update towar set ukryty = 1 where symbol = 'g4'");
  // Goods are linked by the keys 1 and 2, which holds because the table was empty before the
  // inserts above.
  App->LinkTowarToGroup(1, d);
  App->LinkTowarToGroup(2, c);
  // GoodsSql is counted as a subquery, so it has to remain a single select that can stand in
  // parentheses.
  auto count = [this](qint64 group) {
    return Conn()
        .ExecSQLScalar("select count(*) from (" + TTowGrupy::GoodsSql(group) + ") x")
        .toInt();
  };
  // Group 0 means all goods and -1 those without a group. The hidden g4 is in neither, which
  // leaves three for the first and only g3 for the second.
  EXPECT_EQ(count(0), 3);
  EXPECT_EQ(count(-1), 1);
  EXPECT_EQ(count(d), 1) << "not the goods of its subgroups";

  // d alone: its subgroup c moves up to the top level.
  t.DeleteGroup(d, false);
  EXPECT_EQ(Db(QString("select rootgr_id from towgrupa where towgr_id = %1").arg(c)), "0");
  EXPECT_EQ(count(-1), 2) << "goods of a deleted group have no group any more";
  // Puts the chain a > b > c together again, so that deleting a with its branch has to reach two
  // levels down.
  t.MoveGroup(c, b);
  t.MoveGroup(b, a);
  t.DeleteGroup(a, true);
  EXPECT_EQ(Db("select count(*) from towgrupa"), "0");
  EXPECT_EQ(Db("select count(*) from towar_towgrupa"), "0");
  EXPECT_EQ(Db("select count(*) from towar"), "4") << "no goods are deleted";

  // A cycle of parents stored by hand: deleting a branch ends, and a group
  // whose parent lies below it hands its subgroups to the top level.
  const qint64 e = t.AddGroup(0), f = t.AddGroup(e), g = t.AddGroup(f), h = t.AddGroup(0);
  const qint64 i = t.AddGroup(h), j = t.AddGroup(i);
  // Written straight to the table because MoveGroup refuses cycles. The parents now run e > f > g
  // > e and h > i > j > h.
  for (auto [child, parent] : {std::pair{e, g}, std::pair{h, j}})
    Conn().ExecSQL("update towgrupa set rootgr_id = :p where towgr_id = :i",
                   {{"p", parent}, {"i", child}});
  t.DeleteGroup(e, true);
  EXPECT_EQ(Db("select group_concat(towgr_id) from (select towgr_id from towgrupa order by 1)"),
            QString("%1,%2,%3").arg(h).arg(i).arg(j));
  // Handing i to h's own parent would put it under j, which is below i, and leave a loop that no
  // longer hangs from the top level; hence parent 0 for i, while j stays under i.
  t.DeleteGroup(h, false);
  EXPECT_EQ(Db(QString("select rootgr_id from towgrupa where towgr_id = %1").arg(i)), "0");
  EXPECT_EQ(Db(QString("select rootgr_id from towgrupa where towgr_id = %1").arg(j)),
            QString::number(i));
}

TEST_F(DictTest, GoodsWithStockAreHiddenInsteadOfDeleted)
{
  // A has only a price and a translated name, B has 5 pieces in a warehouse and C has nothing, so
  // B alone should bring up the question and be kept, marked hidden.
  TDbConnection &c = Conn();
  for (const char *n : {"A", "B", "C"})
    c.ExecSQL("insert into towar (symbol, nazwa) values (:n, :n)", {{"n", n}});
  c.ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values (1, 10, "
            "0, 'PLN', 0.23)");
  c.ExecSQL("insert into tow_nazwa (towar_id, jezyk, nazwa) values (1, 'EN', 'a')");
  c.ExecSQL("insert into storage (symbol, added_by) values ('M1', 1)");
  c.ExecSQL("insert into storeprod (stor_id, prod_id, added_by, quantity) values (1, 2, 1, 5)");
  TTowGrupy t(c);
  QStringList asked;
  t.DeleteGoods({1, 2, 3}, [&asked](const QString &what) {
    asked << what;
    return true;
  });
  EXPECT_EQ(asked, QStringList{"2 B"});
  EXPECT_EQ(Db("select group_concat(symbol || ukryty) from towar"), "B1");
  // Two counts joined as text: "00" means that both tables are empty.
  EXPECT_EQ(Db("select count(*) from tow_cena") + Db("select count(*) from tow_nazwa"), "00");

  // Filter 1 takes goods at or under their limit, filter 2 also those slightly above: with a limit
  // of 2, a stock of 2 passes both, 3 only the second and 5 neither. A limit of 0, an unknown
  // stock and a negative one pass neither.
  const struct
  {
    QVariant ilosc, limit;
    bool braki, niskie;
  } cases[] = {{3, 2, false, true},           {2, 2, true, true},
               {5, 2, false, false},          {1, 0, false, false},
               {QVariant(), 2, false, false}, {-1, 2, false, false}};
  for (const auto &s : cases) {
    EXPECT_EQ(TTowGrupy::PassesStockFilter(1, s.ilosc, s.limit), s.braki)
        << s.ilosc.toString().toStdString();
    EXPECT_EQ(TTowGrupy::PassesStockFilter(2, s.ilosc, s.limit), s.niskie)
        << s.ilosc.toString().toStdString();
  }
  EXPECT_TRUE(TTowGrupy::PassesStockFilter(0, QVariant(), QVariant()));
}

TEST_F(DictTest, GoodsPricesNetAndGross)
{
  // Rates are fractions held to four places, so 2300 parts are 0.23. The flag tells whether the
  // given price is already gross: 100 net becomes 123, and 100 gross at 8 % is 100 / 1.08 =
  // 92.5926, rounded to 92.59.
  const Currency r23 = Currency::FromParts(0, 2300), r8 = Currency::FromParts(0, 800);
  EXPECT_EQ(TAppDataModule::CenaBrutto(Currency::FromInt(100), false, r23), Currency::FromInt(123));
  EXPECT_EQ(TAppDataModule::CenaNetto(Currency::FromInt(100), true, r8),
            Currency::FromParts(92, 5900));
  // Taken literally, a rate of -1 would make the gross price 100 * (1 - 1) = 0.
  EXPECT_EQ(TAppDataModule::CenaBrutto(Currency::FromInt(100), false, -Currency::FromInt(1)),
            Currency::FromInt(100))
      << "an exempt code counts as 0 %";
}

} // namespace
