#include "common/atomicfile.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

int ModeOf(const fs::path &p)
{
  struct stat st
  {
  };
  ::stat(p.c_str(), &st);
  return static_cast<int>(st.st_mode & 0777);
}

TEST(AtomicFile, ReplacesContentWithTheExactModeAndLeavesNoTemporary)
{
  kwtest::TempDir dir;
  fs::path f = dir.path() / "a.txt";
  kwtest::WriteFile(f, "old");
  ::chmod(f.c_str(), 0666);
  ASSERT_TRUE(kwfile::WriteAtomically(f, "new content", 0600));
  EXPECT_EQ(kwtest::ReadFile(f), "new content");
  EXPECT_EQ(ModeOf(f), 0600);
  ASSERT_TRUE(kwfile::WriteAtomically(f, "", 0644));
  EXPECT_EQ(kwtest::ReadFile(f), "");
  EXPECT_EQ(ModeOf(f), 0644);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, FailuresNameTheStepAndKeepWhatWasThere)
{
  kwtest::TempDir dir;
  // No folder: the temporary cannot be created.
  auto noDir = kwfile::WriteAtomically(dir.path() / "missing" / "a.txt", "x", 0644);
  ASSERT_FALSE(noDir);
  EXPECT_EQ(noDir.error().Op, "create");
  EXPECT_NE(noDir.error().Text().find("No such file"), std::string::npos) << noDir.error().Text();

  // A non-empty folder in the file's place: the rename fails, the folder and
  // its content stay, and no temporary is left beside it.
  fs::path taken = dir.path() / "taken";
  kwtest::WriteFile(taken / "inner.txt", "keep");
  auto r = kwfile::WriteAtomically(taken, "x", 0644);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Op, "rename");
  EXPECT_EQ(kwtest::ReadFile(taken / "inner.txt"), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // Written in steps and dropped before the commit: the earlier file stays
  // and its temporary goes.
  fs::path f = dir.path() / "a.txt";
  kwtest::WriteFile(f, "old");
  {
    kwfile::AtomicWriter w(f, 0644);
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.Write("half of the new"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
  }
  EXPECT_EQ(kwtest::ReadFile(f), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

} // namespace
