#pragma once

// Documents built in memory for the JPK and CSV writers, the run context as
// the export driver sets it, and the files assembled the way it writes them.
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/towary.h"
#include "einvoice/jpkframe.h"
#include "kwotix3/einvoice/testksefdocenv.h"
#include "support/jpkschema.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace jpkfix {

inline Currency C(const char *t)
{
  return Currency::Parse(QString::fromLatin1(t));
}

class JpkTest : public ::testing::Test
{
public:
  void SetUp() override { SetKsefDocEnv(&Env); }
  void TearDown() override { SetKsefDocEnv(nullptr); }

  // A document of a kind with the seller of the settings and a Polish buyer.
  template <class T = TDokSprzedazy> std::unique_ptr<T> Doc(int typ, const char *numer)
  {
    auto d = CreateDokOfClass(*DokTypeClass(typ));
    d->Clear();
    std::unique_ptr<T> s(dynamic_cast<T *>(d.release()));
    EXPECT_TRUE(s) << typ;
    s->SetNumer(QString::fromUtf8(numer));
    s->SetDataWyst(QDate(2024, 1, 10));
    s->SetDataSprz(QDate(2024, 1, 9));
    s->Sprzedawca().SetName(QStringLiteral("Sprzedawca Sp. z o.o."));
    s->Sprzedawca().SetNIP(QStringLiteral("5260250274"));
    s->Sprzedawca().SetCountryCode(QStringLiteral("PL"));
    s->Sprzedawca().SetAddress(QStringLiteral("ul. Prosta 1, 00-001 Warszawa"));
    s->Nabywca().SetName(QStringLiteral("Nabywca S.A."));
    s->Nabywca().SetNIP(QStringLiteral("701-000-21-37"));
    s->Nabywca().SetCountryCode(QStringLiteral("PL"));
    s->Nabywca().SetAddress(QStringLiteral("ul. Długa 1\r\n00-002 Warszawa"));
    return s;
  }
  static TTowar *Line(TDokSprzedazy &d, const QString &name, const char *unit, double qty,
                      const char *price, const char *rate, bool service = false, int gtu = 0)
  {
    return d.Towary().NewTowar(QStringLiteral("S"), name, QString(), QString(),
                               QString::fromUtf8(unit), QString(), QString(), 7, qty, C(price),
                               d.OdCenBrutto(), service, gtu, C(rate), Currency(), 0, Currency(),
                               QString(), QString(), QDate(), Currency(), false);
  }
  static void Buyer(TDokSprzedazy &d, const char *name, const char *nip, const char *cc)
  {
    d.Nabywca().SetName(QString::fromUtf8(name));
    d.Nabywca().SetNIP(QString::fromUtf8(nip));
    d.Nabywca().SetCountryCode(QString::fromUtf8(cc));
  }

  // A correction of a document, changed by edit.
  static std::unique_ptr<TDokSprzedazy> Correction(int typ, const TDokSprzedazy &of,
                                                   const std::function<void(TDokSprzedazy &)> &edit)
  {
    std::unique_ptr<TDokSprzedazy> k(
        dynamic_cast<TDokSprzedazy *>(CreateDokOfClass(*DokTypeClass(typ)).release()));
    k->Clear();
    k->Assign(of);
    k->SetNumer(QStringLiteral("FK/9"));
    edit(*k);
    return k;
  }
  // Edits of a correction: the quantity of the first line, the advance.
  static std::function<void(TDokSprzedazy &)> Quantity(double q)
  {
    return [q](TDokSprzedazy &k) { k.Towary().Items(0)->SetIlosc(q); };
  }
  static std::function<void(TDokSprzedazy &)> AdvanceOf(const char *amount)
  {
    return [amount](TDokSprzedazy &k) {
      dynamic_cast<TDokKSeFBase &>(k).SetWielkoscZaliczki(C(amount));
    };
  }

  // A document of a random month with what the test needs to know of it
  // (not asked of the code under test): the family it reports as, by the
  // plain kind's code (30 for the domestic legacy kinds), and whether it is
  // an advance or a settlement or a correction of one.
  struct TMonthDoc
  {
    std::unique_ptr<TDokSprzedazy> Dok;
    int Family;
    bool Advance = false, Settlement = false;
  };
  // Documents of every kind the exports take, each plain kind with its
  // correction, each advance with its settlement and the corrections of
  // both, rounds times over: 1 to 3 lines at random rates (foreign rates
  // for OSS), goods or services, to a buyer in Poland, Germany, Switzerland
  // or the US (OSS: a Czech consumer), in PLN, EUR or USD.
  std::vector<TMonthDoc> RandomMonth(unsigned seed, int rounds)
  {
    std::mt19937 rng(seed);
    auto pick = [&rng](auto &list) { return list[rng() % std::size(list)]; };
    const char *const rates[] = {"0.23", "0.22", "0.08", "0.07", "0.05", "0",    "-0.1",
                                 "-0.2", "-0.3", "-1",   "-2",   "-2.1", "-2.2", "-4"};
    const char *const ossRates[] = {"0.21", "0.12", "0.19", "0.07", "0.055", "0.1", "0.25"};
    const char *const buyers[][3] = {{"Nabywca S.A.", "7010002137", "PL"},
                                     {"Kunde GmbH", "DE123456789", "DE"},
                                     {"Kunde AG", "CHE-123.456.789", "CH"},
                                     {"Buyer Inc.", "", "US"}};
    const char *const currencies[][2] = {{"PLN", "1"}, {"EUR", "4.321"}, {"USD", "3.9871"}};
    const char *const prices[] = {"1000", "123.45", "99.99", "0.37", "2500", "17.10"};
    int n = 0;
    auto fill = [&](TDokSprzedazy &d, int family) {
      d.SetNumer(QStringLiteral("D/%1").arg(++n));
      d.SetDataWyst(QDate(2026, 3, 1 + n % 28));
      d.SetDataSprz(QDate(2026, 3, 1 + n % 28));
      const auto &b = family == 504 ? buyers[0] : pick(buyers);
      Buyer(d, b[0], family == 504 ? "" : b[1], family == 504 ? "CZ" : b[2]);
      const auto &c = pick(currencies);
      d.SetWaluta(QString::fromLatin1(c[0]));
      d.SetKurs(C(c[1]));
      const int lines = 1 + int(rng() % 3);
      for (int i = 0; i < lines; ++i) {
        const char *rate = family == 504                     ? pick(ossRates)
                           : (family == 505 || family == 32) ? "-3"
                                                             : pick(rates);
        Line(d, QStringLiteral("Pozycja %1").arg(i), "szt.", 1 + double(rng() % 4), pick(prices),
             rate, rng() % 2 == 0);
      }
      if (auto *m = dynamic_cast<TDokKSeFFakturaMarza *>(&d))
        m->SetProceduraMarzy(int(rng() % 4));
    };
    // A correction changing a quantity, and for an advance the amount.
    auto correct = [&](const TDokSprzedazy &of, int typ) {
      return Correction(typ, of, [&](TDokSprzedazy &k) {
        k.SetNumer(QStringLiteral("K/%1").arg(++n));
        TTowar &t = *k.Towary().Items(int(rng() % k.Towary().Count()));
        t.SetIlosc(t.Ilosc() + (rng() % 2 ? 2 : -1));
        if (auto *e = dynamic_cast<TDokKSeFBase *>(&k); e && e->IsKsefZaliczka())
          e->SetWielkoscZaliczki(
              RoundMoneyMul(e->WielkoscZaliczki(), Currency::FromParts(1, 2500)));
      });
    };
    std::vector<TMonthDoc> out;
    auto add = [&](std::unique_ptr<TDokSprzedazy> d, int family, bool zal, bool roz) {
      out.push_back({std::move(d), family, zal, roz});
      return out.back().Dok.get();
    };
    for (int round = 0; round < rounds; ++round) {
      for (auto [typ, kor, family] : {std::tuple{10, 0, 30},
                                      {30, 230, 30},
                                      {31, 231, 31},
                                      {32, 232, 32},
                                      {30, 550, 30},
                                      {501, 550, 501},
                                      {502, 550, 502},
                                      {503, 550, 503},
                                      {504, 550, 504},
                                      {505, 550, 505},
                                      {506, 550, 506}}) {
        auto d = Doc(typ, "D");
        fill(*d, family);
        TDokSprzedazy *p = add(std::move(d), family, false, false);
        if (kor)
          add(correct(*p, kor), family, false, false);
      }
      for (int family = 501; family <= 506; ++family) {
        auto zal = Doc<TDokKSeFBase>(family + 150, "D");
        fill(*zal, family);
        zal->SetWielkoscZaliczki(
            RoundMoneyMul(zal->ObrotBrutto(StawkaWszystkie), Currency::FromParts(0, 3000)));
        auto roz = Doc(family + 200, "D");
        roz->Assign(*zal);
        roz->SetNumer(QStringLiteral("R/%1").arg(++n));
        TDokSprzedazy *z = add(std::unique_ptr<TDokSprzedazy>(zal.release()), family, true, false);
        add(correct(*z, 551), family, true, false);
        TDokSprzedazy *r = add(std::move(roz), family, false, true);
        add(correct(*r, 552), family, false, true);
      }
    }
    return out;
  }

  static TDokExportContext Ctx(TDokExportFileType type, int variant)
  {
    TDokExportContext ctx;
    ctx.FileType = type;
    ctx.Variant = variant;
    ctx.LineBreakRepl = QStringLiteral(" ");
    ctx.FromDate = QDate(2024, 1, 1);
    ctx.ToDate = QDate(2024, 1, 31);
    ctx.CreatedAt = QDateTime(QDate(2024, 2, 3), QTime(10, 5, 7));
    ctx.SystemName = QStringLiteral("Kwotix 3");
    ctx.SystemVersion = QStringLiteral("3.1.0");
    TJPKSeller &p = ctx.Seller;
    p.SprzedNazwa = QStringLiteral("Sprzedawca Sp. z o.o.");
    p.SprzedNIP = QStringLiteral("5260250274");
    p.SprzedUrzadSkarbowy = 271;
    p.SprzedKodKraju = QStringLiteral("PL");
    p.SprzedWojewodztwo = QStringLiteral("mazowieckie");
    p.SprzedPowiat = QStringLiteral("Warszawa");
    p.SprzedGmina = QStringLiteral("Warszawa");
    p.SprzedUlica = QStringLiteral("Prosta");
    p.SprzedNrDomu = QStringLiteral("1");
    p.SprzedMiejscowosc = QStringLiteral("Warszawa");
    p.SprzedKodPocztowy = QStringLiteral("00-001");
    return ctx;
  }

  // The bytes of a file: byte-order mark and UTF-8.
  static std::string Bytes(const QString &text)
  {
    return "\xEF\xBB\xBF" + text.toUtf8().toStdString();
  }
  // The check of a file by the shipped schema, in process and by xmllint.
  static void ExpectValid(const std::string &file, const std::string &schema)
  {
    const std::vector<std::string> errors = kwtest::JpkSchemaErrors(file, schema);
    std::string joined;
    for (const std::string &e : errors)
      joined += e + "\n";
    EXPECT_TRUE(errors.empty()) << schema << ":\n" << joined << file;
    kwtest::TempDir tmp;
    const auto path = tmp.path() / "jpk.xml";
    kwtest::WriteFile(path, file);
    const std::string out = kwtest::JpkXmllint(path, schema);
    EXPECT_NE(out.find("validates"), std::string::npos) << schema << "\n" << out;
  }

  kwtest::TTestKsefDocEnv Env;
};

} // namespace jpkfix
