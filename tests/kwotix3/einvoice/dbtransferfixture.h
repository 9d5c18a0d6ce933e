#pragma once

// "Transfer danych" driven as a user drives it, on either engine.
#include "core/kwotixdatamodule.h"
#include "core/regsettings.h"
#include "einvoice/ui/frmdbtransfer.h"
#include "kwotix3/einvoice/olddatafixture.h"
#include "platform/registry.h"
#include "support/polishnames.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace dbtransfertest {

using namespace olddata;

const QString G1 = "{11111111-1111-1111-1111-111111111111}";
const QString G2 = "{22222222-2222-2222-2222-222222222222}";
const QString G9 = "{99999999-9999-9999-9999-999999999999}";

template <class Base> class DbTransferFixture : public OldDataFixture<Base>
{
protected:
  using F = OldDataFixture<Base>;
  using Base::App;
  using Base::DataFolder;
  using Base::Settings;
  using F::C;
  using F::Count;
  using F::Older;
  using F::Str;

  void SetUp() override
  {
    F::SetUp();
    if (this->IsSkipped())
      return;
    // A scheme of type 30 the older one replaces.
    C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
                "reset_year) values ('F', 30, 'F', 1, 3, '/%r', 1, 1)");
    Form = std::make_unique<TfrmDbTransfer>(*App, OlderModule);
    Form->Transfer().RegMain = &Settings->RegMain();
    Form->Transfer().LogFileName = QDir(DataFolder).filePath("transferlog.txt");
    Form->edtPath->setText(Q(Older.path()));
  }
  void TearDown() override
  {
    Form.reset();
    F::TearDown();
  }

  // The layout of "towar.dbf".
  static DbfWriter TowarTable()
  {
    return DbfWriter({{"ID", '+', 4},
                      {"SYMBOL", 'C', 20},
                      {"NAZWA", 'C', 250},
                      {"PKWIU", 'C', 15},
                      {"JM", 'C', 30},
                      {"ILOSC", 'F', 12, 3},
                      {"LIMIT", 'F', 12, 3},
                      {"DATA", 'D', 8}});
  }

  // The older folder: every table with the rows the checks below expect.
  void WriteOlderFolder()
  {
    const auto dir = Older.path();
    DbfWriter k({{"ID", '+', 4},
                 {"SYMBOL", 'C', 20},
                 {"NAZWA", 'C', 100},
                 {"ADRES", 'C', 100},
                 {"NIP", 'C', 20},
                 {"RABAT", 'N', 8, 2},
                 {"DATA", 'D', 8},
                 {"TERMIN", 'N', 4}});
    k.Add({"0", "ALFA", Cp1250("Łódź Sp. z o.o."), "ul. Długa 1", "5260250274", "2.50", "20090315",
           ""});
    // A control character as the document body's setters drop it.
    k.Add({"1", "BETA", "Beta\x01", "Rynek 2", "", "", "", "14"});
    k.Save(dir / "kontrahent.dbf");
    DbfWriter g({{"ID", '+', 4}, {"NAZWA", 'C', 80}, {"UWAGI", 'M', 10}, {"DATA", 'D', 8}});
    g.Add({"5", "Hurt", Cp1250("stali klienci ąę"), "20100101"});
    g.Save(dir / "grupa.dbf");
    DbfWriter kg({{"ID", '+', 4}, {"GRUP_ID", 'I', 4}, {"KONTR_ID", 'I', 4}});
    kg.Add({"1", "5", "0"});
    kg.Save(dir / "kontr_gr.dbf");
    DbfWriter n({{"DOK_TYP", 'N', 4},
                 {"PREFIX", 'C', 30},
                 {"NUMER", 'N', 6},
                 {"SIZE", 'N', 2},
                 {"SUFIX", 'C', 30},
                 {"RESET_MONTH", 'L', 1},
                 {"RESET_YEAR", 'L', 1},
                 {"ID", '+', 4}});
    n.Add({"30", "FA", "41", "4", "/2010", "F", "T", ""});
    n.Add({"11", "R", "7", "3", "", "T", "T", ""});
    n.Add({"0", "W", "1", "3", "", "F", "F", ""});
    n.Save(dir / "numer.dbf");
    DbfWriter b({{"NAZWA", 'C', 40}, {"BANK", 'C', 60}, {"KONTO", 'C', 80}});
    b.Add({"Firmowe", "Bank Polski", "12 1020 0000"});
    b.Save(dir / "bank.dbf");
    DbfWriter w({{"OZNACZENIE", 'C', 3},
                 {"SYMBOL", 'C', 30},
                 {"FORMAT", 'N', 2},
                 {"NEGFORMAT", 'N', 2},
                 {"THOUSANDSEP", 'C', 1},
                 {"DECIMALSEP", 'C', 1}});
    w.Add({"PLN", "zl", "0", "0", ".", "."});
    w.Add({"XYZ", "x$", "1", "5", "'", ","});
    w.Save(dir / "waluta.dbf");
    DbfWriter v({{"STAWKA", 'N', 9, 2}, {"SKROT", 'C', 5}, {"OPIS", 'C', 40}});
    v.Add({"0.23", "23%", "inny opis"});
    v.Add({"0.17", "17%", "stara stawka"});
    v.Save(dir / "vat.dbf");
    DbfWriter u({{"TEKST", 'C', 250}, {"TYP", 'N', 4}});
    u.Add({"0123456789012345678901234567890123456789", "1"}); // 40 characters
    u.Add({"Dziekujemy", "2"});                               // 10 characters
    u.Save(dir / "uwaga.dbf");
    DbfWriter jm({{"ID", '+', 4}, {"JEZYK", 'C', 2}, {"TEKST", 'C', 30}});
    jm.Add({"1", "", "kg"});
    jm.Add({"2", "", "paczka"});
    jm.Save(dir / "jm.dbf");
    DbfWriter jml({{"ID", 'N', 4}, {"JEZYK", 'C', 2}, {"TEKST", 'C', 30}});
    jml.Add({"1", "DE", "Kilogramm"});
    jml.Add({"2", "EN", "parcel"});
    jml.Add({"2", "DE", "Paket"});
    jml.Save(dir / "jml.dbf");
    DbfWriter p({{"ID", '+', 4}, {"TEKST", 'C', 60}});
    p.Add({"1", "przelew"});
    p.Add({"2", "barter"});
    p.Save(dir / "platnosc.dbf");
    DbfWriter pl({{"ID", 'N', 4}, {"JEZYK", 'C', 2}, {"TEKST", 'C', 60}});
    pl.Add({"1", "EN", "bank transfer"});
    pl.Add({"2", "EN", "barter"});
    pl.Save(dir / "platnoscl.dbf");
    DbfWriter t = TowarTable();
    t.Add({"1", "T1", "", "", "szt.", "10.5", "", "20100201"});
    t.Add({"2", "T2", "Śruba", "25.94", "kg", "", "", ""});
    t.Save(dir / "towar.dbf");
    DbfWriter tn({{"TOWID", 'I', 4}, {"JEZYK", 'C', 2}, {"NAZWA", 'C', 250}});
    tn.Add({"1", "EN", ""});
    tn.Add({"2", "DE", "Schraube"});
    tn.Save(dir / "tow_nazwa.dbf");
    DbfWriter tc({{"ID", '+', 4},
                  {"TOWID", 'I', 4},
                  {"CENA", 'F', 12, 4},
                  {"JESTBRUTTO", 'L', 1},
                  {"WALUTA", 'C', 5},
                  {"STAWKAVAT", 'F', 9, 2},
                  {"OPIS", 'C', 80}});
    tc.Add({"1", "2", "12.3456", "T", "PLN", "0.23", "detal"});
    tc.Save(dir / "tow_cena.dbf");
    DbfWriter d = DokumentTable();
    // 1: inserted in the first pass, with the table's remainder.
    AddDokRecord(d, 1, "FV 1/2010", G1, OldBlob(DokXml("FV 1/2010", G1, 0)), "20.00");
    // 2: its blob holds another GUID: refused, then inserted in pass II.
    AddDokRecord(d, 2, "FV 2/2010", G9, OldBlob(DokXml("FV 2/2010", G2, 1)));
    // 3: the GUID of 1 with another number: gets a GUID of its own in pass II.
    AddDokRecord(d, 3, "FV 3/2010", G1, OldBlob(DokXml("FV 3/2010", G1, 1)));
    // 4: an empty blob; 5: deleted.
    AddDokRecord(d, 4, "FV 4/2010", G2, "");
    AddDokRecord(d, 5, "FV 5/2010", G9, OldBlob(DokXml("FV 5/2010", G9, 0)), "1.00", true);
    d.Save(dir / "dokument.dbf");
  }

  QString Log() { return Form->mmoLog->toPlainText(); }

  void ExpectFullTransfer()
  {
    WriteOlderFolder();
    QStringList statuses;
    auto status = Form->Transfer().OnStatus;
    Form->Transfer().OnStatus = [&](const QString &t) {
      statuses << t;
      status(t);
    };
    Form->show();
    Form->btnTransfer->click();
    const QString log = Log();
    // The first record of each table as the status label names it.
    for (const char *s :
         {"Transferowanie kontrahentów. Pozycja: ALFA",
          "Transferowanie grup kontrahentów. Pozycja: Hurt",
          "Transferowanie grup kontrahentów. Powiązanie: 1", "Transferowanie numeracji. ID: 0",
          "Transferowanie kont bankowych. Pozycja: Firmowe", "Transferowanie walut. Pozycja: PLN",
          "Transferowanie stawek vat. Pozycja: 23%",
          "Transferowanie uwag. Pozycja: 012345678901234567890123456789...",
          "Transferowanie jednostek miar. Pozycja: kg",
          "Transferowanie form płatności. Pozycja: przelew", "Transferowanie towarów. Pozycja: T1",
          "Transferowanie dokumentów. Pozycja: FV 1/2010"})
      EXPECT_TRUE(statuses.contains(QString::fromUtf8(s))) << s;
    EXPECT_EQ(statuses.count("Transferowanie dokumentów. Pozycja: FV 4/2010"), 2);
    EXPECT_EQ(Form->lblStatus->text(), "Transferowanie danych zakończone.") << log.toStdString();
    EXPECT_FALSE(Form->btnTransfer->isEnabled());
    EXPECT_FALSE(Form->edtPath->isEnabled());
    EXPECT_FALSE(Form->btnCancel->isEnabled());
    EXPECT_EQ(Form->ShiftKontrId(), 1);

    // Contractors from 0 arrive one higher, and so do the group links.
    EXPECT_EQ(this->Rows("select kontr_id from kontrahent order by kontr_id"), "1,2");
    EXPECT_EQ(Str("select nazwa from kontrahent where kontr_id = 1"), "Łódź Sp. z o.o.");
    EXPECT_EQ(Str("select data from kontrahent where kontr_id = 1"), "2009-03-15");
    EXPECT_DOUBLE_EQ(
        C().ExecSQLScalar("select rabat from kontrahent where kontr_id = 1").toDouble(), 2.5);
    EXPECT_TRUE(C().ExecSQLScalar("select termin from kontrahent where kontr_id = 1").isNull());
    EXPECT_EQ(Str("select termin from kontrahent where kontr_id = 2"), "14");
    EXPECT_EQ(Str("select nazwa from kontrahent where kontr_id = 2"), "Beta");
    EXPECT_EQ(this->Rows("select grup_id, kontr_id from kontr_gr"), "5|1");
    EXPECT_EQ(Str("select uwagi from grupa where grupa_id = 5"), "stali klienci ąę");

    // Schemes: type 30 replaced, the others added with symbols.
    EXPECT_EQ(Count("numer where dok_typ = 30"), 1);
    EXPECT_EQ(this->Rows("select prefix, numer, size, sufix, reset_month, reset_year from numer "
                         "where dok_typ = 30"),
              "FA|41|4|/2010|0|1");
    EXPECT_EQ(Str("select symbol from numer where dok_typ = 30"), "F");
    EXPECT_EQ(Str("select symbol from numer where dok_typ = 11"), "Rachunek (bez VAT)");
    const QString userId = Str("select num_id from numer where dok_typ = 0 and prefix = 'W'");
    EXPECT_EQ(Str("select symbol from numer where dok_typ = 0 and prefix = 'W'"),
              "Użytkownika [" + userId + "]");

    EXPECT_EQ(this->Rows("select nazwa, bank, konto from bank"),
              "Firmowe|Bank Polski|12 1020 0000");
    // Nothing of a currency, rate, unit or payment form that exists.
    EXPECT_EQ(Count("waluta"), 12);
    EXPECT_EQ(Str("select symbol from waluta where oznaczenie = 'PLN'"), "zł");
    EXPECT_EQ(this->Rows("select nazwa, symbol, format, negformat, thousandsep, decimalsep from "
                         "waluta where oznaczenie = 'XYZ'"),
              "XYZ|x$|1|5|'|,");
    EXPECT_EQ(Count("vat"), 17);
    EXPECT_EQ(Count("vat where opis = 'inny opis'"), 0);
    EXPECT_EQ(this->Rows("select skrot, enabled from vat where opis = 'stara stawka'"), "17%|1");
    EXPECT_EQ(Str("select symbol from uwaga where typ = 1"), "012345678901234567890123456789...");
    EXPECT_EQ(Str("select symbol from uwaga where typ = 2"), "Dziekujemy...");
    EXPECT_EQ(Count("jm"), 6);
    EXPECT_EQ(Count("jml where tekst = 'Kilogramm'"), 0);
    const QString paczka = Str("select jm_id from jm where tekst = 'paczka'");
    EXPECT_EQ(
        this->Rows("select jezyk, tekst from jml where jm_id = :i order by jezyk", {{"i", paczka}}),
        "DE|Paket,EN|parcel");
    EXPECT_EQ(Count("formaplatn"), 3);
    EXPECT_EQ(Count("formatplatnl where tekst = 'bank transfer'"), 0);
    EXPECT_EQ(Count("formatplatnl where tekst = 'barter' and forma_id = (select forma_id from "
                    "formaplatn where tekst = 'barter')"),
              1);

    // Goods with their names and prices.
    EXPECT_EQ(Str("select nazwa from towar where towar_id = 1"), "<bez nazwy>");
    EXPECT_EQ(Str("select nazwa from tow_nazwa where towar_id = 1"), "<bez nazwy>");
    EXPECT_DOUBLE_EQ(C().ExecSQLScalar("select ilosc from towar where towar_id = 1").toDouble(),
                     10.5);
    EXPECT_TRUE(C().ExecSQLScalar("select ilosc from towar where towar_id = 2").isNull());
    EXPECT_TRUE(C().ExecSQLScalar("select `limit` from towar where towar_id = 1").isNull());
    EXPECT_EQ(Str("select nazwa from tow_nazwa where towar_id = 2"), "Schraube");
    EXPECT_EQ(this->Rows("select jestbrutto, waluta, opis from tow_cena where towar_id = 2"),
              "1|PLN|detal");
    EXPECT_DOUBLE_EQ(this->Num("select cena from tow_cena where towar_id = 2"), 12.3456);

    // Documents: 1 in pass I, 2 and 3 in pass II, 4 logged, 5 deleted.
    EXPECT_EQ(this->Rows("select numer from dokument order by numer"),
              "FV 1/2010,FV 2/2010,FV 3/2010");
    EXPECT_EQ(Count("dokblob"), 3);
    EXPECT_EQ(Str("select guid from dokument where numer = 'FV 1/2010'"), G1);
    EXPECT_EQ(Str("select guid from dokument where numer = 'FV 2/2010'"), G2);
    const QString g3 = Str("select guid from dokument where numer = 'FV 3/2010'");
    EXPECT_NE(g3, G1);
    EXPECT_EQ(g3.size(), 38);
    EXPECT_EQ(
        this->Rows("select dok_typ, kontr_id, num_rok_mies, datasprz, datawyst, termin, waluta "
                   "from dokument where numer = 'FV 1/2010'"),
        "30|1|201003|2010-03-04|2010-03-05|2010-03-19|PLN");
    EXPECT_DOUBLE_EQ(this->Num("select dozaplaty from dokument where numer = 'FV 1/2010'"), 123.0);
    EXPECT_DOUBLE_EQ(this->Num("select pozdozapl from dokument where numer = 'FV 1/2010'"), 20.0);
    // The other two take the remainder of their own document: 123.00 - 23.00.
    EXPECT_EQ(Str("select kontr_id from dokument where numer = 'FV 2/2010'"), "2");
    EXPECT_DOUBLE_EQ(this->Num("select pozdozapl from dokument where numer = 'FV 2/2010'"), 100.0);
    EXPECT_DOUBLE_EQ(this->Num("select pozdozapl from dokument where numer = 'FV 3/2010'"), 100.0);
    // The stored document holds its row's id, GUID and moved buyer.
    TDokLoader back;
    back.OpenFromStream(
        C().ExecSQLScalar("select b.fileblob from dokblob b join dokument d on d.dok_id = b.dok_id "
                          "where d.numer = 'FV 3/2010'")
            .toByteArray());
    auto *d3 = dynamic_cast<TDokSprzedazy *>(back.Dok());
    ASSERT_NE(d3, nullptr);
    EXPECT_EQ(d3->GUID(), g3);
    EXPECT_EQ(d3->Nabywca().ID(), 2);
    EXPECT_EQ(
        d3->ID(),
        C().ExecSQLScalar("select dok_id from dokument where guid = :g", {{"g", g3}}).toInt());

    // 3 gets the GUID its data gives, and the log says why.
    EXPECT_TRUE(log.contains(": Dokument: 3: Dokument [FV 3/2010]: GUID " + G1 +
                             " ma już dokument FV 1/2010. Nadano GUID: " + g3 + "."))
        << log.toStdString();
    for (const char *line :
         {": Transfer danych: Rozpoczęto.", ": Kontrahent: Tabela zaimportowana.",
          ": Grupa kontrahentów: Tabela zaimportowana.",
          ": Powiązanie kontrahenta z grupą: Tabela zaimportowana.",
          ": Numeracja: Tabela zaimportowana.", ": Konto: Tabela zaimportowana.",
          ": Waluta: Tabela zaimportowana.", ": Stawka VAT: Tabela zaimportowana.",
          ": Uwaga: Tabela zaimportowana.", ": Jednostka miary: Tabela zaimportowana.",
          ": Forma płatności: Tabela zaimportowana.", ": Towar: Tabela zaimportowana.",
          ": Dokument: Tabela zaimportowana.", ": Dokument: Przebieg I.",
          ": Dokument: Przebieg II.",
          ": AppDataModule: 2: Dokument [FV 2/2010]: . Błąd: Nieprawidłowa pozycja. GUID "
          "niezgodny.",
          ": AppDataModule: 3: Dokument [FV 3/2010]: . Błąd: Dokument o takim GUID już jest w "
          "bazie. Pomijam.",
          ": AppDataModule: 4: Dokument [FV 4/2010]: . Błąd: ", ": Transfer danych: Zakończono.",
          // Entries the database has are left out, and named.
          ": Waluta: Pozycja PLN już jest w bazie. Pomijam.",
          ": Stawka VAT: Pozycja 23% już jest w bazie. Pomijam.",
          ": Jednostka miary: Pozycja kg już jest w bazie. Pomijam.",
          ": Forma płatności: Pozycja przelew już jest w bazie. Pomijam."})
      EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n" << log.toStdString();
    EXPECT_EQ(log.count(": 2: Dokument [FV 2/2010]"), 1); // pass II inserts it silently
    EXPECT_EQ(log.count(": 4: Dokument [FV 4/2010]"), 2); // logged in both passes
    EXPECT_FALSE(log.contains(": 5: Dokument ["));

    EXPECT_GT(Settings->RegMain().GetDateTime("ImportedKW2DbfBase"), 40000.0);
    EXPECT_EQ(this->ReadText(QDir(DataFolder).filePath("transferlog.txt")),
              QString(log).replace('\n', "\r\n") + "\r\n");
  }

  // Two documents stored without a GUID, one without a buyer: both arrive
  // once, each with a GUID of its own named in the log, the one without a
  // buyer with the -1 that issuing stores.
  void ExpectDocumentsWithoutGuid()
  {
    WriteOlderFolder();
    DbfWriter d = DokumentTable();
    AddDokRecord(d, 1, "FV 1/2010", "", OldBlob(DokXml("FV 1/2010", "", -1)), "20.00");
    AddDokRecord(d, 2, "FV 2/2010", "", OldBlob(DokXml("FV 2/2010", "", 1)));
    d.Save(Older.path() / "dokument.dbf");
    Form->btnTransfer->click();
    const QString log = Log();
    EXPECT_EQ(Form->lblStatus->text(), "Transferowanie danych zakończone.") << log.toStdString();
    EXPECT_EQ(this->Rows("select numer, kontr_id from dokument order by numer"),
              "FV 1/2010|-1,FV 2/2010|2");
    EXPECT_DOUBLE_EQ(this->Num("select pozdozapl from dokument where numer = 'FV 1/2010'"), 20.0);
    const QString g1 = Str("select guid from dokument where numer = 'FV 1/2010'");
    const QString g2 = Str("select guid from dokument where numer = 'FV 2/2010'");
    EXPECT_EQ(g1.size(), 38);
    EXPECT_EQ(g2.size(), 38);
    EXPECT_NE(g1, g2);
    EXPECT_EQ(log.count(": Dokument: 1: Dokument [FV 1/2010]: Dokument bez GUID. Nadano GUID: " +
                        g1 + "."),
              1)
        << log.toStdString();
    EXPECT_EQ(log.count(": Dokument: 2: Dokument [FV 2/2010]: Dokument bez GUID. Nadano GUID: " +
                        g2 + "."),
              1)
        << log.toStdString();
    EXPECT_FALSE(log.contains("Błąd: Dokument o takim GUID")) << log.toStdString();

    // Transferred again once the database is emptied of what the older ids
    // collide with: each document is found by the GUID its data gives.
    for (const char *t : {"kontr_gr", "kontrahent", "grupa", "tow_cena", "tow_nazwa", "towar"})
      C().ExecSQL(QString("delete from %1").arg(t));
    TfrmDbTransfer again(*App, OlderModule);
    again.Transfer().LogFileName = QDir(DataFolder).filePath("transferlog.txt");
    again.edtPath->setText(Q(Older.path()));
    again.btnTransfer->click();
    const QString log2 = again.mmoLog->toPlainText();
    EXPECT_EQ(again.lblStatus->text(), "Transferowanie danych zakończone.") << log2.toStdString();
    EXPECT_EQ(this->Rows("select numer, guid from dokument order by numer"),
              "FV 1/2010|" + g1 + ",FV 2/2010|" + g2);
    for (const char *rec : {"1: Dokument [FV 1/2010]", "2: Dokument [FV 2/2010]"})
      EXPECT_EQ(log2.count(QString(": AppDataModule: ") + rec +
                           ": . Błąd: Dokument o takim GUID już jest w bazie. Pomijam."),
                1)
          << rec << "\n"
          << log2.toStdString();
  }

  // Cancelled at the second goods record: nothing stays.
  void ExpectCancelDuringGoods()
  {
    WriteOlderFolder();
    const QString before = this->Snapshot();
    auto pump = Form->Transfer().ProcessMessages;
    Form->Transfer().ProcessMessages = [this, pump] {
      if (Form->lblStatus->text().startsWith("Transferowanie towarów"))
        Form->btnCancel->click();
      pump();
    };
    Form->show();
    Form->btnTransfer->click();
    EXPECT_EQ(this->Snapshot(), before);
    EXPECT_EQ(Form->lblStatus->text(), "Transferowanie danych nie zostało wykonane.");
    EXPECT_TRUE(Form->btnTransfer->isEnabled());
    EXPECT_TRUE(Form->edtPath->isEnabled());
    EXPECT_FALSE(Form->btnCancel->isEnabled());
    EXPECT_TRUE(Log().contains(": Transfer danych: Błąd: Zadanie anulowane przez użytkownika."));
    EXPECT_FALSE(Settings->RegMain().Exists("ImportedKW2DbfBase"));
    EXPECT_TRUE(this->ReadText(QDir(DataFolder).filePath("transferlog.txt"))
                    .contains("Błąd: Zadanie anulowane przez użytkownika.\r\n"));
  }

  // A document whose blob row fails is undone alone; the others stay.
  void ExpectFailingDocumentUndoneAlone(const QString &trigger)
  {
    WriteOlderFolder();
    C().ExecSQL(trigger);
    Form->btnTransfer->click();
    EXPECT_EQ(Form->lblStatus->text(), "Transferowanie danych zakończone.") << Log().toStdString();
    EXPECT_EQ(this->Rows("select numer from dokument order by numer"), "FV 1/2010,FV 3/2010");
    EXPECT_EQ(Count("dokblob"), 2);
    EXPECT_EQ(Count("dokblob where dok_id not in (select dok_id from dokument)"), 0);
    EXPECT_TRUE(Log().contains(": AppDataModule: 2: Dokument [FV 2/2010]: . Błąd: Wystąpił błąd "
                               "podczas wprowadzania dokumentu do tabeli. Treść błędu: "))
        << Log().toStdString();
    EXPECT_TRUE(Log().contains("blob refused"));
  }

  // Bad older data ends the run with nothing stored.
  void ExpectRefusedFolders()
  {
    const QString before = this->Snapshot();
    struct Case
    {
      const char *what;
      std::function<void(const std::filesystem::path &)> make;
      const char *error;
    };
    const std::vector<Case> cases = {
        {"no older tables", [](const std::filesystem::path &) {},
         "nie ma tabel danych programu Kwotix 2"},
        {"a truncated memo file",
         [this](const std::filesystem::path &d) {
           WriteOlderFolder();
           DbfWriter::Write(d / "dokument.dbt", QByteArray(12, '\0'));
         },
         "Wystąpił błąd w czasie otwierania pliku: dokument.dbf Treść błędu:"},
        {"a contractor id twice",
         [this](const std::filesystem::path &d) {
           WriteOlderFolder();
           DbfWriter k({{"ID", '+', 4}, {"SYMBOL", 'C', 20}, {"NAZWA", 'C', 100}});
           k.Add({"3", "A", "A"});
           k.Add({"3", "B", "B"});
           k.Save(d / "kontrahent.dbf");
         },
         ": Transfer danych: Błąd: "},
    };
    for (const Case &c : cases) {
      std::filesystem::remove_all(Older.path());
      std::filesystem::create_directories(Older.path());
      c.make(Older.path());
      Form->btnTransfer->click();
      EXPECT_EQ(Form->lblStatus->text(), "Transferowanie danych nie zostało wykonane.") << c.what;
      EXPECT_TRUE(Log().contains(QString::fromUtf8(c.error))) << c.what << "\n"
                                                              << Log().toStdString();
      EXPECT_TRUE(Form->btnTransfer->isEnabled()) << c.what;
      EXPECT_EQ(this->Snapshot(), before) << c.what;
    }
    EXPECT_FALSE(Settings->RegMain().Exists("ImportedKW2DbfBase"));
  }

  // A document whose record agrees with it but whose POZDOZAPL is empty
  // keeps its own remainder (123.00 due, 23.00 paid: 100.00) and is listed
  // as unpaid; a 0.00 the table holds stays (paid).
  void ExpectAnEmptyRemainderLeavesTheDocumentsOwn()
  {
    DbfWriter d = DokumentTable();
    AddDokRecord(d, 1, "FV 1/2010", G1, OldBlob(DokXml("FV 1/2010", G1, -1)), "");
    AddDokRecord(d, 2, "FV 2/2010", G2, OldBlob(DokXml("FV 2/2010", G2, -1)), "0.00");
    d.Save(Older.path() / "dokument.dbf");
    Form->btnTransfer->click();
    EXPECT_EQ(Form->lblStatus->text(), "Transferowanie danych zakończone.") << Log().toStdString();
    EXPECT_DOUBLE_EQ(this->Num("select pozdozapl from dokument where numer = 'FV 1/2010'"), 100.0);
    EXPECT_DOUBLE_EQ(this->Num("select pozdozapl from dokument where numer = 'FV 2/2010'"), 0.0);
    EXPECT_EQ(this->Unpaid(), QStringList({"FV 1/2010"}));
  }

  // Numbers the older tables hold past what their columns keep: a discount
  // of 1e+300 or inf, a term past 32 bits (read once wrapped to 1942892531),
  // a stock of inf, a price of 1e+300, VAT rates of 12 345 678 901 234,568
  // and 1 234 567,89. Each is named with its record in Polish, alike on both
  // engines; a contractor or goods item stays without that value, a price or
  // rate is left out, and the run ends as usual.
  void ExpectNumbersPastTheirColumnsNamed()
  {
    WriteOlderFolder();
    const auto dir = Older.path();
    DbfWriter k({{"ID", '+', 4},
                 {"SYMBOL", 'C', 20},
                 {"NAZWA", 'C', 100},
                 {"ADRES", 'C', 100},
                 {"RABAT", 'N', 20, 2},
                 {"TERMIN", 'N', 12}});
    k.Add({"0", "ALFA", "Alfa", "A", "1e+300", "14"});
    k.Add({"1", "BETA", "Beta", "B", "inf", "6237859827"});
    k.Add({"2", "GAMMA", "Gamma", "C", "12.50", "30"});
    k.Save(dir / "kontrahent.dbf");
    DbfWriter t = TowarTable();
    t.Add({"1", "T1", "Gwóźdź", "", "szt.", "inf", "5.5", ""});
    t.Add({"2", "T2", "Śruba", "", "kg", "7.25", "", ""});
    t.Save(dir / "towar.dbf");
    DbfWriter tc({{"ID", '+', 4},
                  {"TOWID", 'I', 4},
                  {"CENA", 'F', 20, 4},
                  {"JESTBRUTTO", 'L', 1},
                  {"WALUTA", 'C', 5},
                  {"STAWKAVAT", 'F', 20, 3},
                  {"OPIS", 'C', 80}});
    tc.Add({"1", "2", "12.3456", "F", "PLN", "12345678901234.568", "zła stawka"});
    tc.Add({"2", "2", "1e+300", "F", "PLN", "0.23", "zła cena"});
    tc.Add({"3", "2", "5.5", "F", "PLN", "0.08", "dobra"});
    tc.Save(dir / "tow_cena.dbf");
    DbfWriter v({{"STAWKA", 'N', 20, 2}, {"SKROT", 'C', 5}, {"OPIS", 'C', 40}});
    v.Add({"1234567.89", "XX", "zła"});
    v.Add({"0.17", "17%", "stara stawka"});
    v.Save(dir / "vat.dbf");
    Form->btnTransfer->click();
    const QString log = Log();
    EXPECT_EQ(Form->lblStatus->text(), "Transferowanie danych zakończone.") << log.toStdString();
    // An empty value reads as "".
    EXPECT_EQ(this->Rows("select symbol, rabat, termin from kontrahent order by kontr_id"),
              "ALFA||14,BETA||,GAMMA|12.5|30");
    EXPECT_EQ(this->Rows("select symbol, ilosc, `limit` from towar order by towar_id"),
              "T1||5.5,T2|7.25|");
    EXPECT_EQ(this->Rows("select opis, cena, stawkavat from tow_cena order by opis"),
              "dobra|5.5|0.08");
    EXPECT_EQ(Count("vat where skrot = 'XX'"), 0);
    EXPECT_EQ(this->Rows("select skrot from vat where opis = 'stara stawka'"), "17%");
    const QString range = "jest poza zakresem, który można zapisać w bazie danych: dozwolone są "
                          "liczby od ";
    for (const QString &line : {
             ": Kontrahent: Pozycja ALFA: Liczba w polu \"Rabat [%]\" " + range +
                 "-99,9999 do 99,9999. Pole pozostawiono puste.",
             ": Kontrahent: Pozycja BETA: Liczba w polu \"Rabat [%]\" " + range +
                 "-99,9999 do 99,9999. Pole pozostawiono puste.",
             ": Kontrahent: Pozycja BETA: Liczba w polu \"Termin płatn.\" " + range +
                 "-2 147 483 648 do 2 147 483 647. Pole pozostawiono puste.",
             ": Towar: Pozycja T1: Liczba w polu \"Ilość (stan)\" " + range +
                 "-1,7976931 · 10^308 do 1,7976931 · 10^308. Pole pozostawiono puste.",
             ": Cena towaru: Pozycja T2: Liczba w polu \"Stawka VAT\" " + range +
                 "-99,9999 do 99,9999. Pominięto ją.",
             ": Cena towaru: Pozycja T2: Liczba w polu \"Cena\" " + range +
                 "-99 999 999,9999 do 99 999 999,9999. Pominięto ją.",
             ": Stawka VAT: Pozycja XX: Liczba w polu \"Stawka\" " + range +
                 "-99,9999 do 99,9999. Pominięto ją.",
         })
      EXPECT_EQ(log.count(line), 1) << line.toStdString() << "\n" << log.toStdString();
    EXPECT_EQ(log.count("poza zakresem"), 7) << log.toStdString();
  }

  // Names and numbers with every Polish letter beside every other, in
  // tables whose header names no code page (those of the older program name
  // Windows-1250): each arrives as written, and each document agrees with
  // its record in the first pass.
  void ExpectPolishTextsAsWritten()
  {
    const std::vector<kwtest::PolishName> names = kwtest::PolishPairNames();
    DbfWriter k({{"ID", '+', 4}, {"SYMBOL", 'C', 20}, {"NAZWA", 'C', 100}, {"ADRES", 'C', 100}});
    DbfWriter t = TowarTable();
    DbfWriter tn({{"TOWID", 'I', 4}, {"JEZYK", 'C', 2}, {"NAZWA", 'C', 250}});
    DbfWriter d = DokumentTable();
    for (DbfWriter *w : {&k, &t, &tn, &d})
      w->LanguageDriver = 0;
    const DokXmlTemplate xml(-1);
    QStringList expected;
    int id = 0;
    for (const kwtest::PolishName &n : names) {
      const QByteArray i = QByteArray::number(++id);
      k.Add({i, "K" + i, n.Cp1250, n.Cp1250});
      t.Add({i, "T" + i, n.Cp1250, "", n.Cp1250, "", "", ""});
      tn.Add({i, "DE", n.Cp1250});
      const QString g = QString("{%1-0000-0000-0000-000000000000}").arg(id, 8, 10, QChar('0'));
      AddDokRecordBytes(d, id, n.Cp1250, g, OldBlob(xml(n.Text, g)), "7.00");
      expected << n.Text + "|" + n.Text;
    }
    k.Save(Older.path() / "kontrahent.dbf");
    t.Save(Older.path() / "towar.dbf");
    tn.Save(Older.path() / "tow_nazwa.dbf");
    d.Save(Older.path() / "dokument.dbf");
    Form->btnTransfer->click();
    const QString log = Log();
    EXPECT_EQ(Form->lblStatus->text(), "Transferowanie danych zakończone.") << log.toStdString();
    EXPECT_FALSE(log.contains("AppDataModule")) << log.toStdString();
    const auto rows = [this](const QString &sql) {
      TDbQuery q(&C());
      q.SetSQL(sql);
      QStringList r;
      for (q.Open(); !q.Eof(); q.Next())
        r << q.AsString(0) + "|" + q.AsString(1);
      return r;
    };
    EXPECT_EQ(rows("select nazwa, adres from kontrahent order by kontr_id"), expected);
    EXPECT_EQ(rows("select t.nazwa, t.jm from towar t order by t.towar_id"), expected);
    EXPECT_EQ(rows("select t.nazwa, n.nazwa from towar t join tow_nazwa n on n.towar_id = "
                   "t.towar_id order by t.towar_id"),
              expected);
    EXPECT_EQ(rows("select numer, numer from dokument order by dok_id"), expected);
    EXPECT_EQ(Count("dokument where pozdozapl = 7"), int(names.size()));
  }

  TKwotixDataModule OlderModule;
  std::unique_ptr<TfrmDbTransfer> Form;
};

} // namespace dbtransfertest
