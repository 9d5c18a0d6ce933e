// The main window's table tools over its own SQLite database: the two CSV
// exports compared with files written by hand, and the VAT correction.
#include "core/anydacmodule.h"
#include "core/formatsettings.h"
#include "core/pathtool.h"
#include "maintoolsseed.h"
#include "platform/dbquery.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/frmmaintools.h"
#include "shelltest.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Runs the tools in a real main window with the dialogs scripted: Chosen is the file name the save
// dialog returns, empty for a cancelled one, and Dialogs records what each dialog was offered.
class MainToolsTest : public kwtest::HomeTest
{
protected:
  void SetUp() override
  {
    W = std::make_unique<TfrmMain>();
    kwtest::ShowAndWaitForStartup(*W);
    RegisterMainTools(*W);
    // Boxes from the start-up are dropped, so the tests can count from zero.
    Boxes.Shown.clear();
    // A fixed day, since the goods export puts the date into the proposed name.
    W->Today = [] { return QDate(2026, 3, 15); };
    W->SaveFileNameHook = [this](const QString &title, const QString &dir, const QString &filter) {
      Dialogs << title + "|" + dir + "|" + filter;
      return Chosen;
    };
    // The separator is a setting of the whole process, so it is kept here and put back in
    // TearDown.
    SavedSep = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = u',';
    Out = Home.home() / "eksport";
    fs::create_directories(Out);
  }
  void TearDown() override
  {
    FormatSettings().DecimalSeparator = SavedSep;
    W.reset();
  }
  TDbConnection &C() { return AnyDacModule()->MainADConnection; }
  void Exec(const char *sql) { C().ExecSQL(QString::fromUtf8(sql)); }
  QString Q(const fs::path &p) { return QString::fromStdString(p.string()); }
  QStringList Rates()
  {
    QStringList r;
    TDbQuery q(&C());
    q.SetSQL("select cena, stawkavat from tow_cena order by cena_id");
    for (q.Open(); !q.Eof(); q.Next())
      r << QString::number(q.Field(0).toDouble()) + "@" + QString::number(q.Field(1).toDouble());
    return r;
  }
  // Three old rates that the correction moves (0.22, 0.07, 0.03) and three values it must leave
  // alone (0.08, 0.23, -1).
  void SeedPrices()
  {
    Exec("insert into towar (towar_id, symbol, nazwa) values (1, 'A', 'A')");
    for (const char *rate : {"0.22", "0.07", "0.03", "0.08", "0.23", "-1"})
      C().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
                  "(1, 10, 0, 'PLN', :r)",
                  {{"r", QString::fromLatin1(rate)}});
  }

  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TfrmMain> W;
  QStringList Dialogs;
  QString Chosen;
  QChar SavedSep;
  fs::path Out;
};

TEST_F(MainToolsTest, ContractorsExportMatchesTheHandWrittenFile)
{
  kwtest::SeedKontrahenci(C());
  // What the chosen name had before is replaced whole.
  kwtest::WriteFile(Out / "kontrahenci.csv", std::string(5000, 'x'));
  // A known foreign extension is replaced: the data goes to "kontrahenci.csv" and no ".txt" file
  // appears.
  Chosen = Q(Out / "kontrahenci.txt");
  EXPECT_EQ(W->OpenWindow("ExportKontrahenci", "Eksport"), mrOk);
  // The first dialog proposes the name in the user's documents folder,
  // not in the program's own.
  const QString docs = PathTool().Documents();
  ASSERT_FALSE(docs.isEmpty());
  EXPECT_EQ(Dialogs, QStringList({"Wybierz plik do którego zapisać dane|" +
                                  QDir(docs).filePath("Eksport_kontrahentów.csv") +
                                  "|"
                                  "Arkusz danych CSV (Excel) (*.csv);;Jednolity plik kontrolny "
                                  "(*.xml)"}));
  EXPECT_EQ(kwtest::ReadFile(Out / "kontrahenci.csv"),
            kwtest::ReadFile(kwtest::DataDir() / "maintools" / "kontrahenci.csv"));
  EXPECT_FALSE(fs::exists(Out / "kontrahenci.txt"));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Plik został pomyślnie zapisany.");
  EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtInformation);
  // The next export opens where the last one saved.
  Chosen.clear();
  // Cancelled, but the dialog was still recorded with the folder it proposed. The folder is shared
  // by both exports: the contractors' export set it and the goods export uses it.
  EXPECT_EQ(W->OpenWindow("ExportTowary", "Eksport"), mrCancel);
  ASSERT_EQ(Dialogs.size(), 2);
  EXPECT_TRUE(Dialogs[1].startsWith("Wybierz plik do którego zapisać dane|" + Q(Out) + "/Towary_"))
      << Dialogs[1].toStdString();
  // That folder gone, the documents folder again.
  fs::remove_all(Out);
  EXPECT_EQ(W->OpenWindow("ExportTowary", "Eksport"), mrCancel);
  ASSERT_EQ(Dialogs.size(), 3);
  EXPECT_TRUE(Dialogs[2].startsWith("Wybierz plik do którego zapisać dane|" +
                                    QDir(docs).filePath("Towary_")))
      << Dialogs[2].toStdString();
}

TEST_F(MainToolsTest, GoodsExportArrangesPricesByDescription)
{
  kwtest::SeedTowary(C());
  // Without an extension, ".csv" is added.
  Chosen = Q(Out / "towary");
  EXPECT_EQ(W->OpenWindow("ExportTowary", "Eksport"), mrOk);
  ASSERT_EQ(Dialogs.size(), 1);
  // The date is the fixed day, 15 March 2026, written as 20260315.
  EXPECT_TRUE(Dialogs[0].contains("/Towary_20260315.csv|"));
  EXPECT_EQ(kwtest::ReadFile(Out / "towary.csv"),
            kwtest::ReadFile(kwtest::DataDir() / "maintools" / "towary.csv"));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Plik został pomyślnie zapisany.");
}

// A name typed with the dots of a version keeps them: ".csv" goes behind.
TEST_F(MainToolsTest, ATypedNameKeepsItsDots)
{
  kwtest::SeedTowary(C());
  Chosen = Q(Out / "towary v1.2");
  EXPECT_EQ(W->OpenWindow("ExportTowary", "Eksport"), mrOk);
  EXPECT_EQ(kwtest::ReadFile(Out / "towary v1.2.csv"),
            kwtest::ReadFile(kwtest::DataDir() / "maintools" / "towary.csv"));
  // The name that would result if ".2" were taken for an extension and replaced, as ".txt" is in
  // the contractors' test.
  EXPECT_FALSE(fs::exists(Out / "towary v1.csv"));
}

TEST_F(MainToolsTest, ExportCancelledOrNotWritable)
{
  Chosen.clear();
  EXPECT_EQ(W->OpenWindow("ExportTowary", "Eksport"), mrCancel);
  // Cancelling is silent, while a failed write below gives mrAbort and an error box.
  EXPECT_TRUE(Boxes.Shown.empty());
  Chosen = Q(Home.home() / "brak" / "k.csv");
  EXPECT_EQ(W->OpenWindow("ExportKontrahenci", "Eksport"), mrAbort);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtError);
  EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith("Nie można zapisać pliku " + Chosen));
  // The missing folder is reported and not created.
  EXPECT_FALSE(fs::exists(Home.home() / "brak"));
}

TEST_F(MainToolsTest, VatCorrectionMovesTheOldRatesInOneTransaction)
{
  SeedPrices();
  Boxes.Push(mrNo);
  EXPECT_EQ(W->OpenWindow("KorektaVAT", "Korekta"), mrCancel);
  // Answering No leaves the rates untouched.
  EXPECT_EQ(Rates(), QStringList({"10@0.22", "10@0.07", "10@0.03", "10@0.08", "10@0.23", "10@-1"}));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            "Za chwilę nastąpi automatyczna korekta stawek VAT w cenach towarów w tabeli towarów. "
            "Nastąpi zamiana stawek vat 22% na 23%, 7% na 8% oraz 3% na 5%. Czy chcesz wykonać tę "
            "czynność?");

  // A row that cannot be written: nothing is changed, and the user is told.
  Exec("create trigger stop_vat before update on tow_cena when old.stawkavat < 0.05 "
       "begin select raise(abort, 'zablokowane'); end");
  Boxes.Shown.clear();
  Boxes.Push(mrYes);
  EXPECT_EQ(W->OpenWindow("KorektaVAT", "Korekta"), mrAbort);
  // The trigger stops the row at 0.03 but not those at 0.22 and 0.07. That these also keep their
  // old rates shows that the correction applies as a whole or not at all.
  EXPECT_EQ(Rates(), QStringList({"10@0.22", "10@0.07", "10@0.03", "10@0.08", "10@0.23", "10@-1"}));
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].DlgType, TMsgDlgType::mtError);
  EXPECT_TRUE(Boxes.Shown[1].Msg.contains("zablokowane")) << Boxes.Shown[1].Msg.toStdString();
  // The failed run has to end its transaction, or the next run would start inside it.
  EXPECT_FALSE(C().InTransaction());

  // With the trigger in place the last run would fail in the same way.
  Exec("drop trigger stop_vat");
  Boxes.Shown.clear();
  Boxes.Push(mrYes);
  EXPECT_EQ(W->OpenWindow("KorektaVAT", "Korekta"), mrOk);
  // 0.22 became 0.23, 0.07 became 0.08 and 0.03 became 0.05. The rows that held 0.08 and 0.23 from
  // the start are not moved or counted, hence 3 in the message.
  EXPECT_EQ(Rates(), QStringList({"10@0.23", "10@0.08", "10@0.05", "10@0.08", "10@0.23", "10@-1"}));
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].Msg, "Korekta stawek VAT zakończona. Liczba zmienionych cen: 3.");
}

} // namespace
