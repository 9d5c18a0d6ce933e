#pragma once

// What is left to pay on one refund, one invoice and one invoice paid in full
// and then enlarged, after every writer of `pozdozapl` in turn: issuing,
// payments added, confirmed and deleted, the document stored again. After
// each step the row, the payments and the stored document as its printout
// reads it agree on what was paid and what is left. Run on both engines.
#include "documents/dokksefkorekta.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "docwindows/dokpayments.h"
#include "docwindows/dokstore.h"
#include "platform/dbconnection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace remaindertest {

// 100.00 net at 23 % a unit.
inline void Line(TTowary &Lines, double Ilosc)
{
  Lines.NewTowar("U1", "Usługa", "", "", "szt.", "", "", -1, Ilosc, Currency::FromInt(100), false,
                 true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {}, false);
}

// A new document numbered by hand, issued 2026-03-05 to contractor 1 and
// paid by transfer, as a loader holds one before issuing.
inline TDokSprzedazy *NewDok(TDokLoader &L, int32_t Typ, const QString &Numer)
{
  L.DokFactory = [](int32_t t) { return CreateDokOfClass(*DokTypeClass(t)); };
  auto blank = CreateDokOfClass(*DokTypeClass(Typ));
  blank->Clear();
  L.OpenFromStream(
      TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + blank->SaveToString().toUtf8()));
  auto *d = dynamic_cast<TDokSprzedazy *>(L.Dok());
  d->NewGUID();
  d->SetManualNum(true);
  d->SetNumer(Numer);
  d->SetDataWyst(QDate(2026, 3, 5));
  d->SetDataSprz(QDate(2026, 3, 5));
  d->SetTerminPlatnosci(QDate(2026, 3, 19));
  d->SetFormaPl(1, "Przelew");
  d->Nabywca().SetID(1);
  return d;
}

struct TStep
{
  const char *What;
  std::function<void()> Do;
  const char *Left;      // the row's `pozdozapl`
  const char *Paid;      // the confirmed payments
  const char *PrintPaid; // "Zapłacono" on the printout
  const char *PrintLeft; // "Pozostało do zapłaty" on the printout
};

class TRemainderWriters
{
public:
  TRemainderWriters(TDbConnection &C, TAppDataModule *App) : C(C), App(App)
  {
    P.Now = [] { return QDateTime(QDate(2026, 3, 20), QTime(10, 0)); };
    P.AddPaymentForm = [](const QString &) { return -1; };
  }

  // Issued: the refund is a correction giving back 36.90 (1 x 123.00 before,
  // 0.7 x 123.00 = 86.10 after); the invoices are of 123.00.
  int Issue(int32_t Typ, const QString &Numer, bool PaidInFull,
            const std::function<void(TDokSprzedazy &)> &Before = {})
  {
    TDokLoader l;
    TDokSprzedazy *d = NewDok(l, Typ, Numer);
    if (Before)
      Before(*d);
    if (auto *k = dynamic_cast<TDokKSeFKorekta *>(d)) {
      Line(k->TowaryBylo(), 1);
      Line(d->Towary(), 0.7);
    } else {
      Line(d->Towary(), 1);
    }
    d->SetZaplaconoCalosc(PaidInFull);
    TDokStore(C, App).AddDok(l);
    return d->ID();
  }
  // Opened as a window opens it and stored again, with a change made first.
  void StoreAgain(int Id, const std::function<void(TDokSprzedazy &)> &Change = {})
  {
    TDokStore s(C, App);
    s.DokLoader.DokFactory = [](int32_t t) { return CreateDokOfClass(*DokTypeClass(t)); };
    auto *d = dynamic_cast<TDokSprzedazy *>(s.OpenDokToMemory(Id));
    ASSERT_NE(d, nullptr);
    s.TakeStoredPayments(*d);
    if (Change)
      Change(*d);
    s.UpdateDok(s.DokLoader);
  }
  // Stored again by a table action from the stored body alone, as a window
  // that read it before the payments does.
  void StoreBody(int Id)
  {
    TDokStore s(C, App);
    s.DokLoader.DokFactory = [](int32_t t) { return CreateDokOfClass(*DokTypeClass(t)); };
    s.EditStored(Id, [](TDokSprzedazy &d) {
      d.SetUwagi(d.Uwagi() + QStringLiteral("."));
      return true;
    });
  }
  void Pay(int Id, const char *Amount, bool Confirmed = true)
  {
    TDokPayments::TPayment p;
    p.FormText = "Przelew";
    p.Added = QDate(2026, 3, 15);
    p.Confirmed = Confirmed;
    p.Currency = "PLN";
    p.Amount = Currency::Parse(QString::fromLatin1(Amount));
    P.Add(Id, p);
  }
  // The payment of that amount (the first one found).
  int Payment(int Id, const char *Amount)
  {
    return C
        .ExecSQLScalar("select min(paym_id) from payment where doc_id = :d and amount = :a",
                       {{"d", Id}, {"a", QString::fromLatin1(Amount)}})
        .toInt();
  }
  void Run(int Id, const std::vector<TStep> &Steps)
  {
    for (const TStep &s : Steps) {
      SCOPED_TRACE(s.What);
      if (s.Do)
        s.Do();
      EXPECT_EQ(Money("select pozdozapl from dokument where dok_id = :d", Id), s.Left);
      EXPECT_EQ(Money("select coalesce(sum(amount), 0) from payment where doc_id = :d and "
                      "confirmed is not null",
                      Id),
                s.Paid);
      // As the documents table prints it.
      TDokStore store(C, App);
      store.DokLoader.DokFactory = [](int32_t t) { return CreateDokOfClass(*DokTypeClass(t)); };
      auto *d = dynamic_cast<TDokSprzedazy *>(store.OpenDokToMemory(Id));
      ASSERT_NE(d, nullptr);
      store.TakeStoredPayments(*d);
      // Whichever decimal separator the fixture's formats give.
      EXPECT_EQ(d->GetValue("Zaplacono").replace(u'.', u','), QString::fromUtf8(s.PrintPaid));
      EXPECT_EQ(d->GetValue("PozDoZapl").replace(u'.', u','), QString::fromUtf8(s.PrintLeft));
    }
  }
  QString Money(const QString &Sql, int Id)
  {
    return Currency::FromDouble(C.ExecSQLScalar(Sql, {{"d", Id}}).toDouble()).ToString();
  }

  TDbConnection &C;
  TAppDataModule *App;
  TDokPayments P{C, 1};
};

// Worked by hand: 123.00 due; the refund -36.90 (money given back is paid
// below 0, and what is left below 0 is still owed to the buyer: its printout
// says nothing is left for the buyer to pay).
inline void RunAll(TDbConnection &C, TAppDataModule *App)
{
  TRemainderWriters w(C, App);
  {
    SCOPED_TRACE("the refund");
    const int id = w.Issue(550, "KOR/1/26", false);
    ASSERT_GT(id, 0);
    w.Run(id,
          {
              {"issued", {}, "-36.9", "0", "0,00 zł", "0,00 zł"},
              {"10.00 paid by the buyer", [&] { w.Pay(id, "10"); }, "-46.9", "10", "10,00 zł",
               "0,00 zł"},
              {"stored again from its body", [&] { w.StoreBody(id); }, "-46.9", "10", "10,00 zł",
               "0,00 zł"},
              {"stored again", [&] { w.StoreAgain(id); }, "-46.9", "10", "10,00 zł", "0,00 zł"},
              {"5.00 given back", [&] { w.Pay(id, "-5"); }, "-41.9", "5", "5,00 zł", "0,00 zł"},
              {"the expected -36.90 confirmed", [&] { w.P.Confirm(id, w.Payment(id, "-36.9")); },
               "-5", "-31.9", "-31,90 zł", "0,00 zł"},
              {"the 10.00 deleted", [&] { w.P.Delete(id, w.Payment(id, "10")); }, "5", "-41.9",
               "-41,90 zł", "5,00 zł"},
              {"stored again", [&] { w.StoreAgain(id); }, "5", "-41.9", "-41,90 zł", "5,00 zł"},
          });
  }
  {
    SCOPED_TRACE("the refund given back when issued");
    const int id = w.Issue(550, "KOR/2/26", true);
    w.Run(id, {
                  {"issued", {}, "0", "-36.9", "-36,90 zł", "0,00 zł"},
                  {"stored again", [&] { w.StoreAgain(id); }, "0", "-36.9", "-36,90 zł", "0,00 zł"},
              });
  }
  {
    // The older program recorded no money given back: 10.00 given back at
    // issuing left only the expected -26.90, and the row kept the
    // document's own -26.90.
    SCOPED_TRACE("a refund partly given back, stored by the older program");
    const int id = w.Issue(550, "KOR/3/26", false,
                           [](TDokSprzedazy &d) { d.SetZaplacono(Currency::FromInt(-10)); });
    C.ExecSQL("delete from payment where doc_id = :d and confirmed is not null", {{"d", id}});
    C.ExecSQL("update dokument set pozdozapl = -26.9 where dok_id = :d", {{"d", id}});
    w.Run(id,
          {
              {"as stored", {}, "-26.9", "0", "-10,00 zł", "0,00 zł"},
              {"stored again from its body", [&] { w.StoreBody(id); }, "-26.9", "-10", "-10,00 zł",
               "0,00 zł"},
              {"stored again", [&] { w.StoreAgain(id); }, "-26.9", "-10", "-10,00 zł", "0,00 zł"},
          });
  }
  {
    // 10.00 given back recorded in the payments window, then the older
    // program storing it again wrote the document's own -36.90: the payments
    // hold more than the row says, and they stand.
    SCOPED_TRACE("a refund whose payments hold more than its older row");
    const int id = w.Issue(550, "KOR/4/26", false);
    w.Pay(id, "-10");
    C.ExecSQL("update dokument set pozdozapl = -36.9 where dok_id = :d", {{"d", id}});
    w.Run(id,
          {
              {"stored again", [&] { w.StoreAgain(id); }, "-26.9", "-10", "-10,00 zł", "0,00 zł"},
          });
  }
  {
    // A kind that records no payments counts what the document says it paid.
    SCOPED_TRACE("a receipt paid at issuing");
    const int id = w.Issue(10, "PAR/1/26", true);
    w.Run(id, {
                  {"issued", {}, "0", "0", "123,00 zł", "0,00 zł"},
                  {"stored again", [&] { w.StoreAgain(id); }, "0", "0", "123,00 zł", "0,00 zł"},
              });
  }
  {
    SCOPED_TRACE("the invoice");
    const int id = w.Issue(501, "FV/1/26", false);
    w.Run(id, {
                  {"issued", {}, "123", "0", "0,00 zł", "123,00 zł"},
                  {"23.00 paid", [&] { w.Pay(id, "23"); }, "100", "23", "23,00 zł", "100,00 zł"},
                  {"stored again", [&] { w.StoreAgain(id); }, "100", "23", "23,00 zł", "100,00 zł"},
                  {"the expected 123.00 confirmed", [&] { w.P.Confirm(id, w.Payment(id, "123")); },
                   "-23", "146", "146,00 zł", "-23,00 zł"},
                  {"stored again overpaid", [&] { w.StoreAgain(id); }, "-23", "146", "146,00 zł",
                   "-23,00 zł"},
                  {"the 23.00 deleted", [&] { w.P.Delete(id, w.Payment(id, "23")); }, "0", "123",
                   "123,00 zł", "0,00 zł"},
                  {"stored again", [&] { w.StoreAgain(id); }, "0", "123", "123,00 zł", "0,00 zł"},
              });
  }
  {
    SCOPED_TRACE("the invoice paid in full, then enlarged");
    const int id = w.Issue(501, "FV/2/26", true);
    // A line of 20.00 net added: 147.60 due, still paid in full.
    w.Run(id,
          {
              {"issued", {}, "0", "123", "123,00 zł", "0,00 zł"},
              {"a line added, stored again",
               [&] { w.StoreAgain(id, [](TDokSprzedazy &d) { Line(d.Towary(), 0.2); }); }, "0",
               "147.6", "147,60 zł", "0,00 zł"},
              {"the 24.60 recorded for it deleted", [&] { w.P.Delete(id, w.Payment(id, "24.6")); },
               "24.6", "123", "123,00 zł", "24,60 zł"},
              {"stored again from its body", [&] { w.StoreBody(id); }, "24.6", "123", "123,00 zł",
               "24,60 zł"},
              {"stored again", [&] { w.StoreAgain(id); }, "24.6", "123", "123,00 zł", "24,60 zł"},
              {"ticked paid in full again, stored",
               [&] { w.StoreAgain(id, [](TDokSprzedazy &d) { d.SetZaplaconoCalosc(true); }); }, "0",
               "147.6", "147,60 zł", "0,00 zł"},
          });
  }
}

// Net in euro, VAT in złoty at 4.00: 100.00 EUR and 23.00 x 4 = 92.00 PLN
// due, the VAT paid in full when issued; a line of 20.00 EUR net added makes
// 120.00 EUR and 27.60 x 4 = 110.40 PLN. The row's second amount due follows
// the document, and paid in full records the 18.40 PLN added.
inline void RunTwoCurrencies(TDbConnection &C, TAppDataModule *App)
{
  TRemainderWriters w(C, App);
  const int id = w.Issue(501, "FV/3/26", false, [](TDokSprzedazy &d) {
    d.SetWaluta("EUR");
    d.SetDwieWaluty(true);
    d.SetKurs(Currency::FromInt(4));
    d.SetZaplaconoCaloscB(true);
  });
  ASSERT_GT(id, 0);
  auto paid = [&](const char *Waluta) {
    return w.Money(QString("select coalesce(sum(amount), 0) from payment where doc_id = :d and "
                           "confirmed is not null and currency = '%1'")
                       .arg(Waluta),
                   id);
  };
  auto amounts = [&] {
    return QStringList{
        w.Money("select dozaplaty from dokument where dok_id = :d", id),
        w.Money("select pozdozapl from dokument where dok_id = :d", id),
        w.Money("select dozaplaty_b from dokument where dok_id = :d", id),
        C.ExecSQLScalar("select pozdozapl_b from dokument where dok_id = :d", {{"d", id}}).isNull()
            ? QString("-")
            : w.Money("select pozdozapl_b from dokument where dok_id = :d", id)}
        .join('|');
  };
  EXPECT_EQ(amounts(), "100|100|92|-");
  EXPECT_EQ(paid("PLN"), "92");
  w.StoreAgain(id, [](TDokSprzedazy &d) { Line(d.Towary(), 0.2); });
  EXPECT_EQ(amounts(), "120|120|110.4|-");
  EXPECT_EQ(paid("PLN"), "110.4");
  EXPECT_EQ(paid("EUR"), "0");
  w.P.Delete(id, w.Payment(id, "18.4"));
  EXPECT_EQ(amounts(), "120|120|110.4|18.4");
  w.StoreAgain(id);
  EXPECT_EQ(amounts(), "120|120|110.4|18.4") << "no longer paid in full";
  // The stored body, as the documents table prints it: nothing paid in euro,
  // 92.00 of the VAT in złoty.
  TDokStore store(C, App);
  store.DokLoader.DokFactory = [](int32_t t) { return CreateDokOfClass(*DokTypeClass(t)); };
  auto *d = dynamic_cast<TDokSprzedazy *>(store.OpenDokToMemory(id));
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->ZaplaconoCalosc());
  EXPECT_FALSE(d->ZaplaconoCaloscB());
  EXPECT_EQ(d->StoredZaplacono().ToString(), "0");
  EXPECT_EQ(d->StoredZaplaconoB().ToString(), "92");
  const QString printed = d->GetValue("Zaplacono").replace(u'.', u',');
  EXPECT_TRUE(printed.startsWith("0,00 ")) << printed.toStdString();
}

// Invoices of one line at 0 % (due: its price) at 99 999 999,99, at
// 100 000 000,00 and at the largest amount due a document's row holds
// (dokument.dozaplaty, NUMERIC(12,2)), paid in full and not: each is issued
// and stored again, its whole amount due recorded as one payment.
inline void RunLargestAmounts(TDbConnection &C, TAppDataModule *App)
{
  TRemainderWriters w(C, App);
  int n = 20;
  for (const char *amount : {"99999999.99", "100000000", "9999999999.99"})
    for (const bool paid : {true, false}) {
      SCOPED_TRACE(std::string(amount) + (paid ? " paid" : " unpaid"));
      TDokLoader l;
      TDokSprzedazy *d = NewDok(l, 501, QString("FV/%1/26").arg(++n));
      d->Towary().NewTowar("S1", "Statek", "", "", "szt.", "", "", -1, 1,
                           Currency::Parse(QString::fromLatin1(amount)), false, false, 0,
                           Currency(), {}, -1, {}, "", "", QDate(), {}, false);
      d->SetZaplaconoCalosc(paid);
      ASSERT_NO_THROW(TDokStore(C, App).AddDok(l));
      const int id = d->ID();
      ASSERT_GT(id, 0);
      const QString due = QString::fromLatin1(amount);
      auto check = [&](const char *What) {
        SCOPED_TRACE(What);
        EXPECT_EQ(w.Money("select dozaplaty from dokument where dok_id = :d", id), due);
        EXPECT_EQ(w.Money("select pozdozapl from dokument where dok_id = :d", id),
                  paid ? "0" : due);
        EXPECT_EQ(w.Money("select coalesce(sum(amount), 0) from payment where doc_id = :d and "
                          "confirmed is not null",
                          id),
                  paid ? due : "0");
        EXPECT_EQ(w.Money("select coalesce(sum(amount), 0) from payment where doc_id = :d and "
                          "confirmed is null",
                          id),
                  paid ? "0" : due);
      };
      check("issued");
      w.StoreAgain(id, [](TDokSprzedazy &d) { d.SetUwagi("Uwaga"); });
      check("stored again");
    }
}

// A window opened on a stored document before another user changed its
// payments, then stored again: a payment is recorded only for what was done
// in the window (paid in full ticked, a paid amount typed), up to what the
// payments say now; payments changed since it opened stand. Other is the
// other user's change: "unpay" deletes every confirmed payment, "pay 30"
// pays 30.00 (by default through the payments' writer here).
inline void RunWindowsOpenedBefore(TDbConnection &C, TAppDataModule *App,
                                   std::function<void(int Id, const QString &Op)> Other = {})
{
  TRemainderWriters w(C, App);
  if (!Other)
    Other = [&w, &C](int Id, const QString &Op) {
      if (Op == "unpay") {
        const QString first =
            "select min(paym_id) from payment where doc_id = :d and confirmed is not null";
        for (QVariant p; !(p = C.ExecSQLScalar(first, {{"d", Id}})).isNull();)
          w.P.Delete(Id, p.toInt());
      } else {
        w.Pay(Id, Op.mid(4).toLatin1().constData());
      }
    };
  // The window: the document read as the documents table opens it.
  struct TWindow
  {
    TWindow(TDbConnection &C, TAppDataModule *App, int Id) : S(C, App)
    {
      S.DokLoader.DokFactory = [](int32_t t) { return CreateDokOfClass(*DokTypeClass(t)); };
      D = dynamic_cast<TDokSprzedazy *>(S.OpenDokToMemory(Id));
      S.TakeStoredPayments(S.DokLoader);
    }
    void Store() { S.UpdateDok(S.DokLoader); }
    TDokStore S;
    TDokSprzedazy *D = nullptr;
  };
  const struct
  {
    const char *What;
    bool PaidInFull;
    const char *Other;
    std::vector<TStep> Steps; // Do is left empty: the window's change is Change
    std::vector<std::function<void(TDokSprzedazy &)>> Changes;
  } cases[] = {
      {"paid in full, its payment deleted meanwhile",
       true,
       "unpay",
       {{"the remark changed, stored", {}, "123", "0", "0,00 zł", "123,00 zł"},
        {"then paid in full ticked in it, stored", {}, "0", "123", "123,00 zł", "0,00 zł"}},
       {[](TDokSprzedazy &d) { d.SetUwagi("Uwaga"); },
        [](TDokSprzedazy &d) { d.SetZaplaconoCalosc(true); }}},
      {"paid in full, its payment deleted meanwhile, enlarged",
       true,
       "unpay",
       {{"a line added, stored", {}, "147.6", "0", "0,00 zł", "147,60 zł"}},
       {[](TDokSprzedazy &d) { Line(d.Towary(), 0.2); }}},
      {"unpaid, 30.00 paid meanwhile",
       false,
       "pay 30",
       {{"the remark changed, stored", {}, "93", "30", "30,00 zł", "93,00 zł"},
        {"then 50.00 typed as paid, stored", {}, "73", "50", "50,00 zł", "73,00 zł"}},
       {[](TDokSprzedazy &d) { d.SetUwagi("Uwaga"); },
        [](TDokSprzedazy &d) { d.SetZaplacono(Currency::FromInt(50)); }}},
  };
  int n = 10;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    const int id = w.Issue(501, QString("FV/%1/26").arg(++n), c.PaidInFull);
    ASSERT_GT(id, 0);
    TWindow window(C, App, id);
    ASSERT_NE(window.D, nullptr);
    ASSERT_EQ(window.D->ZaplaconoCalosc(), c.PaidInFull);
    Other(id, QString::fromLatin1(c.Other));
    std::vector<TStep> steps = c.Steps;
    for (std::size_t i = 0; i < steps.size(); ++i)
      steps[i].Do = [&window, change = c.Changes[i]] {
        change(*window.D);
        window.Store();
      };
    w.Run(id, steps);
  }
}

// Two payments of 61.4978 PLN on the document, confirmed or expected, as
// older data holds them: four decimals, written by plain SQL.
inline void InsertOlderPayments(TDbConnection &C, int Id, bool Confirmed)
{
  const QVariant forma =
      C.ExecSQLScalar("select min(paymenttype_id) from payment where doc_id = :d", {{"d", Id}});
  const QDateTime at(QDate(2026, 3, 6), QTime(9, 0));
  for (int i = 0; i < 2; ++i)
    C.ExecSQL("insert into payment (paymenttype_id, user_id, doc_id, kontr_id, added, amount, "
              "currency, confirmed, confirmed_by, comments) select :f, user_id, dok_id, "
              "kontr_id, :a, 61.4978, 'PLN', :c, case when :c is null then null else user_id "
              "end, '' from dokument where dok_id = :d",
              {{"f", forma}, {"d", Id}, {"a", at}, {"c", Confirmed ? QVariant(at) : QVariant()}});
}

// Payments stored with four decimals (older data, an import): two confirmed
// payments of 61.4978 on an invoice of 123.00 leave 0.0044, which is 0.00 to
// the grosz, as the row's NUMERIC(12,2) holds it. Worked by hand: the row
// says 0.00 left, the document reads paid in full (123,00 zł to the grosz),
// and storing it again records nothing more, however often.
inline void RunPaymentsOfFourDecimals(TDbConnection &C, TAppDataModule *App)
{
  TRemainderWriters w(C, App);
  auto older = [&](int Id, bool Confirmed) { InsertOlderPayments(C, Id, Confirmed); };
  const std::vector<TStep> again = {
      {"stored again", [] {}, "0", "122.9956", "123,00 zł", "0,00 zł"},
      {"stored again twice", [] {}, "0", "122.9956", "123,00 zł", "0,00 zł"},
      {"stored again from its body", [] {}, "0", "122.9956", "123,00 zł", "0,00 zł"},
  };
  auto run = [&](int Id, std::vector<TStep> Steps) {
    Steps[Steps.size() - 3].Do = [&w, Id] { w.StoreAgain(Id); };
    Steps[Steps.size() - 2].Do = [&w, Id] { w.StoreAgain(Id); };
    Steps[Steps.size() - 1].Do = [&w, Id] { w.StoreBody(Id); };
    w.Run(Id, Steps);
  };
  {
    SCOPED_TRACE("confirmed in the details window");
    const int id = w.Issue(501, "FV/41/26", false);
    ASSERT_GT(id, 0);
    older(id, false);
    std::vector<TStep> steps = {
        {"both confirmed",
         [&] {
           const QString next = "select min(paym_id) from payment where "
                                "doc_id = :d and amount < 100 and "
                                "confirmed is null";
           for (QVariant p; !(p = C.ExecSQLScalar(next, {{"d", id}})).isNull();)
             w.P.Confirm(id, p.toInt());
         },
         "0", "122.9956", "123,00 zł", "0,00 zł"}};
    steps.insert(steps.end(), again.begin(), again.end());
    run(id, steps);
  }
  int n = 42;
  for (const char *left : {"0.0044", "0"}) {
    // The row as the older writer left it on either engine.
    SCOPED_TRACE(std::string("stored confirmed, the row holding ") + left);
    const int id = w.Issue(501, QString("FV/%1/26").arg(n++), false);
    ASSERT_GT(id, 0);
    older(id, true);
    C.ExecSQL(QString("update dokument set pozdozapl = %1 where dok_id = :d").arg(left),
              {{"d", id}});
    run(id, again);
  }
}

} // namespace remaindertest
