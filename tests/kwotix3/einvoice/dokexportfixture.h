/*
 * Runs the document export with callbacks in place of the clock, the options dialog, the file name
 * prompt, the message boxes and the opening of files. A derived class opens the database in
 * OpenDb, and SetUp then builds the store and the exporter on it. A test stores documents with
 * Issue, then sets Chosen and calls Options, or sets ShowSheet itself, before it calls
 * ExportDocuments. The file lands in Out, where Read finds it, and the texts of the message boxes
 * gather in Boxes. The Expect methods hold whole checks that can be run on either engine.
 */
#pragma once

// Documents export runs over documents stored through TDokStore::AddDok, on
// SQLite and on MariaDB.
#include "core/settings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokstore.h"
#include "einvoice/ui/dokexport.h"
#include "einvoice/ui/frmexportdoksheet.h"
#include "kwotix3/core/appdbfixture.h"
#include "shell/ui/frmprogress.h"
#include "support/jpkschema.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace dokexporttest {

using namespace apptest;

// An aggregate filled by position in braces, so the order of the fields matters. The text fields
// are plain pointers and must stay valid until Issue returns; Numer is read as UTF-8, the others
// as Latin-1.
struct TSeed
{
  int Typ;
  const char *Numer;
  QDate Date;
  const char *SellerNip;
  const char *BuyerNip;
  const char *BuyerCountry;
  const char *Waluta;
  const char *SellerCountry = "PL";
  const char *Kurs = nullptr;
  // Changes the document before it is stored (it has one line at 23 %).
  std::function<void(TDokSprzedazy &)> Edit = {};
};

// The run over a fresh database of the engine Base gives.
template <class Base> class DokExportFixture : public Base
{
protected:
  using Base::App;
  using Base::DataFolder;
  using Base::Module;
  using Base::Settings;

  // Opens the test's database.
  virtual void OpenDb() = 0;
  void SetUp() override
  {
    Base::SetUp();
    // A skip in the base ends only the base's SetUp, so this one has to stop by itself before it
    // opens a database.
    if (this->IsSkipped())
      return;
    OpenDb();
    ASSERT_TRUE(C().Connected());
    SetLangTexts(0);
    if (TSettings *ps = ProgramSettings())
      ps->AutoAddKontrahent = ps->AutoAddTowar = ps->AutoAddOther = false;
    Store = std::make_unique<TDokStore>(C(), App.get());
    Store->DokLoader.DokFactory = [](int32_t typ) { return CreateDokOfClass(*DokTypeClass(typ)); };
    TVariableList &db = *Settings->DbMain();
    for (auto [k, v] : {std::pair{"SprzedNazwa", "Sprzedawca Sp. z o.o."},
                        {"SprzedNIP", "PL5260250274"},
                        {"SprzedUrzadSkarbowy", "1471"},
                        {"SprzedKodKraju", "PL"},
                        {"SprzedWojewodztwo", "mazowieckie"},
                        {"SprzedPowiat", "Warszawa"},
                        {"SprzedGmina", "Warszawa"},
                        {"SprzedNrDomu", "1"},
                        {"SprzedMiejscowosc", "Warszawa"},
                        {"SprzedKodPocztowy", "00-001"}})
      db.SetString(QLatin1String(k), QString::fromUtf8(v));
    Out = QDir(DataFolder).filePath("wynik");
    QDir().mkpath(Out);
    // The exporter shares db and reads it during the run, so a test can still change the seller's
    // data after SetUp.
    Export = std::make_unique<TDokExport>(*App, *Store, db);
    Export->DataFolder = DataFolder;
    // A fixed day makes the current month March 2026 whenever the tests run.
    Export->Today = [] { return QDate(2026, 3, 20); };
    Export->Now = [] { return QDateTime(QDate(2026, 3, 20), QTime(12, 0)); };
    Export->SystemVersion = "3.1.0";
    Export->Progress = &Progress;
    // Chosen is read when the export asks for a name, so it has to be set before ExportDocuments.
    // The name the export offered is kept in Proposed.
    Export->SaveFileName = [this](const QString &, const QString &, const QString &proposed) {
      Proposed = proposed;
      return QDir(Out).filePath(Chosen);
    };
    Export->MessageDlg = [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                                QMessageBox::StandardButtons) {
      Boxes << title + ": " + text;
      // Warnings use up the queued answers first, in order; other boxes, and warnings once the
      // queue is empty, get Answer.
      if (icon == QMessageBox::Warning && !Questions.isEmpty())
        return Questions.takeFirst();
      return Answer;
    };
    Export->OpenWithShell = [this](const QString &p) { Opened << p; };
  }
  void TearDown() override
  {
    // Export was given Store and Progress, and Store the base's connection, so they go in this
    // order, before the base is torn down. After a skip both pointers are null and reset does
    // nothing.
    Export.reset();
    Store.reset();
    Base::TearDown();
  }
  TDbConnection &C() { return this->Module->MainADConnection; }

  // Body, when given, changes the document's stored text before it is
  // read back and stored (a body as an older program wrote it).
  int Issue(const TSeed &s, const std::function<void(QString &)> &Body = {})
  {
    TDokLoader l;
    l.DokFactory = [](int32_t typ) { return CreateDokOfClass(*DokTypeClass(typ)); };
    // An empty document of the wanted class is saved to text, compressed and opened again, so the
    // loader gets it the way it gets a saved one.
    auto blank = CreateDokOfClass(*DokTypeClass(s.Typ));
    blank->Clear();
    l.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + blank->SaveToString().toUtf8()));
    // d points at the loader's own document, so the changes below are what AddDok(l) stores. Typ
    // must belong to a class derived from TDokSprzedazy.
    auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
    d->NewGUID();
    d->SetManualNum(true);
    d->SetNumer(QString::fromUtf8(s.Numer));
    d->SetDataWyst(s.Date);
    d->SetDataSprz(s.Date);
    d->SetWaluta(QString::fromLatin1(s.Waluta));
    d->SetFormaPl(1, "Przelew");
    if (s.Kurs)
      d->SetKurs(Currency::Parse(QString::fromLatin1(s.Kurs)));
    d->SetTerminPlatnosci(s.Date.addDays(14));
    d->Sprzedawca().SetName("Sprzedawca Sp. z o.o.");
    d->Sprzedawca().SetNIP(QString::fromLatin1(s.SellerNip));
    d->Sprzedawca().SetCountryCode(QString::fromLatin1(s.SellerCountry));
    d->Sprzedawca().SetAddress("ul. Prosta 1, 00-001 Warszawa");
    d->Nabywca().SetName("Nabywca S.A.");
    d->Nabywca().SetNIP(QString::fromLatin1(s.BuyerNip));
    d->Nabywca().SetCountryCode(QString::fromLatin1(s.BuyerCountry));
    d->Nabywca().SetAddress("ul. Długa 1, 00-002 Warszawa");
    d->Towary().NewTowar("U1", "Usługa", "", "", "szt.", "", "", -1, 2, Currency::FromInt(50),
                         false, true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                         {}, false);
    // Runs after the default values, so Edit can override them, and before the text for Body is
    // taken.
    if (s.Edit)
      s.Edit(*d);
    if (!Body) {
      Store->AddDok(l);
      return d->ID();
    }
    // Body works on saved text, so the result has to be parsed by a second loader. That copy is
    // stored and its ID returned; the document in l is not stored.
    QString text = d->SaveToString();
    Body(text);
    TDokLoader older;
    older.DokFactory = l.DokFactory;
    older.OpenFromStream(TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + text.toUtf8()));
    Store->AddDok(older);
    return older.Dok()->ID();
  }
  // The dialog answered as a user would: format, the current month, OK.
  void Options(int format, bool lines = true)
  {
    // Runs later, inside ExportDocuments, hence the captures by value. Index 0 is CSV, 1 JPK_FA
    // and 2 JPK_V7; lines matters for CSV alone.
    Export->ShowSheet = [format, lines](TfrmExportDokSheet &s) {
      s.show();
      s.cmbFileFormat->setCurrentIndex(format);
      s.rdbCurrentMonth->click();
      if (format == 0) {
        // Shown first as JPK-FA, which checks the currency filter: off again.
        s.cbxDokContent->setChecked(lines);
        s.cbxWaluta->setChecked(false);
      }
      s.bsSkinButton2->click();
      return true;
    };
  }
  QString Error(const std::function<void()> &fn)
  {
    // The fixed text for a run without an exception makes a missing failure show up as a plain
    // mismatch of strings.
    try {
      fn();
    } catch (const Exception &e) {
      return e.Message();
    }
    return "no error";
  }
  static QString Utf16Le(const QByteArray &b)
  {
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
  }
  QByteArray Read(const QString &name)
  {
    QFile f(QDir(Out).filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  std::unique_ptr<TDokStore> Store;
  std::unique_ptr<TDokExport> Export;
  TfrmProgress Progress;
  QString Out, Chosen = "jpk.xml", Proposed;
  QStringList Boxes, Opened;
  QMessageBox::StandardButton Answer = QMessageBox::Yes;
  QList<QMessageBox::StandardButton> Questions; // answers to the seller-country question

  // The seller's country as older data holds it, in the settings and in
  // stored bodies: JPK_FA's header and the records of JPK_FA and JPK_V7 take
  // it as the code it is, and the settings keep it as stored; a text that
  // is no code stops JPK_FA naming the field.
  void ExpectSellerCountryForms()
  {
    TVariableList &db = *Settings->DbMain();
    int asked = 0;
    Export->EditSettings = [&] {
      ++asked;
      return false;
    };
    // Lower case, surrounding spaces, mixed case and an invisible zero-width space after the code
    // must all be taken as PL.
    const QString forms[] = {"pl", " pl ", "Pl", QStringLiteral("PL") + QChar(0x200B)};
    int n = 0;
    for (const QString &stored : forms) {
      SCOPED_TRACE(stored.toStdString());
      db.SetString("SprzedKodKraju", stored);
      // n gives the number, the day and the expected count: documents pile up in March, so in the
      // third round the files must hold 3 invoices.
      ++n;
      const QByteArray numer = QStringLiteral("FV/%1/26").arg(n).toUtf8();
      Issue({30, numer.constData(), QDate(2026, 3, n), "5260250274", "7010002137", "PL", "PLN"},
            [&](QString &body) {
              body.replace("<KodKraju>PL</KodKraju>", "<KodKraju>" + stored + "</KodKraju>");
            });
      // Twice, as a user runs the month again.
      for (int run = 0; run < 2; ++run) {
        Boxes.clear();
        Options(1);
        Chosen = "fa.xml";
        Export->ExportDocuments();
        EXPECT_EQ(asked, 0);
        const QByteArray fa = Read("fa.xml");
        EXPECT_EQ(kwtest::JpkSchemaErrors(fa.toStdString(), "Schemat_JPK_FA(4)_v1-0.xsd"),
                  std::vector<std::string>());
        EXPECT_TRUE(fa.contains("<etd:KodKraju>PL</etd:KodKraju>")) << fa.toStdString();
        EXPECT_EQ(fa.count("<tns:Faktura>"), n);
        Options(2);
        Chosen = "v7.xml";
        Export->ExportDocuments();
        const QByteArray v7 = Read("v7.xml");
        EXPECT_TRUE(v7.contains(QStringLiteral("<tns:LiczbaWierszySprzedazy>%1<").arg(n).toUtf8()))
            << v7.toStdString();
        EXPECT_EQ(Boxes.filter("Kraj sprzedawcy").size(), 0) << Boxes.join('\n').toStdString();
        EXPECT_EQ(db.GetString("SprzedKodKraju"), stored);
      }
    }
    // No code: the header cannot be written, and the box says why.
    db.SetString("SprzedKodKraju", "Polska");
    Boxes.clear();
    Options(1);
    // EditSettings answers false, and the export then ends with this exception; asked shows that
    // it was called once.
    EXPECT_EQ(Error([this] { Export->ExportDocuments(); }),
              "Eksportowanie dokumentów przerwane przez użytkownika. Plik nie został utworzony.");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Boxes.filter(QString::fromUtf8("Do uzupełnienia: „Kraj” (zapisano „Polska”")).size(),
              1)
        << Boxes.join('\n').toStdString();
  }

  // The selection on this engine: excluded kinds, the period (one ending
  // today has no upper bound), the currency as a value, unpaid documents.
  void ExpectSelection()
  {
    auto numbers = [this] {
      QStringList n;
      // mid(1) drops the header, the empty piece after the last CRLF is skipped, and section 4,
      // counted from 0, is the document number. The summary layout is needed to get one row per
      // document.
      for (const QString &line : QString::fromUtf8(Read("dok.csv")).split("\r\n").mid(1))
        if (!line.isEmpty())
          n << line.section(';', 4, 4);
      return n;
    };
    Issue({30, "FV/1/26", QDate(2026, 3, 2), "5260250274", "7010002137", "PL", "PLN"});
    Issue({30, "FV/2/26", QDate(2026, 3, 3), "5260250274", "7010002137", "PL", "EUR"});
    Issue({1, "KOS/1/26", QDate(2026, 3, 4), "5260250274", "7010002137", "PL", "PLN"});
    Issue({20, "R/1/26", QDate(2026, 3, 5), "5260250274", "7010002137", "PL", "PLN"});
    Issue({30, "FV/3/26", QDate(2026, 4, 2), "5260250274", "7010002137", "PL", "PLN"});
    Issue({30, "FV/4/26", QDate(2026, 3, 6), "5260250274", "DE123456789", "DE", "PLN"});
    // Set in the table itself, so that R/1/26 counts as paid and drops out of the unpaid case.
    C().ExecSQL("update dokument set pozdozapl = 0 where numer = 'R/1/26'");
    Chosen = "dok.csv";
    // The order of Numbers counts too: FV/4/26 was stored last, but its date of 6 March puts it
    // before FV/3/26 of 2 April. KOS/1/26 is of an excluded kind and is expected in none of the
    // cases.
    const struct
    {
      const char *What;
      std::function<void(TfrmExportDokSheet &)> Set;
      QStringList Numbers;
    } cases[] = {
        {"this month, every currency",
         [](TfrmExportDokSheet &) {},
         {"FV/1/26", "FV/2/26", "R/1/26", "FV/4/26"}},
        {"EUR only",
         [](TfrmExportDokSheet &s) {
           s.cbxWaluta->setChecked(true);
           s.cmbWaluta->setCurrentText("EUR (Euro)");
         },
         {"FV/2/26"}},
        {"unpaid",
         [](TfrmExportDokSheet &s) { s.cbxOnlyUnpayed->setChecked(true); },
         {"FV/1/26", "FV/2/26", "FV/4/26"}},
        {"this year, ending today",
         [](TfrmExportDokSheet &s) { s.rdbCurrentYear->click(); },
         {"FV/1/26", "FV/2/26", "R/1/26", "FV/4/26", "FV/3/26"}},
        // A buyer of the seller's own country is not a foreign one.
        {"buyers in the EU",
         [](TfrmExportDokSheet &s) {
           s.cbxCountry->setChecked(true);
           s.cmbCountry->setCurrentIndex(3);
         },
         {"FV/4/26"}},
        {"buyers outside the EU",
         [](TfrmExportDokSheet &s) {
           s.cbxCountry->setChecked(true);
           s.cmbCountry->setCurrentIndex(4);
         },
         {}},
    };
    for (const auto &c : cases) {
      Export->ShowSheet = [&c](TfrmExportDokSheet &s) {
        s.show();
        s.cmbFileFormat->setCurrentIndex(0);
        s.rdbCurrentMonth->click();
        s.cbxDokContent->setChecked(false);
        s.cbxWaluta->setChecked(false);
        s.cbxOnlyUnpayed->setChecked(false);
        s.cbxCountry->setChecked(false);
        // Comes after the resets above, so that a case changes just its own filter and a choice
        // from the case before cannot carry over.
        c.Set(s);
        s.bsSkinButton2->click();
        return true;
      };
      Export->ExportDocuments();
      // The last case expects an empty list, so a dok.csv left from the case before it, with
      // FV/4/26 inside, would be noticed.
      EXPECT_EQ(numbers(), c.Numbers) << c.What;
    }
  }
};

} // namespace dokexporttest
