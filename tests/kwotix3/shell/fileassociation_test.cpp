// The document file type: its verbs and text form, and its registration in
// the user's XDG folders as the desktop's own tools read it.
#include "shell/fileassociation.h"
#include "shell/ui/fileassociationview.h"
#include "support/testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

// Flattens the verbs to "command=option" texts, so that one comparison covers their order,
// spelling and options.
QStringList Verbs(const TFileAssociation &a)
{
  QStringList out;
  for (int i = 0; i < a.Count(); ++i)
    out << a.Commands(i).Command + "=" + a.Commands(i).Option;
  return out;
}

TEST(FileAssociation, VerbsStaySortedAndASecondOfTheSameNameReplacesTheFirstInPlace)
{
  TFileAssociation a;
  // The result is the verb's position at the moment it is added: Open is put before Print and edit
  // before Open, so each gets 0 in turn. Sorting ignores case; by character code "edit" would come
  // after "Print".
  EXPECT_EQ(a.AddFilePrint(), 0);
  EXPECT_EQ(a.AddFileOpen(), 0);
  EXPECT_EQ(a.AddCommand("edit", "x"), 0);
  EXPECT_EQ(a.AddFilePrintTo("lp"), 3);
  EXPECT_EQ(a.AddCommand("", "ignored"), -1);
  EXPECT_EQ(Verbs(a), QStringList({"edit=x", "Open=", "Print=", "PrintTo=lp"}));
  // The match ignores case, yet the entry takes over the new spelling as well as the new option,
  // and stays at position 1.
  EXPECT_EQ(a.AddCommand("open", "o"), 1);
  EXPECT_EQ(Verbs(a), QStringList({"edit=x", "open=o", "Print=", "PrintTo=lp"}));
  EXPECT_EQ(a.Index("PRINT"), 2);
  EXPECT_EQ(a.Index("New"), -1);
  // Four verbs take the positions 0 to 3, so 4 is the first one past the end.
  EXPECT_FALSE(a.Delete(4));
  EXPECT_FALSE(a.Delete(-1));
  EXPECT_TRUE(a.DeleteCommand("EDIT"));
  EXPECT_FALSE(a.DeleteCommand("edit"));
  EXPECT_EQ(Verbs(a), QStringList({"open=o", "Print=", "PrintTo=lp"}));
}

TEST(FileAssociation, TheTextFormReadsBackAndItsFirstKeyWins)
{
  TFileAssociation a;
  a.Name = "kwotix3.dokument";
  a.Description = "Dokument programu \"Kwotix 3\"";
  a.Exts = {"kw3", "kw 2"};
  a.OwnAssociation = false;
  a.IconIndex = 1;
  a.AddFileOpen();
  // The comma in the option has to survive two levels of quoting, because the verbs form a comma
  // text that is itself one item of the outer one.
  a.AddCommand("Print", "na, drukarce");
  const QString text = a.CSVConfig();
  EXPECT_TRUE(text.startsWith("Name=kwotix3.dokument,\"Desc=Dokument programu \"\"Kwotix 3\"\"\","))
      << text.toStdString();
  const TFileAssociation b = TFileAssociation::CreateFrom(text);
  EXPECT_EQ(b.Name, a.Name);
  EXPECT_EQ(b.Description, a.Description);
  EXPECT_EQ(b.Exts, a.Exts);
  EXPECT_FALSE(b.OwnAssociation);
  EXPECT_EQ(b.IconIndex, 1);
  EXPECT_EQ(Verbs(b), QStringList({"Open=", "Print=na, drukarce"}));
  // Writing the copy out again must give the same text, which would also show a field that is
  // written but not read back.
  EXPECT_EQ(b.CSVConfig(), text);

  // Key names are matched without regard to case, so "name" is a repeat of "NAME" and is ignored.
  // The empty "cmds=" does not block the later one, and the verb New is still read.
  const TFileAssociation c = TFileAssociation::CreateFrom(
      "NAME=first,name=second,Owns=TRUE,Icon=x,other=1,cmds=,\"cmds=\"\"New\"\"\"");
  EXPECT_EQ(c.Name, "first");
  EXPECT_TRUE(c.OwnAssociation);
  EXPECT_EQ(c.IconIndex, 0) << "a value that is no number is ignored";
  EXPECT_EQ(Verbs(c), QStringList({"New="}));
}

TEST(FileAssociation, VerbsAreEditedInATableAndListedInATree)
{
  TFileAssociation a;
  QTableWidget grid;
  FillCmdGrid(a, &grid);
  EXPECT_EQ(grid.rowCount(), 1) << "one empty row without verbs";
  EXPECT_EQ(grid.item(0, 0), nullptr);

  a.AddFileOpen();
  a.AddCommand("Print", "lp0");
  FillCmdGrid(a, &grid);
  ASSERT_EQ(grid.rowCount(), 2);
  EXPECT_EQ(grid.item(1, 0)->text(), "Print");
  EXPECT_EQ(grid.item(1, 1)->text(), "lp0");
  // The user clears a verb and adds one; empty rows are dropped.
  grid.setRowCount(4);
  // The grid takes ownership of the new items and deletes the one that is replaced.
  grid.setItem(0, 0, new QTableWidgetItem(""));
  grid.setItem(3, 0, new QTableWidgetItem("Edit"));
  grid.setItem(3, 1, new QTableWidgetItem("-e"));
  // Row 0 now has an item without text and row 2 has no item at all; both count as empty. The
  // verbs are replaced by those in the grid and sorted again, so Edit comes before Print although
  // it stood in the last row.
  GetFromCmdGrid(a, &grid);
  EXPECT_EQ(Verbs(a), QStringList({"Edit=-e", "Print=lp0"}));

  a.Name = "kwotix3.dokument";
  a.Description = "Dokument";
  a.Exts = {"kw3", "kw 2"};
  QTreeWidget list;
  DisplayOnListView(a, &list);
  ASSERT_EQ(list.topLevelItemCount(), 1);
  const QTreeWidgetItem *item = list.topLevelItem(0);
  QStringList cols;
  for (int i = 0; i < item->columnCount(); ++i)
    cols << item->text(i);
  EXPECT_EQ(cols, QStringList(
                      {"kwotix3.dokument", "Dokument", "Yes", "kw3,\"kw 2\"", "0", "Edit, Print"}));
  // The row stores the plain address of the association, so the object must stay alive and in
  // place for as long as the list uses it.
  EXPECT_EQ(item->data(0, Qt::UserRole).value<void *>(), &a);
}

// A private data folder for the user and one standing for the system's.
class FileAssociationXdg : public kwtest::HomeTest
{
protected:
  // The previous value is saved only if there was one, so the destructor can tell a variable to
  // restore from one to unset. The real /usr/share stays in the search path behind the test's
  // folder, so the tools still find the shared data they need.
  FileAssociationXdg()
  {
    if (const char *d = std::getenv("XDG_DATA_DIRS"))
      FOldDirs = d;
    Dirs = System.string() + ":/usr/share";
    setenv("XDG_DATA_DIRS", Dirs.c_str(), 1);
    std::filesystem::create_directories(System / "mime" / "packages");
  }
  ~FileAssociationXdg() override
  {
    if (FOldDirs)
      setenv("XDG_DATA_DIRS", FOldDirs->c_str(), 1);
    else
      unsetenv("XDG_DATA_DIRS");
  }

  static TFileAssociation DocType(const QString &program)
  {
    TFileAssociation a;
    a.Name = "kwotix3.dokument";
    a.Description = "Dokument programu Kwotix 3";
    a.Exts = {"kw3"};
    a.IconIndex = 1;
    a.AddFileOpen();
    a.AddFilePrint();
    a.ProgramPath = program;
    a.ApplicationName = "Kwotix 3";
    return a;
  }
  // GIO_USE_VFS=local makes gio use its local file access instead of a session's file service, so
  // results do not depend on a running desktop.
  kwtest::ProcessResult Run(const std::vector<std::string> &argv) const
  {
    return kwtest::RunProcess(argv, 30, {"GIO_USE_VFS=local", "XDG_DATA_DIRS=" + Dirs});
  }
  // The type the desktop's file information gives a non-empty file.
  std::string TypeOf(const std::string &name) const
  {
    const std::filesystem::path f = Files.path() / name;
    kwtest::WriteFile(f, "PK\x03\x04 document");
    const auto r = Run({"gio", "info", "-a", "standard::content-type", f.string()});
    const auto at = r.Output.find("standard::content-type: ");
    if (r.ExitCode != 0 || at == std::string::npos)
      return "error: " + r.Output;
    // The 24 skipped characters are the length of "standard::content-type: ", so the type starts
    // right after the label and runs to the end of its line.
    std::string t = r.Output.substr(at + 24);
    return t.substr(0, t.find('\n'));
  }
  std::filesystem::path DesktopFile() const
  {
    return Home.data() / "applications" / "kwotix3.dokument.desktop";
  }
  std::filesystem::path PackageFile() const
  {
    return Home.data() / "mime" / "packages" / "kwotix3.dokument.xml";
  }

  kwtest::TempDir SystemDir, Files;
  // Depends on SystemDir being declared before it. The constructor body then uses this path to
  // build Dirs.
  std::filesystem::path System = SystemDir.path() / "share";
  std::string Dirs;
  std::optional<std::string> FOldDirs;
};

TEST_F(FileAssociationXdg, TheRegisteredTypeResolvesItsEntryValidatesAndStartsTheProgram)
{
  // A program in a folder whose name needs quoting in an Exec line.
  const std::filesystem::path bin = Files.path() / "bin dir $x";
  const std::filesystem::path args = Files.path() / "args.txt";
  kwtest::WriteFile(bin / "kwotix3", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args.string() +
                                         ".tmp' && mv '" + args.string() + ".tmp' '" +
                                         args.string() + "'\n");
  std::filesystem::permissions(bin / "kwotix3", std::filesystem::perms::owner_all);
  TFileAssociation a = DocType(QString::fromStdString((bin / "kwotix3").string()));
  // This extra verb is registered now and left out of the second registration, to show that it
  // disappears from the entry.
  a.AddCommand("Edit", QString());
  QStringList log;
  a.OnLog = [&log](const QString &l) { log << l; };
  a.RegisterAssociation("ShellDdeServerConv", true);
  EXPECT_TRUE(log.isEmpty()) << log.join("\n").toStdString();

  const auto v = Run({"desktop-file-validate", DesktopFile().string()});
  EXPECT_EQ(v.ExitCode, 0) << v.Output;
  EXPECT_EQ(v.Output, "");
  EXPECT_EQ(TypeOf("faktura 1.kw3"), "application/x-kwotix3.dokument");
  EXPECT_EQ(TypeOf("UPPER.KW3"), "application/x-kwotix3.dokument");
  const auto m = Run({"gio", "mime", "application/x-kwotix3.dokument"});
  EXPECT_NE(m.Output.find("kwotix3.dokument.desktop"), std::string::npos) << m.Output;
  const std::string entry = kwtest::ReadFile(DesktopFile());
  // The actions are listed in the sorted order of the verbs. The literal stands for two
  // backslashes before the dollar sign: one escapes it inside the quoted Exec argument, the other
  // escapes that backslash in the desktop entry's string value.
  for (const char *line :
       {"Actions=Edit;Open;Print;\n", "[Desktop Action Print]\nName=Drukuj\n",
        "MimeType=application/x-kwotix3.dokument;\n", "bin dir \\\\$x/kwotix3\" -Print:%f\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line << "\n" << entry;

  // The desktop starts the program with the Open switch and the full name.
  const std::filesystem::path doc = Files.path() / "dok 1.kw3";
  kwtest::WriteFile(doc, "PK\x03\x04");
  const auto l = Run({"gio", "launch", DesktopFile().string(), doc.string()});
  EXPECT_EQ(l.ExitCode, 0) << l.Output;
  // The launch can return before the program has written its arguments, so the test waits for the
  // file for up to ten seconds.
  QDeadlineTimer d(10000);
  while (!std::filesystem::exists(args) && !d.hasExpired())
    QThread::msleep(20);
  // The file name contains a blank. Had it been split into two arguments, the script would have
  // written two lines.
  EXPECT_EQ(kwtest::ReadFile(args), "-Open:" + doc.string() + "\n");

  // The next start writes nothing when nothing changed; verbs that are no
  // longer registered disappear.
  const auto stamp = std::filesystem::last_write_time(PackageFile());
  // This copy has no Edit verb. The desktop entry therefore has to change, while the MIME package
  // does not depend on the verbs and must keep its time stamp.
  TFileAssociation b = DocType(a.ProgramPath);
  b.RegisterAssociation("ShellDdeServerConv", true);
  EXPECT_EQ(std::filesystem::last_write_time(PackageFile()), stamp);
  EXPECT_EQ(kwtest::ReadFile(DesktopFile()).find("Edit"), std::string::npos);

  EXPECT_TRUE(b.UnRegisterAssociation());
  EXPECT_FALSE(std::filesystem::exists(DesktopFile()));
  EXPECT_FALSE(std::filesystem::exists(PackageFile()));
  // Checks the effect and not just the files: the extension must no longer resolve to this type
  // once the registration is removed.
  EXPECT_NE(TypeOf("after.kw3"), "application/x-kwotix3.dokument");
}

TEST_F(FileAssociationXdg, AnExtensionOfAnotherTypeIsTakenOnlyWhenAllowedAndGivenBackAtTheEnd)
{
  kwtest::WriteFile(System / "mime" / "packages" / "other.xml",
                    "<?xml version=\"1.0\"?>\n<mime-info "
                    "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                    "<mime-type type=\"application/x-other\"><comment>Other</comment>"
                    "<glob pattern=\"*.kw3\"/></mime-type>\n</mime-info>\n");
  // A package file takes effect only after the database is rebuilt from it. The next check makes
  // sure that the other type really owns the extension before the test tries to take it.
  ASSERT_EQ(Run({"update-mime-database", (System / "mime").string()}).ExitCode, 0);
  ASSERT_EQ(TypeOf("a.kw3"), "application/x-other");

  QStringList asked;
  bool answer = false;
  TFileAssociation a = DocType("/usr/bin/kwotix3");
  // The answer is captured by reference, so changing the variable later changes the reply of the
  // same callback.
  a.AskOverride = [&](const QString &caption, const QString &text) {
    asked << caption + ": " + text;
    return answer;
  };
  a.RegisterAssociation("ShellDdeServerConv", false);
  EXPECT_EQ(asked, QStringList({"Override File Association: Override File type for ext \"kw3\""}));
  EXPECT_EQ(TypeOf("a.kw3"), "application/x-other") << "No keeps the other type";

  answer = true;
  a.RegisterAssociation("ShellDdeServerConv", false);
  // A refusal is not remembered: the second registration asks again, and this time the answer is
  // yes.
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(TypeOf("a.kw3"), "application/x-kwotix3.dokument");
  // Once the extension is this type's, a later start asks nothing.
  a.RegisterAssociation("ShellDdeServerConv", false);
  EXPECT_EQ(asked.size(), 2);

  // Only the user's registration is removed. The package in the system folder was never changed,
  // so its pattern applies again.
  EXPECT_TRUE(a.UnRegisterAssociation());
  EXPECT_EQ(TypeOf("a.kw3"), "application/x-other");
}

} // namespace
