// "Import danych" on SQLite: detection, finding the files, the import and
// what a failure leaves behind.
#include "kwotix3/einvoice/frmimportfixture.h"
#include "platform/registry.h"
#include "shell/applog.h"
#include "support/screenshot.h"

namespace {

using namespace frmimporttest;

class FrmImportTest : public FrmImportFixture<apptest::AppDbTest>
{
protected:
  void OpenDb() override { Module->ADManagerOnStartup(); }
};

TEST_F(FrmImportTest, ImportsBothFilesSkippingNamesAlreadyThere)
{
  ExpectImportOfBothFiles();
  kwtest::SaveScreenshot(Dlg.get(), "frmimport-done");
}

TEST_F(FrmImportTest, NumbersNoColumnHoldsLeaveTheirRecordOut)
{
  ExpectNumbersNoColumnHoldsLeftOut();
  kwtest::SaveScreenshot(Dlg.get(), "frmimport-left-out");
}

TEST_F(FrmImportTest, CancelKeepsTheContractorsSoFar)
{
  ExpectCancelDuringContractors();
}

// A record whose name is blank is passed over: the program keeps no
// contractor or goods item without a name. Each record left out, and each
// whose name is already there, is named in the program log.
TEST_F(FrmImportTest, RecordsWithoutANameAreNotImported)
{
  PutKontr(
      KontrFile(4, {{"", "", "   ", "ul. Polna"}, {"", "", "Alfa", "a"}, {"", "", "ALFA ", "b"}}));
  PutTow(TowFile(3, {{" ", "", "szt", "", "", "", "", 10000, false, 0, false, 2300},
                     {"Kubek", "", "szt", "", "", "", "", 10000, false, 0, false, 2300}}));
  const int prices = Count("tow_cena");
  const qsizetype logged = AppLog().Count();
  RunImport();
  QStringList lines = AppLog().Lines().mid(logged);
  for (QString &l : lines)
    l = l.mid(l.indexOf("[Import danych]"));
  EXPECT_EQ(lines,
            QStringList({"[Import danych]: Pominięto kontrahenta bez nazwy (ul. Polna).",
                         "[Import danych]: Pominięto kontrahenta \"ALFA\": ta nazwa już jest "
                         "w bazie.",
                         "[Import danych]: Pominięto towar bez nazwy."}));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(Rows("select nazwa from kontrahent order by kontr_id"), QStringList{"Alfa"});
  EXPECT_EQ(Rows("select nazwa from towar order by towar_id"), QStringList{"Kubek"});
  EXPECT_EQ(Count("tow_cena") - prices, 1);
}

// Texts longer than their columns are cut at whole characters and each cut
// is named with its record; control characters go as the document body's
// setters drop them. A name cut to its column is found by the next import.
TEST_F(FrmImportTest, TextsLongerThanTheirColumnsAreCutAndNamed)
{
  const std::string longName = std::string(195, 'N') + " Koniec Nazwy";
  PutKontr(KontrFile(4, {{"", "", longName, std::string(210, 'a'), "",
                          "526\x01"
                          "0250274",
                          "", "", "", "", 0, "Jan"},
                         {"", "",
                          "\x02"
                          "Beta\x1f ",
                          "ul. Krotka 1"}}));
  PutTow(TowFile(
      3, {{"Kubek", "12.34.56.78.90.12", "szt", "", "", "", "", 10000, false, 0, false, 2300}}));
  QStringList lines;
  for (int run = 0; run < 2; ++run) {
    const qsizetype logged = AppLog().Count();
    RunImport();
    lines = AppLog().Lines().mid(logged);
    for (QString &l : lines)
      l = l.mid(l.indexOf("[Import danych]"));
    if (run == 0) {
      const QString who =
          "[Import danych]: Kontrahent \"" + QString::fromStdString(longName) + "\": pole ";
      EXPECT_EQ(lines,
                QStringList({who +
                                 "\"Nazwa\" ma 208 znaków, a mieści się w nim 200; "
                                 "zapisano \"" +
                                 QString(195, 'N') + " Koni\".",
                             who +
                                 "\"Adres\" ma 212 znaków, a mieści się w nim 200; "
                                 "zapisano \"" +
                                 QString(200, 'a') + "\".",
                             "[Import danych]: Towar \"Kubek\": pole \"PKWiU\" ma 17 "
                             "znaków, a mieści się w nim 15; zapisano \"12.34.56.78.90.\"."}));
    }
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  // The second import finds every name as it was stored.
  EXPECT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
  EXPECT_EQ(Rows("select nazwa, nip from kontrahent order by nazwa"),
            QStringList({"Beta|", QString(195, 'N') + " Koni|5260250274"}));
  EXPECT_EQ(Rows("select symbol, pkwiu from towar"), QStringList({"KUBEK|12.34.56.78.90."}));
}

// A name from the file names its cut as it stands, markers and all.
TEST_F(FrmImportTest, ACutNamesItsRecordAsTheFileHasIt)
{
  PutKontr(KontrFile(4, {{"", "", "Alfa"}}));
  PutTow(TowFile(3, {{"%2 Talerz %4", "12.34.56.78.90.12", "szt"},
                     {"%9 Lyzka", "12.34.56.78.90.12", "szt"},
                     {"Kubek %1", "12.34.56.78.90.12", "szt"},
                     {"Miska 100%", "12.34.56.78.90.12", "szt"}}));
  const qsizetype logged = AppLog().Count();
  RunImport();
  QStringList lines = AppLog().Lines().mid(logged);
  for (QString &l : lines)
    l = l.mid(l.indexOf("[Import danych]"));
  const auto cut = [](const char *name) {
    return QStringLiteral("[Import danych]: Towar \"") + QString::fromUtf8(name) +
           QStringLiteral("\": pole \"PKWiU\" ma 17 znaków, a mieści się w nim 15; zapisano "
                          "\"12.34.56.78.90.\".");
  };
  EXPECT_EQ(lines, QStringList(
                       {cut("%2 Talerz %4"), cut("%9 Lyzka"), cut("Kubek %1"), cut("Miska 100%")}));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(FrmImportTest, PolishNamesArriveAsWrittenInTheWindowsCodePage)
{
  ExpectPolishNamesAsWritten();
}

TEST_F(FrmImportTest, FilesTheOldProgramRewroteShorterAreImportedWhole)
{
  ExpectFilesTheOldProgramLeft();
}

TEST_F(FrmImportTest, DetectsTheFirstGenerationByItsSettingsKey)
{
  Dlg->show();
  EXPECT_EQ(Dlg->lblAction->text(), "");
  Dlg->hide();
  {
    TRegistry r;
    r.OpenKey("SOFTWARE\\Tervane\\Kwotix", true);
  }
  Dlg->edtFolder->setText("/stary/folder");
  Dlg->show();
  EXPECT_EQ(Dlg->lblAction->text(), "Wykryto obecność pierwszej wersji programu Kwotix");
  EXPECT_EQ(Dlg->edtFolder->text(), ""); // cleared; the user names the folder
  EXPECT_EQ(Dlg->KwotixPath, "");
  EXPECT_TRUE(Dlg->edtFolder->hasFocus() || !QApplication::focusWidget());
  kwtest::SaveScreenshot(Dlg.get(), "frmimport-detected");
}

// Files not in the folder: the question, the file dialog, and the folder
// of a chosen file taken for the second one.
TEST_F(FrmImportTest, FilesNotFoundAreAskedFor)
{
  const fs::path other = Home.home() / "gdzie indziej";
  fs::create_directories(other);
  kwtest::WriteFile(other / "kontrahenci.db", KontrFile(4, {{"", "", "Znaleziony", "a"}}));
  kwtest::WriteFile(other / "towary.db", TowFile(1, {{"Towar"}}));
  Chosen << Q(other / "kontrahenci.db");
  kwtest::ScriptedMessages boxes;
  boxes.Push(mrYes);
  Dlg->show(); // the folder field stays empty
  Dlg->btnKwotixImport->click();
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(
      boxes.Shown[0].Msg,
      "Nie znaleziono pliku:\r\nkontrahenci.db\r\nCzy chcesz samodzielnie odnaleźć ten plik?");
  EXPECT_EQ(boxes.Shown[0].Caption, "Import danych");
  EXPECT_EQ(boxes.Shown[0].DlgType, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(Asked, QStringList({"|kontrahenci.db"}));
  EXPECT_EQ(Dlg->KwotixPath, Q(other) + "/");
  EXPECT_EQ(Dlg->edtFolder->text(), Q(other) + "/");
  EXPECT_EQ(Rows("select nazwa from kontrahent"), QStringList({"Znaleziony"}));
  EXPECT_EQ(Rows("select nazwa from towar"), QStringList({"Towar"}));

  // No, and a cancelled file dialog: both files skipped, nothing changes.
  Dlg->edtFolder->setText(Q(Home.home() / "brak"));
  boxes.Shown.clear();
  boxes.Push(mrNo);
  boxes.Push(mrYes);
  Asked.clear();
  Dlg->btnKwotixImport->click();
  EXPECT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(Asked.size(), 1);
  EXPECT_EQ(Count("kontrahent"), 1);
  EXPECT_EQ(Count("towar"), 1);
  EXPECT_EQ(Dlg->lblAction->text(), "Zakończono importowanie");
}

// A file that does not read imports nothing, the other still comes, and the
// end of the import says which file was not imported and why. Damage the
// old program never leaves stays refused: a record the count promises
// missing, a text longer than the file.
TEST_F(FrmImportTest, DamagedFileImportsNothingTheOtherStillComesAndTheEndSaysWhy)
{
  const std::string twoGoods = TowFile(2, {{"Kubek"}, {"Talerz"}});
  // One record of 49 bytes after the 6 of the header.
  std::string recordMissing = KontrFile(4, {{"", "", "Alfa", "a"}});
  recordMissing[2] = 2; // the count
  std::string textTooLong = KontrFile(4, {{"", "", "Alfa", "a"}});
  textTooLong[6] = char(100); // the first text's length; 45 bytes follow it
  const struct
  {
    const char *what;
    std::string kontr, tow;
    const char *file, *why;
  } cases[] = {
      {"a version above 4", KontrFile(7, {}), twoGoods, "kontrahenci.db",
       "Niepoprawna wersja pliku kontrahentów"},
      {"a record the count promises missing", recordMissing, twoGoods, "kontrahenci.db",
       "Nieprawidłowa liczba rekordów w pliku: nagłówek podaje 2, plik zawiera 1."},
      {"a text longer than the file", textTooLong, twoGoods, "kontrahenci.db",
       "Nieprawidłowa długość tekstu (100 B, w pliku pozostało 45 B)."},
  };
  for (const auto &c : cases) {
    C().ExecSQL("delete from towar");
    PutKontr(c.kontr);
    PutTow(c.tow);
    kwtest::ScriptedMessages boxes;
    RunImport();
    ASSERT_EQ(boxes.Shown.size(), 1u) << c.what;
    EXPECT_TRUE(boxes.Shown[0].Msg.startsWith("Wystąpił błąd podczas ładowania pliku: \r\n" +
                                              Q(Folder / c.file)))
        << c.what;
    EXPECT_EQ(Count("kontrahent"), 0) << c.what;
    EXPECT_EQ(Rows("select nazwa from towar order by nazwa"), QStringList({"Kubek", "Talerz"}))
        << c.what;
    EXPECT_FALSE(C().InTransaction());
    EXPECT_EQ(Dlg->lblAction->text(),
              QString("Zakończono importowanie z błędami.\nNie zaimportowano pliku ") + c.file +
                  ": " + QString::fromUtf8(c.why))
        << c.what;
  }
  kwtest::SaveScreenshot(Dlg.get(), "frmimport-failed");
}

// A database error rolls back that file's rows and ends the import.
TEST_F(FrmImportTest, DatabaseErrorRollsBackTheFileAndSkipsTheGoods)
{
  C().ExecSQL("create trigger odmowa before insert on kontrahent when new.nazwa = 'Zly' "
              "begin select raise(abort, 'odmowa zapisu'); end");
  PutKontr(KontrFile(4, {{"", "", "Dobry", "a"}, {"", "", "Zly", "a"}}));
  PutTow(TowFile(2, {{"Kubek"}}));
  RunImport();
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains("odmowa zapisu")) << Errors[0].toStdString();
  EXPECT_EQ(Count("kontrahent"), 0);
  EXPECT_EQ(Count("towar"), 0);
  EXPECT_FALSE(C().InTransaction());
  const QStringList said = Dlg->lblAction->text().split('\n');
  ASSERT_EQ(said.size(), 3) << Dlg->lblAction->text().toStdString();
  EXPECT_EQ(said[0], "Zakończono importowanie z błędami.");
  EXPECT_TRUE(said[1].startsWith("Nie zaimportowano pliku kontrahenci.db: "))
      << said[1].toStdString();
  EXPECT_TRUE(said[1].contains("odmowa zapisu")) << said[1].toStdString();
  EXPECT_EQ(said[2],
            "Nie zaimportowano pliku towary.db: import przerwano po błędzie pliku kontrahenci.db.");
  EXPECT_TRUE(Dlg->btnKwotixImport->isEnabled());
  EXPECT_TRUE(Dlg->isVisible());
  // The files themselves are only read.
  EXPECT_EQ(kwtest::ReadFile(Folder / "towary.db"), TowFile(2, {{"Kubek"}}));
}

} // namespace
