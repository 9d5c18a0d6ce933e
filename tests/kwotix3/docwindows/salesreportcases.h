/*
 * Stores sales documents, runs the summary dialog over them and checks the printed totals.
 * StoreSalesDok builds a document from a TSeed and saves it through TDokStore, and SeedMainCases
 * makes the standard set with it, plus a row that cannot be opened. RunSummary then clicks OK in a
 * dialog wired to the given report window and query. The caller prints that window and passes the
 * text to ExpectMainSummary, whose figures hold only for the standard set.
 */
#pragma once

// The sales summary run from its dialog over stored documents, shared by the
// SQLite and MariaDB tests.

#include "documents/doksprzedazy.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokstore.h"
#include "kwotix3/docwindows/reportdbfixture.h"
#include "printing/ui/frmrepsprzedaz.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

namespace salesreport {

inline Currency M(const char *t)
{
  return Currency::Parse(QString::fromLatin1(t));
}

// A net price and a VAT rate as a fraction, so "0.23" is 23 %. The rate "-1" marks a line without
// VAT, as on the bill.
struct TLine
{
  const char *Netto, *Stawka;
};

// Filled by position in braces, so the order of the fields matters and new ones belong at the end
// with a default. The texts are not owned and must live until StoreSalesDok returns.
struct TSeed
{
  int Typ;
  const char *Numer;
  // A rate of "0" means none is given: normal for PLN, and the missing-rate case for a foreign
  // currency.
  const char *Waluta, *Kurs;
  QList<TLine> Lines;
  QDate Wyst;
  const char *Buyer = "Alfa Sp. z o.o.";
  const char *BuyerCC = "PL";
  const char *BuyerNip = "6762000000";
  int BuyerId = 1;
};

// A document stored as issuing stores it; its id.
inline int StoreSalesDok(TDokStore &Store, const TSeed &s)
{
  TDokLoader l;
  // The loader creates its document through this factory, so it is set before the stream is
  // opened.
  l.DokFactory = [](int32_t t) { return CreateDokOfClass(*DokTypeClass(t)); };
  auto blank = CreateDokOfClass(*DokTypeClass(s.Typ));
  blank->Clear();
  // A blank document is saved, compressed and opened again, so the loader given to AddDok holds a
  // document that came from a stream. Everything below then edits that document in place.
  l.OpenFromStream(
      TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + blank->SaveToString().toUtf8()));
  auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
  EXPECT_NE(d, nullptr);
  // Reached for a type that is not a sales document; -1 fails the callers' check for an id above
  // 0.
  if (!d)
    return -1;
  d->NewGUID();
  // Numbering is made manual before the number is set, as the tests look for exactly the seed's
  // number in the print.
  d->SetManualNum(true);
  d->SetNumer(QString::fromUtf8(s.Numer));
  d->SetDataWyst(s.Wyst);
  d->SetDataSprz(s.Wyst);
  d->SetTerminPlatnosci(s.Wyst.addDays(14));
  d->SetFormaPl(1, "Przelew");
  d->Sprzedawca().SetName("Nasza Firma");
  d->Sprzedawca().SetNIP("5250000000");
  d->Sprzedawca().SetCountryCode("PL");
  d->Nabywca().SetID(s.BuyerId);
  d->Nabywca().SetName(QString::fromUtf8(s.Buyer));
  d->Nabywca().SetAddress("Polna 1, Kraków");
  d->Nabywca().SetNIP(QString::fromUtf8(s.BuyerNip));
  d->Nabywca().SetCountryCode(QString::fromUtf8(s.BuyerCC));
  d->SetWaluta(QString::fromLatin1(s.Waluta));
  d->SetKurs(M(s.Kurs));
  for (const TLine &line : s.Lines)
    d->Towary().NewTowar("U1", "Usługa", "", "", "szt.", "", "", -1, 1, M(line.Netto), false, true,
                         0, M(line.Stawka), {}, -1, {}, "", "", QDate(), {}, false);
  Store.AddDok(l);
  // Read after AddDok, so that it is the id of the stored row.
  return d->ID();
}

// A dokument row whose stored body is not a document.
inline void AddBrokenDok(TDbConnection &C, int Id, const char *Numer, QDate Wyst)
{
  // The row itself is complete, with 10 to pay; only the body stored next is unreadable. That is
  // why the summary can still print the number, the date and 10,00 zł for it.
  C.ExecSQL("insert into dokument (dok_id, dok_typ, numer, num_rok_mies, datasprz, datawyst, "
            "kontr_id, waluta, jezyk, dozaplaty, pozdozapl, pozdozapl_b, guid) values (:i, 501, "
            ":n, 202603, :w, :w, 1, 'PLN', 0, 10, 10, 0, :g)",
            {{"i", Id},
             {"n", QString::fromUtf8(Numer)},
             {"w", Wyst},
             {"g", QStringLiteral("{00000000-0000-0000-0000-%1}").arg(Id, 12, 10, QChar('0'))}});
  C.ExecSQL("insert into dokblob (dok_id, fileblob) values (:i, :b)",
            {{"i", Id}, {"b", QByteArray("not a document")}});
}

// The invoice at two rates, a bill, a EUR invoice and a row that does not
// open, all in March 2026.
inline void SeedMainCases(TDokStore &Store, TDbConnection &C)
{
  EXPECT_GT(
      StoreSalesDok(
          Store,
          {501, "FV 1/2026", "PLN", "0", {{"100.00", "0.23"}, {"50.00", "0.08"}}, {2026, 3, 2}}),
      0);
  EXPECT_GT(StoreSalesDok(Store, {20, "R 1/2026", "PLN", "0", {{"80.00", "-1"}}, {2026, 3, 3}}), 0);
  EXPECT_GT(StoreSalesDok(Store, {501,
                                  "FV 2/2026",
                                  "EUR",
                                  "4.0000",
                                  {{"100.00", "0.23"}},
                                  {2026, 3, 4},
                                  "Beta GmbH",
                                  "DE",
                                  "DE123456789",
                                  2}),
            0);
  // The id is fixed and must not be taken by a document stored before it.
  AddBrokenDok(C, 900, "FV 9/2026", {2026, 3, 5});
}

inline const QDateTime &Now()
{
  static const QDateTime now(QDate(2026, 3, 20), QTime(10, 30, 15));
  return now;
}

// Runs the dialog's "Pokaż raport" as set by Setup; whether the report
// window was to be shown.
inline bool RunSummary(TfrmReport &W, TDbDataset &Query,
                       const std::function<void(TfrmRepSprzedaz &)> &Setup = {})
{
  TfrmRepSprzedaz dlg(nullptr, [] { return Now(); });
  dlg.Report = &W;
  dlg.Query = &Query;
  bool shown = false;
  // Replaces the showing of the window, so the test does not stop there and merely learns that it
  // was asked for.
  dlg.ShowReport = [&shown](TfrmReport &) { shown = true; };
  // Setup comes after the wiring and before the click, so it can override any default; an empty
  // function is skipped.
  if (Setup)
    Setup(dlg);
  dlg.btnOK->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Holds even when Setup chose a contractor: accepting the dialog resets the choice, so it
  // applies to one run.
  EXPECT_EQ(dlg.KontrahentID, -1);
  return shown;
}

// Worked by hand: PLN 177.00 (150.00 + 27.00 at 23 % and 8 %) and 80.00
// without VAT; EUR 123.00 at 4.0000 = 492.00 zł (400.00 + 92.00).
inline void ExpectMainSummary(const std::string &t)
{
  using reporttest::Reads;
  // The period runs to the end of March although the clock stands at the 20th. Two rates in one
  // document print as #Różne#.
  EXPECT_TRUE(
      Reads(t, {"Zestawienie sprzedaży", "Za okres od 2026-03-01 do 2026-03-31", "L.p.", "Obrót",
                "Podatek", "Stawka", "1", "FV 1/2026", "Alfa Sp. z o.o.", "Polna 1, Kraków",
                "177,00 zł", "150,00 zł", "27,00 zł", "#Różne#", "2026-03-02", "6762000000"}));
  EXPECT_TRUE(Reads(t, {"R 1/2026", "80,00 zł", "80,00 zł", "---", "---", "2026-03-03"}));
  EXPECT_TRUE(Reads(t, {"FV 2/2026", "Beta GmbH", "123,00 €", "100,00 €", "23,00 €", "23%",
                        "(492,00 zł)", "(400,00 zł)", "(92,00 zł)"}));
  // The gross amount comes from the database row; what would need the document's body shows the
  // error mark.
  EXPECT_TRUE(Reads(t, {"FV 9/2026", "#Błąd#", "10,00 zł", "#Błąd#", "#Błąd#"}));
  // PLN is 177.00 + 80.00 = 257.00, and with the invoice's 492.00 the total is 749.00. The
  // unreadable document's 10.00 is left out.
  EXPECT_TRUE(Reads(t, {"Podsumowanie:", "Według walut", "Waluta",      "Obrót",      "Obrót netto",
                        "Podatek",       "brutto",       "VAT",         "PLN",        "257,00 zł",
                        "230,00 zł",     "27,00 zł",     "EUR",         "123,00 €",   "100,00 €",
                        "23,00 €",       "(492,00 zł)",  "(400,00 zł)", "(92,00 zł)", "Razem w PLN",
                        "749,00 zł",     "630,00 zł",    "119,00 zł"}));
  // Rates are summed in PLN over all currencies: 23 % is 123.00 + 492.00 = 615.00. With 54.00 at 8
  // % and 80.00 without VAT this gives the same 749.00 as the currencies do.
  EXPECT_TRUE(Reads(t, {"Według stawek VAT", "Stawka VAT", "23%", "615,00 zł", "500,00 zł",
                        "115,00 zł", "8%", "54,00 zł", "50,00 zł", "4,00 zł", "80,00 zł",
                        "80,00 zł", "0,00 zł", "Razem", "749,00 zł", "630,00 zł", "119,00 zł"}));
}

} // namespace salesreport
