#pragma once

// Documents built in memory for the JPK and CSV writers, the run context as
// the export driver sets it, and the files assembled the way it writes them.
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "einvoice/jpkframe.h"
#include "kwotix3/einvoice/testksefdocenv.h"
#include "support/jpkschema.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
