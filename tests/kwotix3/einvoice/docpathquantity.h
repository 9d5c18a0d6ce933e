#pragma once

// A line's quantity of more decimals than an amount has (five or six), brought
// into a document by a file or by the CSV import of lines: issued, opened
// again from the documents table, written as FA(3), JPK_FA and CSV and
// printed. Every one of them says the quantity and the amounts computed from
// it when it was issued.
#include "docpathstoreagain.h"

#include "documents/dokksefkorekta.h"
#include "docwindows/ui/frmdoktowary.h"
#include "einvoice/ksefexporter.h"
#include "einvoice/ui/dokexport.h"
#include "einvoice/ui/frmexportdoksheet.h"
#include "shell/ui/frmprogress.h"
#include "shell/ui/shellopen.h"
#include "support/jpkschema.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <vector>

namespace docpath {

enum class TQuantityWay {
  File,           // an invoice's file holding the quantity as another program wrote it
  Csv,            // an invoice whose line the CSV import of lines brought in
  CorrectionFile, // the correction (Ctrl+K) of an issued invoice, its file so written
};

// One case: how the quantity comes in, and what every reader says, worked by
// hand with the rounding of a line (net to the grosz, then VAT of the net).
struct TQuantityCase
{
  const char *Name;
  TQuantityWay Way;
  const char *Quantity;              // as the file or the CSV cell holds it
  const char *Price;                 // net unit price, as the CSV cell holds it
  double Kept;                       // the quantity the line holds
  const char *Due;                   // the row's dozaplaty and the payments' sum
  const char *Caption;               // the lines list's caption of the line
  std::vector<const char *> Printed; // on the printout, blanks left out
  std::vector<const char *> Fa3;     // in the FA(3) file
  std::vector<const char *> Jpk;     // in the JPK_FA file
  std::vector<const char *> Csv;     // in the CSV export with lines
};

inline std::ostream &operator<<(std::ostream &o, const TQuantityCase &c)
{
  return o << c.Name;
}

// The invoice of one line of 1,33333 x 99 999 999,9999 net at 23 %, brought
// in the given way: 133 332 999,999866667, so net 133 333 000,00, VAT
// 30 666 590,00, gross 163 999 590,00 (with 1,3333 the net would be
// 133 330 000,00 and the gross 163 995 900,00).
inline TQuantityCase LargeInvoiceLine(const char *Name, TQuantityWay Way)
{
  return {Name,
          Way,
          "1,33333",
          "99999999,9999",
          1.33333,
          "163999590.00",
          "1,33333 szt. ˣ 99 999 999,9999 zł (133 333 000,00 zł)",
          {"1,33333", "133333000,00", "30666590,00", "163999590,00"},
          {"<P_8B>1.33333</P_8B>", "<P_11>133333000.00</P_11>", "<P_13_1>133333000.00</P_13_1>",
           "<P_14_1>30666590.00</P_14_1>", "<P_15>163999590.00</P_15>"},
          {"<tns:P_8B>1.33333</tns:P_8B>", "<tns:P_11>133333000</tns:P_11>",
           "<tns:P_13_1>133333000.00</tns:P_13_1>", "<tns:P_14_1>30666590.00</tns:P_14_1>",
           "<tns:P_15>163999590.00</tns:P_15>"},
          {";1,33333;133 333 000,00;163 999 590,00;"}};
}

// The correction of 1 x 1 000,00 to 0,666665 x 1 000,00 = 666,665: net
// 666,67, VAT 153,3341 -> 153,33, gross 820,00; less the 1 000,00 + 230,00
// before: -333,33 net, -76,67 VAT, -410,00 gross (with 0,6667: 666,70 net
// and -409,96).
inline const TQuantityCase KQuantityCases[] = {
    LargeInvoiceLine("InvoiceFromAFile", TQuantityWay::File),
    LargeInvoiceLine("InvoiceFromTheCsvImport", TQuantityWay::Csv),
    {"CorrectionFromAFile",
     TQuantityWay::CorrectionFile,
     "0,666665",
     "1000,00",
     0.666665,
     "-410.00",
     "0,666665 szt. ˣ 1 000,00 zł (666,67 zł)",
     {"0,666665", "666,67", "-333,33", "-76,67", "-410,00"},
     {"<P_8B>0.666665</P_8B>", "<P_11>666.67</P_11>", "<P_13_1>-333.33</P_13_1>",
      "<P_14_1>-76.67</P_14_1>", "<P_15>-410.00</P_15>"},
     {"<tns:P_8B>0.666665</tns:P_8B>", "<tns:P_11>666.67</tns:P_11>",
      "<tns:P_13_1>-333.33</tns:P_13_1>", "<tns:P_14_1>-76.67</tns:P_14_1>",
      "<tns:P_15>-410.00</tns:P_15>"},
     {";0,666665;666,67;820,00;"}},
};

template <class Base> class QuantitySteps : public StoreAgainSteps<Base>
{
protected:
  using Base::Conn;
  using Base::Db;
  using Base::W;

  // The seller as the JPK header needs it.
  void Seed(TDBSettings &S) override
  {
    Base::Seed(S);
    for (auto [k, v] : {std::pair{"SprzedUrzadSkarbowy", "1206"},
                        {"SprzedWojewodztwo", "małopolskie"},
                        {"SprzedPowiat", "Kraków"},
                        {"SprzedGmina", "Kraków"},
                        {"SprzedUlica", "Leśna"},
                        {"SprzedNrDomu", "12"},
                        {"SprzedMiejscowosc", "Kraków"},
                        {"SprzedKodPocztowy", "30-001"},
                        {"SprzedPoczta", "Kraków"}})
      S.SetString(QLatin1String(k), QString::fromUtf8(v));
    S.Save();
  }

  QString Path(const QString &Name) const
  {
    return QString::fromStdString((this->Tmp.path() / Name.toStdString()).string());
  }

  // A new invoice for the seeded buyer, paid by transfer.
  TVrReportDokForm *NewInvoice()
  {
    TVrReportDokForm *f = this->NewDocument(501);
    if (!f)
      return nullptr;
    this->FindBuyer(*f, "hurtownia ziel");
    f->Sales()->Nabywca().SetCountryCode("PL");
    f->Sales()->SetFormaPl(1, "przelew");
    // Amounts built up from net prices: the line's net is rounded first.
    f->Sales()->SetOdCenBrutto(false);
    return f;
  }

  // F's document written to a file with its lines' quantity as Quantity
  // (the lines after correction of a correction), F closed; the window of
  // the file opened by "Otwórz...".
  TVrReportDokForm *ThroughAFile(TVrReportDokForm *F, const char *Quantity, const QString &Name)
  {
    QString body = F->Dok()->SaveToString();
    static const QRegularExpression line(
        R"((<Towar\b[^>]*>(?:(?!</Towar>)[\s\S])*?<Tow_Ilosc>)[^<]*(</Tow_Ilosc>))");
    const qsizetype before = body.size();
    body.replace(line, "\\1" + QString::fromUtf8(Quantity) + "\\2");
    EXPECT_NE(body.size(), before) << "the file holds the quantity given";
    const QString file = Path(Name + ".kw3");
    kwtest::WriteFile(file.toStdString(),
                      TDokLoader::MakeKw3(Name + ".xml", TDokLoader::ShortProlog() + body.toUtf8())
                          .toStdString());
    F->Dok()->SetModified(false);
    qobject_cast<QMdiSubWindow *>(F->parentWidget())->close();
    QCoreApplication::processEvents();
    W->OpenFileNameHook = [file](const QString &, const QString &, const QString &) {
      return file;
    };
    this->Trigger("actFileOpen");
    auto *g = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
    EXPECT_TRUE(g && g->Dok()->FileName() == file);
    return g;
  }

  // The case's document in its window, not issued yet.
  TVrReportDokForm *Made(const TQuantityCase &C)
  {
    switch (C.Way) {
    case TQuantityWay::File: {
      TVrReportDokForm *f = NewInvoice();
      if (!f)
        return nullptr;
      this->AddLine(*f, "BLAT", "Blat dębowy", 1, "99999999.9999", "0.23");
      return ThroughAFile(f, C.Quantity, "FV");
    }
    case TQuantityWay::Csv: {
      TVrReportDokForm *f = NewInvoice();
      if (!f)
        return nullptr;
      const QString csv = Path("pozycje.csv");
      kwtest::WriteFile(csv.toStdString(),
                        QStringLiteral("Symbol;Nazwa;Ilość;Cena;Stawka VAT;j.m.\r\n"
                                       "BLAT;Blat dębowy;%1;%2;0,23;szt.\r\n")
                            .arg(QString::fromUtf8(C.Quantity), QString::fromUtf8(C.Price))
                            .toStdString());
      TfrmDokTowary::OpenCsvFileName() = [csv](QWidget *, const QString &) { return csv; };
      f->actTowary->trigger();
      TfrmDokTowary *list = DokTowaryWindow();
      list->actImport->trigger();
      TfrmDokTowary::OpenCsvFileName() = nullptr;
      list->close();
      EXPECT_EQ(f->Sales()->Towary().Count(), 1);
      EXPECT_TRUE(this->Boxes.Shown.empty());
      return f;
    }
    case TQuantityWay::CorrectionFile: {
      TVrReportDokForm *f = NewInvoice();
      if (!f)
        return nullptr;
      this->AddLine(*f, "BLAT", "Blat dębowy", 1, "1000.00", "0.23");
      this->Refresh(*f);
      if (!this->Gotowe(f, {}))
        return nullptr;
      f->UpdateActions();
      EXPECT_TRUE(f->actKorekta->isEnabled());
      f->actKorekta->trigger();
      auto *k = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
      if (!k || k == f || k->Dok()->DokTyp() != 550)
        return nullptr;
      dynamic_cast<TDokKSeFKorekta &>(*k->Dok()).SetPrzyczynaKorekty("Zwrot części");
      return ThroughAFile(k, C.Quantity, "FK");
    }
    }
    return nullptr;
  }

  // The documents export of this month in a format, with lines; its file.
  QByteArray Exported(int Format, const QString &Name)
  {
    TDokStore store(Conn(), AppDataModule());
    TfrmProgress progress;
    TDokExport e(*AppDataModule(), store, Db());
    e.DataFolder = Path("");
    e.Progress = &progress;
    e.ShowSheet = [Format](TfrmExportDokSheet &s) {
      s.show();
      s.cmbFileFormat->setCurrentIndex(Format);
      s.rdbCurrentMonth->click();
      s.cbxDokContent->setChecked(true);
      s.bsSkinButton2->click();
      return true;
    };
    const QString file = Path(Name);
    e.SaveFileName = [file](const QString &, const QString &, const QString &) { return file; };
    QStringList boxes;
    e.MessageDlg = [&boxes](QMessageBox::Icon, const QString &, const QString &Text,
                            QMessageBox::StandardButtons) {
      boxes << Text;
      return QMessageBox::Yes;
    };
    e.EditSettings = [] {
      ADD_FAILURE() << "the export asked for the settings";
      return false;
    };
    e.OpenWithShell = [](const QString &) {};
    e.ExportDocuments();
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << boxes.join('\n').toStdString();
    return f.readAll();
  }

  // The case through every reader.
  void ExpectOneAmountEverywhere(const TQuantityCase &C)
  {
    this->Db().SetBoolean("ItfAutoCloseMadeDok", false);
    TVrReportDokForm *f = Made(C);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Sales()->Towary().Count(), 1);
    EXPECT_DOUBLE_EQ(f->Sales()->Towary()[0]->Ilosc(), C.Kept) << "as the line holds it";
    this->Refresh(*f);
    ASSERT_TRUE(this->Gotowe(f, {})) << "issued";
    const int id = f->Dok()->ID();
    ASSERT_GT(id, 0);
    const Currency due = Currency::Parse(QString::fromLatin1(C.Due));

    // The row and the payments.
    auto stored = [&](const char *Sql) {
      return TAppDataModule::ToCurrency(Conn().ExecSQLScalar(Sql, {{"i", id}})).ToString();
    };
    EXPECT_EQ(stored("select dozaplaty from dokument where dok_id = :i"), due.ToString());
    EXPECT_EQ(stored("select sum(amount) from payment where doc_id = :i"), due.ToString());

    // The stored body, opened again from the documents table.
    TVrReportDokForm *g = this->Reopened(f);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Sales()->Towary().Count(), 1);
    EXPECT_DOUBLE_EQ(g->Sales()->Towary()[0]->Ilosc(), C.Kept);
    EXPECT_EQ(g->Sales()->DoZaplaty().ToString(), due.ToString());
    g->actTowary->trigger();
    TfrmDokTowary *list = DokTowaryWindow();
    ASSERT_EQ(list->lvTowary->topLevelItemCount(), 1);
    EXPECT_EQ(list->lvTowary->topLevelItem(0)->text(1), QString::fromUtf8(C.Caption));
    list->close();

    // The printout, read back with poppler.
    const QString printed = this->PagesText(*g).remove(QRegularExpression("\\s"));
    for (const char *t : C.Printed)
      EXPECT_TRUE(printed.contains(QString::fromUtf8(t))) << t << "\n" << printed.toStdString();

    // "KSeF: Pokaż XML": the FA(3) file, valid by the schema.
    QString fa3File;
    ShellOpenHook() = [&fa3File](const QUrl &u) {
      fa3File = u.toLocalFile();
      return true;
    };
    g->UpdateActions();
    g->actKsefShowXml->trigger();
    ShellOpenHook() = nullptr;
    ASSERT_FALSE(fa3File.isEmpty()) << "the FA(3) file";
    QFile fa3(fa3File);
    ASSERT_TRUE(fa3.open(QIODevice::ReadOnly));
    const QByteArray xml = fa3.readAll();
    EXPECT_EQ(TKsefExporter::SchemaErrors(xml), QStringList());
    for (const char *t : C.Fa3)
      EXPECT_TRUE(xml.contains(t)) << t << "\n" << xml.toStdString();

    // JPK_FA, valid by its schema, and the CSV export with lines.
    const QByteArray jpk = Exported(1, "jpk_fa.xml");
    EXPECT_EQ(kwtest::JpkSchemaErrors(jpk.toStdString(), "Schemat_JPK_FA(4)_v1-0.xsd"),
              std::vector<std::string>());
    for (const char *t : C.Jpk)
      EXPECT_TRUE(jpk.contains(t)) << t << "\n" << jpk.toStdString();
    const QString csv = QString::fromUtf8(Exported(0, "dokumenty.csv"));
    for (const char *t : C.Csv)
      EXPECT_TRUE(csv.contains(QString::fromUtf8(t))) << t << "\n" << csv.toStdString();
  }
};

} // namespace docpath
