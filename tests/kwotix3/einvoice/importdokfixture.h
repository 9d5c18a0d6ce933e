#pragma once

// "Importowanie dokumentów" driven as a user drives it, on either engine.
#include "core/formatsettings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "docwindows/doklistfilter.h"
#include "docwindows/dokstore.h"
#include "einvoice/ui/frmimportdok.h"
#include "kwotix3/einvoice/olddatafixture.h"
#include "platform/dbquery.h"
#include "support/polishnames.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTableWidget>

#include <tuple>

namespace importdoktest {

using namespace olddata;

inline QString G(int n)
{
  return QString("{%1-0000-0000-0000-000000000000}").arg(n, 8, 10, QChar('0'));
}

template <class Base> class ImportDokFixture : public OldDataFixture<Base>
{
protected:
  using F = OldDataFixture<Base>;
  using Base::App;
  using Base::DataFolder;
  using F::C;
  using F::Count;
  using F::Older;
  using F::Str;

  void SetUp() override
  {
    F::SetUp();
    if (this->IsSkipped())
      return;
    Form = std::make_unique<TfrmImportDok>(*App);
    Form->Import().LogFileName = QDir(DataFolder).filePath("import_log.txt");
    Form->IsDocOpened = [this](const QString &guid) { return OpenGuids.contains(guid); };
    Table = Q(Older.path() / "dokument.dbf");
    Form->edtDbfFile->setText(Table);
  }
  void TearDown() override
  {
    Form.reset();
    F::TearDown();
  }

  // A stored document of a GUID and number, as the table's other records
  // may find it.
  void Stored(const QString &guid, const QString &numer)
  {
    C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (30, :n, 201003, "
                ":g)",
                {{"n", numer}, {"g", guid}});
  }

  void WriteTable()
  {
    DbfWriter d = DokumentTable();
    AddDokRecord(d, 5, "FV 0/2010", G(0), DbBlob(DokXml("FV 0/2010", G(0), 3)));
    AddDokRecord(d, 10, "FV 1/2010", G(1), DbBlob(DokXml("FV 1/2010", G(1), 3)), "20.00");
    AddDokRecord(d, 11, "FV 2/2010", G(2), DbBlob(DokXml("FV 2/2011", G(2), 3)), "20.00");
    AddDokRecord(d, 12, "FV 3/2010", G(9), "");
    AddDokRecord(d, 13, "FV 4/2010", G(3), DbBlob(DokXml("FV 4/2010", G(3), 3)));
    AddDokRecord(d, 14, "FV 5/2010", G(4), DbBlob(DokXml("FV 5/2011", G(4), 3)));
    AddDokRecord(d, 15, "FV 7/2010", G(7), DbBlob(DokXml("FV 7/2010", G(7), 3)), "1.00", true);
    AddDokRecord(d, 16, "FV 6/2010", G(6), "not a zlib stream");
    d.Save(Older.path() / "dokument.dbf");
    Stored(G(3), "FV 4/2010");
    Stored(G(4), "FV 5/2011");
  }

  QStringList LogLines() { return Form->mmoLog->toPlainText().split('\n'); }
  bool Enabled()
  {
    const bool on = Form->actOpen->isEnabled();
    EXPECT_EQ(Form->actDelete->isEnabled(), on);
    EXPECT_EQ(Form->actImport->isEnabled(), on);
    return on;
  }

  void ExpectImportFromTheCurrentRecord()
  {
    WriteTable();
    Form->btnShow->click();
    ASSERT_EQ(Form->grdDok->rowCount(), 7); // the deleted record is not listed
    EXPECT_EQ(Form->grdDok->item(1, 2)->text(), "FV 1/2010");
    EXPECT_EQ(Form->grdDok->item(1, 12)->text(), DokTypeName(30));
    Form->grdDok->setCurrentCell(1, 0);
    ASSERT_TRUE(Enabled());
    Form->actImport->trigger();
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();

    const QString empty = "Pusty łańcuch danych. Nie można odczytać danych. Prawdopodobnie "
                          "dokument nie został prawidłowo wystawiony.";
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 10) << Form->mmoLog->toPlainText().toStdString();
    EXPECT_EQ(log[0], "Plik " + Table + " otwarty.");
    EXPECT_EQ(log[1], "Rozpoczynam importowanie dokumentów do aktualnej bazy danych. Ewentualne "
                      "nieprawidłowości zostaną wyświetlone.");
    EXPECT_EQ(log[2], "11: Dokument FV 2/2011  [FV 2/2010]:  Inny numer. Pomijam.");
    EXPECT_EQ(log[3], "12: Dokument  [FV 3/2010]: " + empty);
    EXPECT_EQ(log[4], "14: Dokument FV 5/2011  [FV 5/2010]:  Dokument o takim GUID już jest w "
                      "bazie. Pomijam. Inny numer: FV 5/2011");
    EXPECT_TRUE(log[5].startsWith("16: Dokument  [FV 6/2010]: ")) << log[5].toStdString();
    EXPECT_GT(log[5].size(), QString("16: Dokument  [FV 6/2010]: ").size());
    EXPECT_EQ(log[6], "11: Dokument FV 2/2011  [FV 2/2010]:  Inny numer. Dodano jako: FV 2/2011");
    EXPECT_EQ(log[7], log[3]);
    EXPECT_EQ(log[8], log[4]);
    EXPECT_EQ(log[9], log[5]);

    // Stored: 1 (its table's remainder) and 2 (its own: 123.00 - 23.00);
    // 0 lay before the current record.
    EXPECT_EQ(this->Rows("select numer, guid from dokument order by numer"),
              "FV 1/2010|" + G(1) + ",FV 2/2011|" + G(2) + ",FV 4/2010|" + G(3) + ",FV 5/2011|" +
                  G(4));
    EXPECT_DOUBLE_EQ(this->Num("select pozdozapl from dokument where guid = :g", {{"g", G(1)}}),
                     20.0);
    EXPECT_DOUBLE_EQ(this->Num("select pozdozapl from dokument where guid = :g", {{"g", G(2)}}),
                     100.0);
    EXPECT_EQ(this->Rows("select dok_typ, kontr_id, num_rok_mies, datawyst, termin from dokument "
                         "where guid = :g",
                         {{"g", G(2)}}),
              "30|3|201003|2010-03-05|2010-03-19");
    // What was paid (123.00 - 20.00 by the table, 23.00 by the document) is
    // a confirmed payment: storing either again from a window keeps what is
    // left, and so does a payment added.
    for (const auto &[n, paid, left] : {std::tuple{1, 103.0, 20.0}, std::tuple{2, 23.0, 100.0}}) {
      SCOPED_TRACE(n);
      const QVariant id =
          C().ExecSQLScalar("select dok_id from dokument where guid = :g", {{"g", G(n)}});
      EXPECT_DOUBLE_EQ(this->Num("select sum(amount) from payment where doc_id = :d and "
                                 "confirmed is not null",
                                 {{"d", id}}),
                       paid);
      TDokStore store(C(), App.get());
      auto *d = dynamic_cast<TDokSprzedazy *>(store.OpenDokToMemory(id.toInt()));
      ASSERT_NE(d, nullptr);
      store.TakeStoredPayments(*d);
      EXPECT_EQ(d->Zaplacono(), Currency::FromDouble(paid));
      store.UpdateDok(store.DokLoader);
      EXPECT_DOUBLE_EQ(this->Num("select pozdozapl from dokument where dok_id = :d", {{"d", id}}),
                       left);
    }
    EXPECT_EQ(Count("dokblob"), 2);
    TDokLoader back;
    back.OpenFromStream(C().ExecSQLScalar("select b.fileblob from dokblob b join dokument d on "
                                          "d.dok_id = b.dok_id where d.guid = :g",
                                          {{"g", G(2)}})
                            .toByteArray());
    EXPECT_EQ(back.Dok()->Numer(), "FV 2/2011");
    EXPECT_EQ(
        back.Dok()->ID(),
        C().ExecSQLScalar("select dok_id from dokument where guid = :g", {{"g", G(2)}}).toInt());

    // Written in the system's ANSI code page: "dokumentów", "nieprawidłowości".
    const QByteArray written = QByteArray::fromStdString(
        kwtest::ReadFile(QDir(DataFolder).filePath("import_log.txt").toStdString()));
    EXPECT_TRUE(written.contains("importowanie dokument\xF3w do aktualnej bazy danych. Ewentualne "
                                 "nieprawid\xB3owo\x9C"
                                 "ci zostan\xB9 wy\x9Cwietlone.\r\n"))
        << written.toStdString();
    EXPECT_EQ(QStringDecoder("windows-1250").decode(written), log.join("\r\n") + "\r\n");

    // A second import finds every document by its GUID.
    Form->mmoLog->clear();
    Form->grdDok->setCurrentCell(0, 0);
    Form->actImport->trigger();
    EXPECT_EQ(Count("dokument"), 5); // only 0 is new
    EXPECT_FALSE(Form->mmoLog->toPlainText().contains("FV 1/2010"));
  }

  // The log file cannot be written: nothing stays, the memo keeps its lines.
  void ExpectFailureOutsideARecordRollsBack()
  {
    WriteTable();
    QDir().mkpath(QDir(DataFolder).filePath("import_log.txt")); // a folder in its place
    const QString before = this->Snapshot();
    Form->btnShow->click();
    Form->grdDok->setCurrentCell(1, 0);
    Form->actImport->trigger();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_TRUE(Boxes.Shown[0].Msg.contains("import_log.txt")) << Boxes.Shown[0].Msg.toStdString();
    EXPECT_EQ(this->Snapshot(), before);
    EXPECT_TRUE(Form->mmoLog->toPlainText().contains("Inny numer. Dodano jako: FV 2/2011"));
  }

  // Records without a GUID, without a number and without a buyer: each is
  // stored once and named in the log, and the one without a buyer is listed
  // by "Niezapłacone nabywcy" as an issued one is, as is a row an older
  // import left with NULL.
  void ExpectRecordsWithoutGuidNumberOrBuyer()
  {
    DbfWriter d = DokumentTable();
    AddDokRecord(d, 20, "FV 1/2010", "", DbBlob(DokXml("FV 1/2010", "", -1)));
    AddDokRecord(d, 21, "FV 2/2010", "", DbBlob(DokXml("FV 2/2010", "", 3)));
    AddDokRecord(d, 22, "FV 3/2010", "", DbBlob(DokXml("FV 3/2011", "", 3)));
    AddDokRecord(d, 23, "", G(5), DbBlob(DokXml("", G(5), 3)));
    d.Save(Older.path() / "dokument.dbf");
    C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid, pozdozapl) values (30, "
                "'FV 9/2009', 200912, :g, 5)",
                {{"g", G(9)}});
    Form->btnShow->click();
    Form->grdDok->setCurrentCell(0, 0);
    Form->actImport->trigger();
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();

    EXPECT_EQ(Count("dokument where guid is null or guid = ''"), 0);
    const auto guidOf = [this](const char *numer) {
      return Str("select guid from dokument where numer = :n", {{"n", numer}});
    };
    EXPECT_EQ(this->Rows("select numer from dokument where numer <> 'FV 9/2009' order by numer"),
              ",FV 1/2010,FV 2/2010,FV 3/2011");
    EXPECT_NE(guidOf("FV 1/2010"), guidOf("FV 2/2010"));
    EXPECT_EQ(guidOf("").toStdString(), G(5).toStdString());
    const QString given = " Dokument bez GUID. Nadano GUID: ";
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 7) << Form->mmoLog->toPlainText().toStdString();
    EXPECT_EQ(log[2], "20: Dokument FV 1/2010  [FV 1/2010]: " + given + guidOf("FV 1/2010") + ".");
    EXPECT_EQ(log[3], "21: Dokument FV 2/2010  [FV 2/2010]: " + given + guidOf("FV 2/2010") + ".");
    EXPECT_EQ(log[4], "22: Dokument FV 3/2011  [FV 3/2010]:  Inny numer. Pomijam.");
    // 23 agrees with its empty NUMER: stored in the first pass.
    EXPECT_EQ(log[5], "23: Dokument   []:  Dokument bez numeru.");
    EXPECT_EQ(log[6], "22: Dokument FV 3/2011  [FV 3/2010]:  Inny numer. Dodano jako: FV 3/2011" +
                          given + guidOf("FV 3/2011") + ".");

    EXPECT_EQ(this->Rows("select numer, kontr_id from dokument where kontr_id < 0 or kontr_id is "
                         "null order by numer"),
              "FV 1/2010|-1,FV 9/2009|");
    TDokListFilter f;
    f.Buyer = TDokListFilter::bUnpaidBuyer;
    f.KontrID = -1;
    f.Sort = 1;
    QStringList listed;
    TDbQuery q(&C());
    q.SetSQL(f.SQL());
    for (const auto &[k, v] : f.Params())
      q.Bind(k, v);
    for (q.Open(); !q.Eof(); q.Next())
      listed << q.Field("numer").toString();
    EXPECT_EQ(listed, QStringList({"FV 9/2009", "FV 1/2010"}));

    // Imported again from the open table: each found by its GUID.
    Form->grdDok->setCurrentCell(0, 0);
    Form->actImport->trigger();
    EXPECT_EQ(Count("dokument"), 5);
  }

  // A body's number or GUID longer than its column: the record is named in
  // the log with the Polish reason and not stored, the same on both engines
  // (SQLite would keep it whole, MariaDB refuse it in English).
  void ExpectTextsBeyondTheirColumnsNamed()
  {
    const QString n41(41, 'N');
    DbfWriter d = DokumentTable();
    AddDokRecord(d, 50, "FV 1/2010", G(1), DbBlob(DokXml(n41, G(1), 3)));
    AddDokRecord(d, 51, "FV 2/2010", G(2), DbBlob(DokXml("FV 2/2010", G(2) + "X", 3)));
    AddDokRecord(d, 52, "FV 3/2010", G(3), DbBlob(DokXml("FV 3/2010", G(3), 3)));
    d.Save(Older.path() / "dokument.dbf");
    Form->btnShow->click();
    Form->grdDok->setCurrentCell(0, 0);
    Form->actImport->trigger();
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
    EXPECT_EQ(this->Rows("select numer from dokument order by numer"), "FV 3/2010");
    const QString row = "Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu: ";
    const auto tooLong = [](const char *caption, int max) {
      return QString("Tekst w polu \"%1\" jest za długi, aby zapisać go w bazie danych: może mieć "
                     "najwyżej %2 znaków, a ma %3 znaków.")
          .arg(caption)
          .arg(max)
          .arg(max + 1);
    };
    const QStringList log = LogLines();
    EXPECT_TRUE(log.contains("50: Dokument " + n41 + "  [FV 1/2010]: " + row +
                             tooLong("Numer dokumentu", 40)))
        << Form->mmoLog->toPlainText().toStdString();
    EXPECT_TRUE(log.contains("51: Dokument FV 2/2010  [FV 2/2010]: " + row + tooLong("GUID", 38)))
        << Form->mmoLog->toPlainText().toStdString();
  }

  // The same file imported again after its table was reopened: records
  // without a GUID get the GUID their data gives, so each is found stored
  // and named, not stored twice. A number the body holds with a control
  // character and a blank is stored as the body's setters keep it, in the
  // row and in the stored body alike.
  void ExpectReimportAfterReopening()
  {
    DbfWriter d = DokumentTable();
    AddDokRecord(d, 30, "FV 1/2010", "", DbBlob(DokXml("FV 1/2010", "", -1)));
    AddDokRecord(d, 31, "FV 2/2010", "", DbBlob(DokXml("FV 2/2010", "", 3)));
    AddDokRecord(d, 32, "FV 8/2010", G(8),
                 DbBlob(DokXml("FV 8/2010", G(8), 3).replace(">FV 8/2010<", ">FV 8/2010&#x1; <")),
                 "7.00");
    d.Save(Older.path() / "dokument.dbf");
    for (int run = 0; run < 2; ++run) {
      Form->mmoLog->clear();
      Form->btnShow->click();
      Form->grdDok->setCurrentCell(0, 0);
      Form->actImport->trigger();
      ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
    }
    EXPECT_EQ(this->Rows("select numer from dokument order by numer"),
              "FV 1/2010,FV 2/2010,FV 8/2010")
        << Form->mmoLog->toPlainText().toStdString();
    // Its number agrees with the table's: stored in the first pass with the
    // table's remainder.
    EXPECT_DOUBLE_EQ(this->Num("select pozdozapl from dokument where guid = :g", {{"g", G(8)}}),
                     7.0);
    const auto guidOf = [this](const char *numer) {
      return Str("select guid from dokument where numer = :n", {{"n", numer}});
    };
    const QString found = "Dokument o takim GUID już jest w bazie. Pomijam. Dokument bez GUID, "
                          "rozpoznany po GUID ";
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 4) << Form->mmoLog->toPlainText().toStdString();
    EXPECT_EQ(log[2], "30: Dokument FV 1/2010  [FV 1/2010]:  " + found + guidOf("FV 1/2010") +
                          " wyznaczonym z jego danych.");
    EXPECT_EQ(log[3], "31: Dokument FV 2/2010  [FV 2/2010]:  " + found + guidOf("FV 2/2010") +
                          " wyznaczonym z jego danych.");
    EXPECT_NE(guidOf("FV 1/2010"), guidOf("FV 2/2010"));
    TDokLoader back;
    back.OpenFromStream(C().ExecSQLScalar("select b.fileblob from dokblob b join dokument d on "
                                          "d.dok_id = b.dok_id where d.guid = :g",
                                          {{"g", G(8)}})
                            .toByteArray());
    EXPECT_EQ(back.Dok()->Numer(), "FV 8/2010");
  }

  // A GUID stored in other letter case is the same document: found, not
  // stored a second time, on either engine.
  void ExpectAGuidInOtherLetterCaseFound()
  {
    const QString upper = "{0000000A-ABCD-EF00-0000-00000000000F}";
    DbfWriter d = DokumentTable();
    AddDokRecord(d, 70, "FV 1/2010", upper, DbBlob(DokXml("FV 1/2010", upper, 3)));
    AddDokRecord(d, 71, "FV 2/2010", G(2), DbBlob(DokXml("FV 2/2010", G(2), 3)));
    d.Save(Older.path() / "dokument.dbf");
    Stored(upper.toLower(), "FV 1/2010");
    Form->btnShow->click();
    Form->grdDok->setCurrentCell(0, 0);
    Form->actImport->trigger();
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
    EXPECT_EQ(this->Rows("select numer, guid from dokument order by numer"),
              "FV 1/2010|" + upper.toLower() + ",FV 2/2010|" + G(2))
        << Form->mmoLog->toPlainText().toStdString();
    EXPECT_TRUE(LogLines().filter("70:").isEmpty()) << Form->mmoLog->toPlainText().toStdString();
  }

  // A record whose number agrees with its document but whose POZDOZAPL is
  // empty keeps the document's own remainder (123.00 due, 23.00 paid:
  // 100.00) and is listed as unpaid; a 0.00 the table holds stays (paid).
  void ExpectAnEmptyRemainderLeavesTheDocumentsOwn()
  {
    DbfWriter d = DokumentTable();
    AddDokRecord(d, 60, "FV 1/2010", G(1), DbBlob(DokXml("FV 1/2010", G(1), 3)), "");
    AddDokRecord(d, 61, "FV 2/2010", G(2), DbBlob(DokXml("FV 2/2010", G(2), 3)), "0.00");
    AddDokRecord(d, 62, "FV 3/2010", G(3), DbBlob(DokXml("FV 3/2010", G(3), 3)), "20.00");
    d.Save(Older.path() / "dokument.dbf");
    Form->btnShow->click();
    Form->grdDok->setCurrentCell(0, 0);
    Form->actImport->trigger();
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
    EXPECT_EQ(this->Rows("select numer from dokument order by numer"),
              "FV 1/2010,FV 2/2010,FV 3/2010")
        << Form->mmoLog->toPlainText().toStdString();
    const auto left = [this](int n) {
      return this->Num("select pozdozapl from dokument where guid = :g", {{"g", G(n)}});
    };
    EXPECT_DOUBLE_EQ(left(1), 100.0);
    EXPECT_DOUBLE_EQ(left(2), 0.0);
    EXPECT_DOUBLE_EQ(left(3), 20.0);
    EXPECT_EQ(this->Unpaid(), QStringList({"FV 1/2010", "FV 3/2010"}));
  }

  // Numbers with every Polish letter beside every other, in a table whose
  // header names its code page and in one that names none: the window lists
  // each as written, each agrees with its document and is stored in the
  // first pass with the table's remainder, and nothing is logged.
  void ExpectPolishNumbersAsWritten()
  {
    const std::vector<kwtest::PolishName> names = kwtest::PolishPairNames();
    const DokXmlTemplate xml(3);
    int id = 0;
    for (const unsigned char driver : {200, 0}) {
      SCOPED_TRACE(int(driver));
      DbfWriter d = DokumentTable();
      d.LanguageDriver = driver;
      const int first = id + 1;
      QStringList expected;
      for (const kwtest::PolishName &n : names) {
        ++id;
        AddDokRecordBytes(d, id, n.Cp1250, G(id), DbBlob(xml(n.Text, G(id))), "7.00");
        expected << n.Text + "|7";
      }
      d.Save(Older.path() / "dokument.dbf");
      Form->mmoLog->clear();
      Form->btnShow->click();
      ASSERT_EQ(Form->grdDok->rowCount(), int(names.size()));
      for (int r = 0; r < int(names.size()); ++r)
        ASSERT_EQ(Form->grdDok->item(r, 2)->text(), names[size_t(r)].Text) << r;
      Form->grdDok->setCurrentCell(0, 0);
      Form->actImport->trigger();
      ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
      EXPECT_EQ(LogLines().size(), 2) << Form->mmoLog->toPlainText().toStdString();
      TDbQuery q(&C());
      q.SetSQL("select numer, pozdozapl from dokument where dok_id >= (select min(dok_id) from "
               "dokument where guid = :g) order by dok_id");
      q.Bind("g", G(first));
      QStringList stored;
      for (q.Open(); !q.Eof(); q.Next())
        stored << q.AsString(0) + "|" + QString::number(q.Field(1).toDouble());
      EXPECT_EQ(stored, expected);
    }
  }

  // A table that keeps its amounts as dBase 7 doubles: imported as one with
  // text amounts, the table's remainder taken.
  void ExpectAmountsKeptAsDoubles()
  {
    DbfWriter d = DokumentTable('O');
    AddDokRecord(d, 10, "FV 1/2010", G(1), DbBlob(DokXml("FV 1/2010", G(1), 3)), "20.25");
    AddDokRecord(d, 11, "FV 2/2010", G(2), DbBlob(DokXml("FV 2/2010", G(2), 3)), "0");
    AddDokRecord(d, 12, "FV 3/2010", G(3), DbBlob(DokXml("FV 3/2010", G(3), 3)), "-4.5");
    d.Save(Older.path() / "dokument.dbf");
    Form->btnShow->click();
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
    ASSERT_EQ(Form->grdDok->rowCount(), 3);
    Form->grdDok->setCurrentCell(0, 0);
    Form->actImport->trigger();
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
    EXPECT_EQ(LogLines().size(), 2) << Form->mmoLog->toPlainText().toStdString();
    for (const auto &[n, left] : {std::pair{1, 20.25}, std::pair{2, 0.0}, std::pair{3, -4.5}})
      EXPECT_DOUBLE_EQ(this->Num("select pozdozapl from dokument where guid = :g", {{"g", G(n)}}),
                       left)
          << n;
  }

  // The list of the table's records shows its numbers as the program's
  // grids do: amounts as money, two decimals and grouped in the format in
  // force, read from fixed decimals or from doubles; whole numbers in plain
  // digits.
  void ExpectThePreviewShowsNumbersAsTheGrids()
  {
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u' ';
    const struct
    {
      char Kind;
      const char *Due, *Left, *ShownDue, *ShownLeft;
    } cases[] = {
        {'F', "12345.50", "1234.00", "12 345,50", "1 234,00"},
        {'F', "20.00", "0.05", "20,00", "0,05"},
        {'O', "1234567.5", "-4.5", "1 234 567,50", "-4,50"},
    };
    for (const auto &k : cases) {
      SCOPED_TRACE(k.Due);
      DbfWriter d = DokumentTable(k.Kind);
      d.Add({"10", "30", Cp1250("FV 1/2010"), "20100304", "20100305", "20100319", "1234", "PLN",
             "0", k.Due, k.Left, DbBlob(DokXml("FV 1/2010", G(1), 3)), G(1).toLatin1()});
      d.Save(Older.path() / "dokument.dbf");
      Form->btnShow->click();
      ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
      ASSERT_EQ(Form->grdDok->rowCount(), 1);
      QStringList shown;
      for (int c = 0; c < Form->grdDok->columnCount(); ++c)
        shown << Form->grdDok->horizontalHeaderItem(c)->text() + "=" +
                     Form->grdDok->item(0, c)->text();
      EXPECT_EQ(shown.join(' '),
                QString("ID=10 TYP=30 NUMER=FV 1/2010 DATASPRZ=2010-03-04 DATAWYST=2010-03-05 "
                        "TERMIN=2010-03-19 NABID=1234 WALUTA=PLN JEZYK=0 DOZAPLATY=%1 "
                        "POZDOZAPL=%2 GUID=%3 DOKTYP=%4")
                    .arg(QString::fromUtf8(k.ShownDue), QString::fromUtf8(k.ShownLeft), G(1),
                         DokTypeName(30)));
    }
    FormatSettings() = saved;
  }

  // A record whose document holds a quantity of six decimals, 0,666665 x
  // 1 000,00 net at 23 %: 666,665 gives net 666,67, VAT 153,33, gross 820,00
  // (with 0,6667 it would be 666,70 and 820,04). The table leaves 20,00 to
  // pay: the row, the payment of the 800,00 paid and the stored document,
  // opened again, say 820,00 and keep the quantity.
  void ExpectAQuantityOfSixDecimalsStoredAsItsAmounts()
  {
    QString xml = DokXml("FV 1/2010", G(1), 3);
    for (const auto &[element, value] :
         {std::pair{"Tow_Ilosc", "0,666665"}, std::pair{"Tow_Cena", "1000,0000"}}) {
      const QRegularExpression e(QStringLiteral("<%1>[^<]*<").arg(QLatin1String(element)));
      ASSERT_EQ(xml.count(e), 1) << element;
      xml.replace(e, QStringLiteral("<%1>%2<").arg(QLatin1String(element), QLatin1String(value)));
    }
    DbfWriter d = DokumentTable();
    AddDokRecord(d, 70, "FV 1/2010", G(1), DbBlob(xml), "20.00");
    d.Save(Older.path() / "dokument.dbf");
    Form->btnShow->click();
    Form->grdDok->setCurrentCell(0, 0);
    Form->actImport->trigger();
    ASSERT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
    const QVariant id =
        C().ExecSQLScalar("select dok_id from dokument where guid = :g", {{"g", G(1)}});
    ASSERT_TRUE(id.isValid()) << Form->mmoLog->toPlainText().toStdString();
    auto stored = [&](const char *sql) {
      return TAppDataModule::ToCurrency(C().ExecSQLScalar(sql, {{"d", id}})).ToString();
    };
    const QString due = Currency::FromInt(820).ToString();
    EXPECT_EQ(stored("select dozaplaty from dokument where dok_id = :d"), due);
    EXPECT_EQ(stored("select pozdozapl from dokument where dok_id = :d"),
              Currency::FromInt(20).ToString());
    EXPECT_EQ(stored("select sum(amount) from payment where doc_id = :d"),
              Currency::FromInt(800).ToString());
    TDokStore store(C(), App.get());
    auto *back = dynamic_cast<TDokSprzedazy *>(store.OpenDokToMemory(id.toInt()));
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->Towary()[0]->Ilosc(), 0.666665);
    EXPECT_EQ(back->DoZaplaty().ToString(), due);
  }

  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TfrmImportDok> Form;
  QString Table;
  QStringList OpenGuids;
};

} // namespace importdoktest
