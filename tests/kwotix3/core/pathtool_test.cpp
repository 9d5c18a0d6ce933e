/*
 * Checks which folders TPathTool gives a program, how it picks file names not yet taken, how it
 * cleans a name, and how it deletes old files. Expected paths are built from the fixture's Home,
 * so the tests stay inside folders of their own. Steps within a test build on the files that
 * earlier steps left, so their order matters. The working folder and TMPDIR belong to the whole
 * process; tests that change them put them back.
 */
#include "core/exception.h"
#include "core/pathtool.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

class PathToolTest : public kwtest::HomeTest
{
protected:
  QString Q(const std::filesystem::path &p) { return QString::fromStdString(p.string()); }
};

// Makes an empty file, or empties an existing one, and sets its times ageSeconds into the past. A
// failed ASSERT returns from this function only, so the calling test goes on.
void Touch(const QString &path, int ageSeconds)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  struct timeval tv[2];
  gettimeofday(&tv[0], nullptr);
  tv[0].tv_sec -= ageSeconds;
  // utimes takes the access time first and the modification time second; both get the same age.
  tv[1] = tv[0];
  ASSERT_EQ(utimes(QFile::encodeName(path).constData(), tv), 0);
}

} // namespace

TEST_F(PathToolTest, FoldersFollowVendorAndApplication)
{
  TPathTool t;
  t.SetVendorName("Tervane");
  t.SetAppName("Kwotix 3");
  EXPECT_EQ(t.LocalAppData(), Q(Home.data()) + "/Tervane/Kwotix 3/");
  EXPECT_EQ(t.RoamingAppData(), Q(Home.config()) + "/Tervane/Kwotix 3/");
  // The user's id is part of the folder name, so accounts sharing one temporary directory get
  // separate folders. The vendor name plays no part here.
  EXPECT_EQ(t.Temp(), QDir::tempPath() + QString("/kwotix3-%1/Kwotix 3/").arg(getuid()));
  EXPECT_EQ(t.Profile(), Q(Home.home()) + "/");
  EXPECT_TRUE(t.ProgramData().endsWith("/Tervane/Kwotix 3/"));
  EXPECT_TRUE(t.Downloads().endsWith("/"));
  EXPECT_FALSE(QDir(t.LocalAppData()).exists()); // nothing is created
  // An empty application name is replaced by UnknownApplication, whereas an empty vendor name just
  // drops its folder level.
  t.SetAppName("");
  EXPECT_EQ(t.LocalAppData(), Q(Home.data()) + "/Tervane/UnknownApplication/");
  t.SetVendorName("");
  EXPECT_EQ(t.LocalAppData(), Q(Home.data()) + "/UnknownApplication/");

  EXPECT_EQ(TPathTool::PrepareLocalAppDataPath("Tervane", "govlink"),
            Q(Home.data()) + "/Tervane/govlink/");
  EXPECT_EQ(TPathTool::PrepareLocalAppDataPath("", "x"), Q(Home.data()) + "/x/");
  // The static form has no such replacement: without an application name it throws.
  EXPECT_THROW(TPathTool::PrepareLocalAppDataPath("Tervane", ""), Exception);
}

TEST_F(PathToolTest, DocumentsFolderOnlyWhenItExists)
{
  TPathTool t;
  t.SetAppName("Kwotix 3");
  EXPECT_EQ(t.Documents(), t.Profile()) << "a fresh account has no documents folder";
  ASSERT_TRUE(QDir(Q(Home.home())).mkdir("Documents"));
  EXPECT_EQ(t.Documents(), Q(Home.home()) + "/Documents/");
  // The folder the user's XDG settings name, in the user's language.
  ASSERT_TRUE(QDir(Q(Home.home())).mkdir("Dokumenty"));
  kwtest::WriteFile(Home.config() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n");
  // The settings file was written after t was made, so t is told to look again. Documents still
  // exists at this point, which shows that the XDG entry wins over it.
  t.RefreshPaths();
  EXPECT_EQ(t.Documents(), Q(Home.home()) + "/Dokumenty/");
}

TEST_F(PathToolTest, UniqueNames)
{
  TPathTool t;
  const QString dir = Q(Home.home()) + "/out";
  // Empty arguments fall back to the name "file" and the extension .tmp, with a four-digit counter
  // from 0000. The call makes the folder; the number moves on once a file with 0000 exists.
  EXPECT_EQ(t.MakeFileName(dir, "", "", true), dir + "/file0000.tmp");
  EXPECT_TRUE(QDir(dir).exists());
  Touch(dir + "/file0000.tmp", 0);
  EXPECT_EQ(t.MakeFileName(dir + "/", "", "", true), dir + "/file0001.tmp");
  EXPECT_EQ(t.MakeFileName(dir, "a", ".pdf", false), dir + "/a.pdf");
  EXPECT_TRUE(t.MakeTempFileName("k", ".x").startsWith(t.Temp() + "k"));

  const QString report = dir + "/report.pdf";
  EXPECT_EQ(t.MakeNextFileName(report), report);
  Touch(report, 0);
  // The counter goes before the last extension only and starts at 0, so archive.tar.gz below
  // becomes archive.tar(0).gz.
  EXPECT_EQ(t.MakeNextFileName(report), dir + "/report(0).pdf");
  Touch(dir + "/report(0).pdf", 0);
  EXPECT_EQ(t.MakeNextFileName(report), dir + "/report(1).pdf");
  Touch(dir + "/archive.tar.gz", 0);
  EXPECT_EQ(t.MakeNextFileName(dir + "/archive.tar.gz"), dir + "/archive.tar(0).gz");
  // A bare name that exists (here, in the working folder) gets its alternative in Temp.
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(dir);
  EXPECT_EQ(t.MakeNextFileName("report.pdf"), t.Temp() + "report(0).pdf");
  QDir::setCurrent(cwd);
}

// Temporary files go below a folder of the user alone: one that others can
// enter, or that is only a link, is refused and nothing is made inside it.
TEST_F(PathToolTest, TemporaryFolderIsTheUsersOwn)
{
  kwtest::TempDir tmp;
  const char *old = std::getenv("TMPDIR");
  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  const QString base = Q(tmp.path()) + QString("/kwotix3-%1").arg(getuid());
  {
    TPathTool t;
    t.SetAppName("Kwotix 3");
    EXPECT_EQ(t.MakeTempFileName("", ""), base + "/Kwotix 3/file0000.tmp");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(base).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The same object made this folder a moment ago, yet the next call must refuse it: the check
    // cannot be done once and remembered.
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0777), 0);
    EXPECT_THROW(t.MakeTempFileName("", ""), Exception);

    QDir(base).removeRecursively();
    const QString elsewhere = Q(tmp.path()) + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    // The link's target has mode 0700 and would pass the mode check, so only being a link can be
    // the reason for the refusal.
    ASSERT_TRUE(QFile::link(elsewhere, base));
    EXPECT_THROW(t.MakeTempFileName("", ""), Exception);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
  }
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST_F(PathToolTest, ConvertToFileName)
{
  // Slashes, backslashes and bars become dashes, the other replaced characters underscores. A run
  // of underscores shrinks to one, so the seven characters of the fourth case give a single "_".
  // Dots and blanks stay.
  const std::pair<const char *, const char *> cases[] = {
      {"A/B: C?", "A-B_ C_"},
      {"x**y", "x_y"},
      {"a\\b|c", "a-b-c"},
      {"__\"<>__", "_"},
      {"Faktura 1.2 [kopia]", "Faktura 1.2 _kopia_"},
      {"a+b,c;d=e", "a_b_c_d_e"},
  };
  for (auto [in, out] : cases)
    EXPECT_EQ(TPathTool::ConvertToFileName(in), out) << in;
}

TEST_F(PathToolTest, DeleteOldFiles)
{
  const QString dir = Q(Home.home()) + "/img";
  QDir().mkpath(dir + "/sub");
  // Ages are in seconds, 86400 to a day: 40 days is past the limit of 30 used below, 5 days is
  // not.
  Touch(dir + "/old.png", 40 * 86400);
  Touch(dir + "/.hidden", 40 * 86400);
  Touch(dir + "/new.png", 5 * 86400);
  Touch(dir + "/sub/old.png", 40 * 86400);
  const QString outside = Q(Home.home()) + "/keep.txt";
  Touch(outside, 0);
  ASSERT_TRUE(QFile::link(outside, dir + "/link"));
  struct timeval old[2];
  gettimeofday(&old[0], nullptr);
  old[0].tv_sec -= 40 * 86400;
  old[1] = old[0];
  // lutimes sets the times of the link itself; utimes would follow it and age keep.txt instead.
  ASSERT_EQ(lutimes(QFile::encodeName(dir + "/link").constData(), old), 0);

  // A negative limit is refused before anything is deleted, although old.png is 40 days old.
  EXPECT_THROW(TPathTool::DeleteOldFiles(dir, -1), Exception);
  EXPECT_TRUE(QFile::exists(dir + "/old.png"));
  try {
    TPathTool::DeleteOldFiles(dir + "/none", 1);
    FAIL();
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Folder nie istnieje: " + dir + "/none");
  }

  // The link is judged by its own time, not by its new target's, and only the
  // link goes.
  EXPECT_EQ(TPathTool::DeleteOldFiles(dir, 30), 3); // old.png, .hidden, link
  EXPECT_TRUE(QFile::exists(dir + "/new.png"));
  EXPECT_TRUE(QFile::exists(dir + "/sub/old.png"));
  EXPECT_TRUE(QFile::exists(outside));
  // The first pass left new.png as the only file directly in dir. The one in sub is not counted,
  // as subfolders are not entered.
  EXPECT_EQ(TPathTool::DeleteOldFiles(dir, 0), 1);
  EXPECT_FALSE(QFile::exists(dir + "/new.png"));
  EXPECT_TRUE(QFile::exists(outside));
}
