// FA(3) export of e-invoices, checked against the official schema offline.
#include "documents/dokksefbase.h"
#include "documents/doktypes.h"
#include "documents/ksefdocenv.h"
#include "documents/langtexts.h"
#include "documents/vatratenames.h"
#include "einvoice/ksefexporter.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

Currency C(const char *t)
{
  return Currency::Parse(QString::fromLatin1(t));
}

struct TEnv : TKsefDocEnv
{
  bool KsefEnable() const override { return true; }
  QString KsefEnvironment() const override { return "TEST"; }
  std::optional<QDateTime> KsefProdStartDate() const override { return std::nullopt; }
  std::optional<int> DefProceduraMarzy() const override { return 1; }
  bool SprzedVAT() const override { return true; }
};

class Fa3Export : public ::testing::Test
{
protected:
  void SetUp() override { SetKsefDocEnv(&Env); }
  void TearDown() override { SetKsefDocEnv(nullptr); }

  std::unique_ptr<TDokKSeFBase> Doc(int typ)
  {
    auto d = CreateDokOfClass(*DokTypeClass(typ));
    d->Clear();
    auto k = std::unique_ptr<TDokKSeFBase>(dynamic_cast<TDokKSeFBase *>(d.release()));
    k->SetNumer("FV/1/2026");
    k->SetDataWyst(QDate::currentDate());
    k->SetDataSprz(QDate::currentDate());
    k->Sprzedawca().SetName("Sprzedawca Sp. z o.o.");
    k->Sprzedawca().SetNIP("5260250274");
    k->Sprzedawca().SetCountryCode("PL");
    k->Sprzedawca().SetAddress("ul. Prosta 1\r\n00-001  Warszawa");
    k->Nabywca().SetName("Nabywca S.A.");
    k->Nabywca().SetNIP("PL 701-000-21-37");
    k->Nabywca().SetCountryCode("PL");
    k->Nabywca().SetAddress("ul. Długa 1\r\n00-001  Warszawa\r\nPolska");
    return k;
  }
  static void Line(TDokKSeFBase &d, const char *cena, double ilosc, const char *stawka)
  {
    d.Towary().NewTowar("S1", "Usługa", "", "", "godz.", "", "", -1, ilosc, C(cena), false, true, 0,
                        C(stawka), Currency(), 0, Currency(), "", "", QDate(), Currency(), false);
  }
  static QStringList Elements(const QByteArray &xml)
  {
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd())
      if (r.readNext() == QXmlStreamReader::StartElement)
        out << r.name().toString();
    return out;
  }
  static QString Text(const QByteArray &xml, const QString &name)
  {
    QXmlStreamReader r(xml);
    while (!r.atEnd())
      if (r.readNext() == QXmlStreamReader::StartElement && r.name() == name)
        return r.readElementText(QXmlStreamReader::IncludeChildElements);
    return "<none>";
  }
  TEnv Env;
  TKsefExporter X;
};

TEST_F(Fa3Export, DomesticInvoiceIsValidFa3)
{
  auto d = Doc(501);
  Line(*d, "100", 2, "0.23");
  Line(*d, "10", 1.5, "0.08");
  d->SetFormaPl(1, "Przelew ");
  QTemporaryDir dir;
  const QString file = dir.filePath("fa.xml");
  ASSERT_TRUE(X.ExportToKsef(file, *d));
  const QByteArray xml = X.Xml();
  EXPECT_EQ(TKsefExporter::SchemaErrors(xml), QStringList()) << xml.toStdString();
  const QStringList e = Elements(xml);
  const qsizetype p13 = e.indexOf("P_13_1");
  ASSERT_GE(p13, 0);
  EXPECT_EQ(e.mid(p13, 5), (QStringList{"P_13_1", "P_14_1", "P_13_2", "P_14_2", "P_15"}));
  EXPECT_EQ(Text(xml, "P_15"), "262.20");
  EXPECT_EQ(Text(xml, "P_8B"), "2");
  EXPECT_EQ(Text(xml, "NIP"), "5260250274");
  EXPECT_EQ(Text(xml, "AdresL2"), "00-001 Warszawa");
  EXPECT_EQ(Text(xml, "FormaPlatnosci"), "6");
  // The status follows the address in the seller's element.
  EXPECT_FALSE(e.contains("StatusInfoPodatnika"));
}

TEST_F(Fa3Export, RefusalsLeaveTheTargetUntouched)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("fa.xml");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("old");
  f.close();
  auto d = Doc(501);
  Line(*d, "100", 1, "-9");
  try {
    X.ExportToKsef(file, *d);
    FAIL() << "no error";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().startsWith("KsefExporter: Błąd podczas eksportu dokumentu: "))
        << e.Message().toStdString();
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "old");
  EXPECT_FALSE(X.ExportToKsef(QString(), *d));
}

TEST_F(Fa3Export, NumberFormsIgnoreTheLocale)
{
  EXPECT_EQ(kwfa3::Amount(C("1234.5")), "1234.50");
  EXPECT_EQ(kwfa3::Amount(C("-12.3")), "-12.30");
  EXPECT_EQ(kwfa3::Amount(C("0.005")), "0.01");
  EXPECT_EQ(kwfa3::Amount(C("-0.004")), "0.00");
  EXPECT_EQ(kwfa3::UnitPrice(C("12.5")), "12.50");
  EXPECT_EQ(kwfa3::UnitPrice(C("0.1234")), "0.1234");
  EXPECT_EQ(kwfa3::Rate4(C("4.25")), "4.2500");
  EXPECT_EQ(kwfa3::Quantity(1.5), "1.5");
  EXPECT_EQ(kwfa3::Quantity(3), "3");
  EXPECT_EQ(kwfa3::Quantity(1e-6), "0.000001");
}

} // namespace
