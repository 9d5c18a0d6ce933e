/*
 * Gives each sales-document test the same lookups before it builds documents. SetUp fills the text
 * lists and installs the currency lookup and VAT names outside the fixture object. TearDown takes
 * the last two out again, while texts and locale are simply set anew by the next SetUp. Tests then
 * create a document by type number, add lines to it or load it from XML text.
 */
#pragma once

// Shared set-up of the sales-document tests: print texts that name their
// keys, a currency table with PLN and EUR, and a VAT-rate dictionary.

#include "core/formatsettings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "documents/vatratenames.h"

#include <gtest/gtest.h>

namespace salesfixture {

inline Currency C(const char *text)
{
  return Currency::Parse(QString::fromLatin1(text));
}

// Rates named as the dictionary names them.
struct TFakeVatNames : TVatRateNames
{
  QString GetSkrot(double s) const override
  {
    // Rate code -3 has no short name; 0.23 gives "skr0.23".
    return s == -3 ? QString() : QStringLiteral("skr%1").arg(s);
  }
  QString GetOpis(int j, double s) const override
  {
    return QStringLiteral("opis%1/%2").arg(j).arg(s);
  }
};

class SalesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    QStringList pl;
    for (const QString &k : TPrintTexts::Keys())
      pl << k + "=" + k + "-PL";
    // Key K reads "K-PL" from list 0 and "K-DE" from list 2, so an expected text shows which list
    // it came from.
    LangLists()[0].SetLines(pl);
    QStringList de;
    for (const QString &k : TPrintTexts::Keys())
      de << k + "=" + k + "-DE";
    LangLists()[2].SetLines(de);
    SetLangTexts(0);
    SetCurrencyRowLookup([](const QString &code) -> std::optional<TCurrencyFormatRow> {
      if (code.compare("PLN", Qt::CaseInsensitive) == 0)
        return TCurrencyFormatRow{"PLN", "zł", 3, 8, " ", ","};
      if (code.compare("EUR", Qt::CaseInsensitive) == 0)
        return TCurrencyFormatRow{"EUR", "EUR", 3, 8, " ", "."};
      return std::nullopt;
    });
    ChangeLocales("PLN");
    SetVatRateNames(&Names);
  }
  void TearDown() override
  {
    // The registered pointer leads to a member of this fixture, which is destroyed after the test.
    SetVatRateNames(nullptr);
    SetCurrencyRowLookup({});
  }

  std::unique_ptr<TDokument> New(int32_t typ)
  {
    auto d = CreateDokOfClass(*DokTypeClass(typ));
    d->Clear();
    return d;
  }
  std::unique_ptr<TDokSprzedazy> NewSales(int32_t typ = 30)
  {
    auto d = New(typ);
    // The cast is unchecked: typ must be a number whose class derives from TDokSprzedazy.
    return std::unique_ptr<TDokSprzedazy>(static_cast<TDokSprzedazy *>(d.release()));
  }
  static TTowar *Line(TDokTowarowy &d, const char *cena, double ilosc, const char *stawka,
                      bool usluga = false)
  {
    return d.Towary().NewTowar("S", "Towar", "", "", "szt.", "", "", -1, ilosc, C(cena), false,
                               usluga, 0, C(stawka), Currency(), 0, Currency(), "", "", QDate(),
                               Currency(), false);
  }
  static void Load(TDokument &d, const QString &body)
  {
    TXmlParser p;
    p.LoadFromText(body);
    d.LoadFromXmlParser(p);
  }

  TFakeVatNames Names;
};

} // namespace salesfixture
