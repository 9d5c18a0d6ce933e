#include "core/appschema.h"
#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "core/settingsmanager.h"
#include "core/variablelist.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "platform/registry.h"
#include "printing/documentprintlayout.h"
#include "printing/vrreport.h"
#include "printing/vrview.h"
#include "shell/appstartup.h"
#include "shell/picturefiles.h"
#include "shell/ui/frmmain.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TMessage
{
  QString Text;
  QMessageBox::Icon Icon;
};

// The sizes of the pictures a new invoice's printout shows.
QList<QSize> PrintedPictureSizes()
{
  auto dok = CreateDokOfClass(*DokTypeClass(30));
  dok->Clear();
  QObject owner;
  auto *report = new TvrReport(&owner);
  BuildDocumentPrintLayout(report, static_cast<TDokSprzedazy *>(dok.get()), false);
  QList<QSize> shown;
  for (int i = 0; i < report->Bands().Count(); ++i)
    for (const auto &v : report->Bands().Items(i)->Views())
      if (auto *p = dynamic_cast<const TvrPictureView *>(v.get()); p && !p->Picture.isNull())
        shown << p->Picture.size();
  return shown;
}

class MainWindowStartTest : public kwtest::HomeTest
{
protected:
  QString DataFolder = QString::fromStdString((Home.data() / "Tervane" / "Kwotix 3").string());
  QString DbFile = DataFolder + "/data/kwotix3.sqlite";
  QString IniFile = DataFolder + "/ADConnDef.ini";
  // The boxes of the start-up (KSeF environment, new document) are answered.
  kwtest::ScriptedMessages Boxes;
  QList<TMessage> Messages;
  QStringList Created; // tables the database manager created

  // Makes the window as the program does, shows it and lets the start-up run.
  std::unique_ptr<TfrmMain> Start()
  {
    auto w = std::make_unique<TfrmMain>();
    w->MessageBoxHook = [this](const QString &text, QMessageBox::Icon icon) {
      Messages.append({text, icon});
    };
    TAppDataModule &app = w->Startup().AppData();
    w->Startup().Module().CreateTableCallback = [this, &app](TDbConnection &c, const QString &sql,
                                                             const QString &table) {
      app.CreateTableCallback(c, sql, table);
      Created << table;
    };
    bool finished = false;
    QObject::connect(w.get(), &TfrmMain::StartupFinished, [&finished] { finished = true; });
    w->show();
    QDeadlineTimer deadline(10000);
    while (!finished && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(finished);
    return w;
  }

  static QString ReadText(const QString &path)
  {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

TEST_F(MainWindowStartTest, FirstShowCreatesTheDefaultSqliteDatabaseAndTheNextStartReopensIt)
{
  {
    auto w = Start();
    TDbConnection &c = w->Startup().Module().MainADConnection;
    ASSERT_TRUE(c.Connected());
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(DbFile));
    EXPECT_EQ(c.ConnDef().Database(), DbFile);
    const QStringList tables = c.GetTableNames();
    for (const char *t : {"settings", "lang", "langstr", "user", "role", "user_role", "permission",
                          "role_permission"})
      EXPECT_TRUE(tables.contains(t)) << t;
    EXPECT_TRUE(Created.contains("user"));
    // The application's tables in their current layout, with the seed rows.
    EXPECT_EQ(DbSettingsManager()->DbMain()->GetInteger("AppDbVersion"), KAppDbVersion);
    for (const char *t : {"dokument", "dokblob", "towar", "kontrahent", "ksef_invoices"})
      EXPECT_TRUE(tables.contains(t)) << t;
    EXPECT_EQ(c.ExecSQLScalar("select count(*) from vat").toInt(), 16);
    EXPECT_EQ(c.ExecSQLScalar("select count(*) from waluta").toInt(), 11);
    EXPECT_EQ(c.ExecSQLScalar("select count(*) from jm").toInt(), 5);
    EXPECT_EQ(c.ExecSQLScalar("select count(*) from formaplatn").toInt(), 2);
    const QString ini = ReadText(IniFile);
    EXPECT_TRUE(ini.contains("[kwotix3.sqlite, Lokalna baza SQLite]")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Database=" + DbFile)) << ini.toStdString();
    EXPECT_EQ(SettingsManager()->RegMain().GetString("DbConnDef"),
              "kwotix3.sqlite, Lokalna baza SQLite");
    c.ExecSQL("create table marker (x integer)");

    w->close();
    EXPECT_FALSE(c.Connected());
  }
  EXPECT_EQ(SettingsManager(), nullptr);

  // Same database, nothing defined or created again.
  const QString iniBefore = ReadText(IniFile);
  Created.clear();
  auto w = Start();
  TDbConnection &c = w->Startup().Module().MainADConnection;
  ASSERT_TRUE(c.Connected());
  EXPECT_TRUE(Messages.isEmpty());
  EXPECT_TRUE(c.GetTableNames().contains("marker"));
  EXPECT_TRUE(Created.isEmpty()) << Created.join(",").toStdString();
  EXPECT_EQ(ReadText(IniFile), iniBefore);
}

// The start-up cleanup removes what the program made for a while (QR
// pictures, invoice files written for sending) once they are 31 days old;
// a picture a setting names is never among them, also one an older version
// kept in "img", which moves where no cleanup reaches.
TEST_F(MainWindowStartTest, AChosenLogoOutlivesTheCleanupAndOldQrPicturesGo)
{
  kwtest::TempDir elsewhere;
  QImage logo(100, 40, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  const QString source = QString::fromStdString((elsewhere.path() / "logo.png").string());
  ASSERT_TRUE(logo.save(source, "PNG"));
  const QString img = DataFolder + "/img/", exp = DataFolder + "/export/";
  QString chosen;
  {
    auto w = Start();
    ASSERT_TRUE(w->Startup().Module().MainADConnection.Connected());
    chosen = KeepPictureInDataFolder(source); // what "..." on the settings page does
    TDBSettings &db = *DbSettingsManager()->DbMain();
    db.SetString("SprzedLogoFileName", chosen);
    // An older version's choices, kept in "img".
    QDir().mkpath(img);
    QDir().mkpath(exp);
    QImage bg(21, 30, QImage::Format_RGB32);
    bg.fill(Qt::yellow);
    ASSERT_TRUE(bg.save(img + "tlo.jpg", "JPG"));
    ASSERT_TRUE(logo.save(img + "stare logo.png", "PNG"));
    db.SetString("SprzedBGFileName", img + "tlo.jpg");
    db.Save();
    ProgramSettings()->LogoFileName = img + "stare logo.png";
    ProgramSettings()->BGFileName = img + "tlo.jpg"; // named twice, moved once
    ProgramSettings()->SaveToRegistry();
    w->close();
  }
  // A picture of the user's own that no setting names is no QR picture.
  for (const char *f : {"qrcode-0a1b.png", "qrcode0001.png", "notatka.txt", "wzor.png"})
    kwtest::WriteFile((img + f).toStdString(), "x");
  for (const char *f : {"inv_0000.xml", "moje.xml"})
    kwtest::WriteFile((exp + f).toStdString(), "<x/>");
  QStringList all = {chosen, img + "tlo.jpg", img + "stare logo.png"};
  for (const QString &d : {img, exp})
    for (const QString &f : QDir(d).entryList(QDir::Files))
      all << d + f;
  for (const QString &f : all) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << f.toStdString();
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-31),
                                 QFileDevice::FileModificationTime));
  }

  auto w = Start();
  ASSERT_TRUE(w->Startup().Module().MainADConnection.Connected());
  const QString pictures = DataFolder + "/pictures/";
  EXPECT_EQ(chosen, pictures + "logo.png");
  EXPECT_TRUE(QFileInfo::exists(chosen));
  TDBSettings &db = *DbSettingsManager()->DbMain();
  EXPECT_EQ(db.GetString("SprzedLogoFileName"), chosen);
  EXPECT_EQ(db.GetString("SprzedBGFileName"), pictures + "tlo.jpg");
  EXPECT_EQ(ProgramSettings()->LogoFileName, pictures + "stare logo.png");
  EXPECT_EQ(ProgramSettings()->BGFileName, pictures + "tlo.jpg");
  EXPECT_EQ(QImage(pictures + "stare logo.png").size(), QSize(100, 40));
  EXPECT_EQ(QDir(img).entryList(QDir::Files), (QStringList{"notatka.txt", "wzor.png"}));
  EXPECT_EQ(QDir(exp).entryList(QDir::Files), QStringList{"moje.xml"});

  // The printout shows the logo and the background.
  const QList<QSize> shown = PrintedPictureSizes();
  EXPECT_EQ(shown, (QList<QSize>{QSize(21, 30), QSize(100, 40)}));
}

// KSeF switched off when the first start asks for its environment: the menu
// and the status bar say so at once, not when another window opens (the
// first start's new document comes next, here the box of a window the test
// has not built).
TEST_F(MainWindowStartTest, KsefSwitchedOffAtTheFirstStartLeavesTheMainWindowAtOnce)
{
  Boxes.Push(mrCancel);
  QStringList later; // the status bar's KSeF text while each later box shows
  Boxes.WhileShown = [&later](const TMessageDlgRequest &r) {
    if (r.Caption == QString::fromUtf8("Wybór środowiska KSeF"))
      return;
    for (QWidget *t : QApplication::topLevelWidgets())
      if (auto *m = qobject_cast<TfrmMain *>(t))
        later << m->StatusPanel("pnlKSeFActive")->text() + " / " +
                     (m->Menu("mnuKsef")->menuAction()->isVisible() ? "menu" : "no menu");
  };
  auto w = Start();
  Boxes.WhileShown = nullptr;
  ASSERT_FALSE(later.isEmpty()) << "no window was opened after the question";
  EXPECT_EQ(later, QStringList(later.size(), " / no menu"));
  ASSERT_TRUE(w->Startup().Module().MainADConnection.Connected());
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown[0].Caption, QString::fromUtf8("Wybór środowiska KSeF"))
      << "the first box answered Cancel";
  EXPECT_FALSE(DbSettingsManager()->DbMain()->GetBoolean("KsefEnable"));
  EXPECT_TRUE(w->StatusPanel("pnlKSeFActive")->text().isEmpty())
      << w->StatusPanel("pnlKSeFActive")->text().toStdString();
  EXPECT_FALSE(w->Menu("mnuKsef")->menuAction()->isVisible());
}

// Two settings naming one picture an older version kept in "img" (the
// background is a JPEG), while "pictures" holds another of that name: both follow the file to the
// name it took, and so does a setting of another database read later.
TEST_F(MainWindowStartTest, SettingsNamingOneOldPictureFollowItWhereverItWent)
{
  const QString img = DataFolder + "/img/", pictures = DataFolder + "/pictures/";
  QImage other(10, 10, QImage::Format_RGB32), old(60, 20, QImage::Format_RGB32);
  other.fill(Qt::red);
  old.fill(Qt::green);
  {
    auto w = Start();
    ASSERT_TRUE(w->Startup().Module().MainADConnection.Connected());
    QDir().mkpath(img);
    QDir().mkpath(pictures);
    ASSERT_TRUE(other.save(pictures + "logo.jpg", "JPG"));
    ASSERT_TRUE(old.save(img + "logo.jpg", "JPG"));
    TDBSettings &db = *DbSettingsManager()->DbMain();
    db.SetString("SprzedLogoFileName", img + "logo.jpg");
    db.SetString("SprzedBGFileName", img + "logo.jpg");
    db.Save();
    w->close();
  }
  auto w = Start();
  ASSERT_TRUE(w->Startup().Module().MainADConnection.Connected());
  TDBSettings &db = *DbSettingsManager()->DbMain();
  EXPECT_EQ(db.GetString("SprzedLogoFileName"), pictures + "logo(0).jpg");
  EXPECT_EQ(db.GetString("SprzedBGFileName"), pictures + "logo(0).jpg");
  EXPECT_EQ(QImage(pictures + "logo(0).jpg").size(), QSize(60, 20));
  EXPECT_EQ(QImage(pictures + "logo.jpg").size(), QSize(10, 10));
  EXPECT_FALSE(QFileInfo::exists(img + "logo.jpg"));

  // The printout shows the moved picture as logo and as background.
  const QList<QSize> shown = PrintedPictureSizes();
  EXPECT_EQ(shown, (QList<QSize>{QSize(60, 20), QSize(60, 20)}));

  // Another database's setting, read when it opens, twice.
  TMemorySettings second;
  second.SetString("SprzedLogoFileName", img + "logo.jpg");
  EXPECT_TRUE(MovePicturesNamedBy(second, {"SprzedLogoFileName"}));
  EXPECT_EQ(second.GetString("SprzedLogoFileName"), pictures + "logo(0).jpg");
  EXPECT_FALSE(MovePicturesNamedBy(second, {"SprzedLogoFileName"}));
  EXPECT_EQ(MovedPicture(img + "logo.jpg"), pictures + "logo(0).jpg");
}

TEST_F(MainWindowStartTest, DataFolderThatCannotBeMadeIsReportedAndTheWindowRunsWithoutDatabase)
{
  // A file where the data folder belongs: no folder can be made there,
  // whoever runs the test.
  kwtest::WriteFile(Home.data() / "Tervane" / "Kwotix 3", "not a folder");
  auto w = Start();
  EXPECT_FALSE(w->Startup().Module().MainADConnection.Connected());
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(Messages[0].Icon, QMessageBox::Critical);
  EXPECT_TRUE(Messages[0].Text.startsWith("Nie udało się otworzyć bazy danych."))
      << Messages[0].Text.toStdString();
  EXPECT_TRUE(w->isVisible());
  w->close();
  w.reset();
  EXPECT_EQ(ReadText(QString::fromStdString((Home.data() / "Tervane" / "Kwotix 3").string())),
            "not a folder");
}

TEST_F(MainWindowStartTest, SettingsFileWithAnUnreadableValueKeepsTheRestAndSaysWhereItWent)
{
  const std::filesystem::path file = Home.config() / "Tervane" / "registry.json";
  const std::string content =
      R"({"format":"kwotix3-registry","version":1,"keys":[{"path":"Software\\Tervane\\kwotix3\\Test",)"
      R"("values":[{"name":"Zostaje","type":"sz","data":"tak"},)"
      R"({"name":"Zepsuta","type":"dword","data":"nie liczba"}]}]})";
  kwtest::WriteFile(file, content);
  auto w = Start();
  const QString aside = QString::fromStdString(file.string()) + ".bad";
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(Messages[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(Messages[0].Text.contains(aside)) << Messages[0].Text.toStdString();
  EXPECT_EQ(kwtest::ReadFile(aside.toStdString()), content);
  auto kept = TRegistryStore::Default().ReadValue("Software\\Tervane\\kwotix3\\Test", "Zostaje");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->Text, "tak");
  EXPECT_FALSE(TRegistryStore::Default().ReadValue("Software\\Tervane\\kwotix3\\Test", "Zepsuta"));
  EXPECT_TRUE(w->Startup().Module().MainADConnection.Connected()) << "start-up went on";
}

} // namespace
