/*
 * Checks the .bnk file that the sales document window writes to the temporary folder, and what the
 * user is told when it cannot be written. The fixture opens the program's database and one
 * document with fixed parties and one line, and swaps the shell opener for a hook that records
 * each URL. The first test runs the window's action and compares the file with a stored golden
 * one. The second calls TBlankietFile::Save directly to read the exception texts, and the third
 * goes back through the action, where such a failure arrives as a message box.
 */
#include "core/exception.h"
#include "core/pathtool.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"
#include "docwindows/blankietfile.h"
#include "docwindows/ui/vrreportdokform.h"
#include "shell/appstartup.h"
#include "shell/ui/shellopen.h"
#include "support/nonregularfiles.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

class BlankietTest : public kwtest::HomeTest
{
protected:
  BlankietTest()
  {
    S = std::make_unique<TAppStartup>();
    EXPECT_TRUE(S->OpenDatabase());
    SetLangTexts(0);
    ShellOpenHook() = [this](const QUrl &u) {
      Opened << u;
      return false; // no program for ".bnk": nothing is said
    };
    W.reset(TVrReportDokForm::CreateNew(501, -1));
    TDokSprzedazy &d = *W->Sales();
    d.SetIDHard(7);
    d.SetNumer("FV 1/2024");
    // The line break, the run of spaces and the tab in the parties' names put awkward white space
    // into the fields, so the golden bytes also fix how it is written.
    d.Nabywca().SetName("Firma\r\n  Handlowa");
    d.Nabywca().SetAddress("ul. Krótka 5\r\n00-950 Warszawa");
    d.Sprzedawca().SetName("Sprzedawca\tTestowy");
    d.Sprzedawca().SetAddress("ul. Długa 1\r\n31-000 Kraków");
    d.SetKontoBankowe(QString());
    // Exempt, so the amount due is the net price.
    d.Towary().NewTowar("U1", "Usługa", "", "", "szt.", "", "", -1, 1,
                        Currency::FromParts(123, 4500), false, true, 0, Currency::FromInt(-1), {},
                        -1, {}, "", "", QDate(), {}, false);
  }
  ~BlankietTest() override
  {
    // The hook is global and captures this, so it must go before the fixture does, or a later
    // opening would call into a destroyed object.
    ShellOpenHook() = nullptr;
    if (W && W->Dok())
      W->Dok()->SetModified(false);
  }
  static QByteArray Read(const QString &file)
  {
    // A file that cannot be opened reads as empty, just like an empty one. The golden test
    // therefore asserts that its golden bytes are not empty, as two failed reads would compare
    // equal.
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Members are destroyed in reverse order: the window goes first, then the scripted messages, and
  // last the startup object that opened the database.
  std::unique_ptr<TAppStartup> S;
  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TVrReportDokForm> W;
  QList<QUrl> Opened;
};

TEST_F(BlankietTest, ActionWritesTheFileByteForByteAndOpensItsUrl)
{
  // One unit at 123.45, exempt from VAT. A wrong amount stops the test here, before it can show up
  // as a puzzling difference in the bytes.
  ASSERT_EQ(W->Sales()->DoZaplaty(), Currency::FromParts(123, 4500));
  W->actBlankiet->trigger();
  EXPECT_TRUE(Boxes.Shown.empty());
  ASSERT_EQ(Opened.size(), 1);
  ASSERT_TRUE(Opened[0].isLocalFile());
  const QString file = Opened[0].toLocalFile();
  // absolutePath() gives no trailing slash, while Temp() ends with one.
  EXPECT_EQ(QFileInfo(file).absolutePath() + u'/', PathTool().Temp());
  // The space of "FV 1/2024" becomes an underscore and the slash a hyphen, then come four counter
  // digits, as in FV_1-20240000.bnk.
  EXPECT_TRUE(
      QRegularExpression("^FV_1-2024\\d{4}\\.bnk$").match(QFileInfo(file).fileName()).hasMatch())
      << file.toStdString();
  const QByteArray golden =
      Read(QString::fromStdString((kwtest::DataDir() / "docwindows/blankiet.bnk").string()));
  ASSERT_FALSE(golden.isEmpty());
  // Compared as hex, so that a difference in line ends or encoding can be read in the failure
  // output.
  EXPECT_EQ(Read(file).toHex().toStdString(), golden.toHex().toStdString());

  // The next one takes the next free counter; the first stays.
  W->actBlankiet->trigger();
  ASSERT_EQ(Opened.size(), 2);
  EXPECT_NE(Opened[1], Opened[0]);
  EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(BlankietTest, FailuresNameTheFile)
{
  kwtest::TempDir dir;
  kwtest::NonRegularFiles special(dir.path(), "x", ".bnk");
  const std::string fifo = special.List[0].Path.string(), dev = special.List[3].Path.string();
  const struct
  {
    std::string File, Message;
  } cases[] = {
      {"/nonexistent-folder/x.bnk", "Nie można zapisać pliku /nonexistent-folder/x.bnk: Folder "
                                    "nie istnieje. Plik nie został utworzony."},
      // Never written into, nor replaced; the FIFO first, so a writer that
      // took one never reaches the device.
      {fifo, "Nie można zapisać pliku " + fifo +
                 ": pod tą nazwą jest potok (FIFO), a nie zwykły plik. Pozostaje bez zmian."},
      {dev, "Nie można zapisać pliku " + dev +
                ": pod tą nazwą jest urządzenie, a nie zwykły plik. Pozostaje bez zmian."},
  };
  for (const auto &c : cases) {
    try {
      TBlankietFile::Save(*W->Sales(), QString::fromStdString(c.File));
      ADD_FAILURE() << c.File;
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), QString::fromStdString(c.Message));
    }
    if (c.File == fifo) {
      // A fatal assertion: if the FIFO has been replaced, the test ends before the device's turn.
      ASSERT_TRUE(std::filesystem::is_fifo(fifo));
    }
  }
  EXPECT_TRUE(std::filesystem::is_character_file(dev));
}

TEST_F(BlankietTest, AFileThatCannotBeMadeIsShownAndNothingOpened)
{
  // A number too long for a file name.
  const QString numer(300, u'A');
  // With the counter and the extension the name has 308 characters, above the 255 bytes that
  // common file systems allow. The message must still quote it whole.
  W->Sales()->SetNumer(numer);
  W->actBlankiet->trigger();
  EXPECT_TRUE(Opened.isEmpty());
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Nie można zapisać pliku " + PathTool().Temp() + numer +
                                    "0000.bnk: Nazwa pliku jest za długa. Plik nie został "
                                    "utworzony.");
}

} // namespace
