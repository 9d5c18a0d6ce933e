#include "common/atomicfile.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int ModeOf(const fs::path &p)
{
  struct stat st
  {
  };
  ::stat(p.c_str(), &st);
  return static_cast<int>(st.st_mode & 07777);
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

std::set<std::string> Names(const fs::path &dir)
{
  std::set<std::string> out;
  for (const auto &e : fs::directory_iterator(dir))
    out.insert(e.path().filename().string());
  return out;
}

// The process's umask for one scope.
struct TUmask
{
  explicit TUmask(mode_t m) : Saved(::umask(m)) {}
  ~TUmask() { ::umask(Saved); }
  mode_t Saved;
};

// Nobody else reads the content while it is written: the temporary is 0600
// until the commit, whatever the final mode. A file replaced keeps its mode;
// a new one gets the usual one of the umask.
TEST(AtomicFile, TheTemporaryIsPrivateAndAReplacedFileKeepsItsMode)
{
  kwtest::TempDir dir;
  TUmask umask(022);
  struct Case
  {
    const char *What;
    int Before; // -1: no file before
    mode_t Umask;
    bool Keep;
    int After;
  } cases[] = {
      {"a private file replaced", 0600, 022, true, 0600},
      {"a group-readable one", 0640, 022, true, 0640},
      {"a new one, umask 022", -1, 022, true, 0644},
      {"a new one, umask 027", -1, 027, true, 0640},
      {"an exact mode over a private file", 0600, 022, false, 0644},
      // Set-id bits never carry over to the new content.
      {"a set-user-id file replaced", 04755, 022, true, 0755},
      {"a set-group-id file replaced", 02755, 022, true, 0755},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    ::umask(c.Umask);
    const fs::path f = dir.path() / ("f" + std::to_string(++n) + ".xml");
    if (c.Before >= 0) {
      kwtest::WriteFile(f, "old");
      ::chmod(f.c_str(), mode_t(c.Before));
      ASSERT_EQ(ModeOf(f), c.Before);
    }
    std::unique_ptr<kwfile::AtomicWriter> w =
        c.Keep ? std::make_unique<kwfile::AtomicWriter>(f, kwfile::KeepReplacedMode{0666})
               : std::make_unique<kwfile::AtomicWriter>(f, 0644);
    ASSERT_TRUE(w->Open());
    ASSERT_TRUE(w->Write("new"));
    ASSERT_FALSE(w->TempPath().empty());
    EXPECT_EQ(ModeOf(w->TempPath()), 0600);
    ASSERT_TRUE(w->Commit());
    EXPECT_EQ(kwtest::ReadFile(f), "new");
    EXPECT_EQ(ModeOf(f), c.After);
  }
}

// A writer killed before its commit leaves its temporary behind; the next
// writer to the same file sweeps it, but not one a live writer holds, nor
// files that only look alike.
TEST(AtomicFile, TemporariesOfAKilledWriterGoThoseOfALiveOneStay)
{
  kwtest::TempDir dir;
  const fs::path f = dir.path() / "jpk.xml";
  kwtest::WriteFile(f, "earlier");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    kwfile::AtomicWriter w(f, 0644);
    const bool ok = w.Open() && w.Write("half of it");
    const char c = ok ? '1' : '0';
    if (::write(ready[1], &c, 1) != 1)
      ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  EXPECT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(c, '1');
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::set<std::string> left = Names(dir.path());
  ASSERT_EQ(left.size(), 2u);
  left.erase("jpk.xml");
  const std::string killed = *left.begin();

  kwfile::AtomicWriter live(f, 0644);
  ASSERT_TRUE(live.Open());
  const std::string held = fs::path(live.TempPath()).filename().string();
  // Alike but not a temporary of this file, or of another one.
  for (const char *other : {"jpk.xml.tmp-abc", "jpk.xml.tmp-abcdefg", "jpk.xml.tmp-ab.def",
                            "inny.xml.tmp-abcdef", "jpk.xml.bak"})
    kwtest::WriteFile(dir.path() / other, "x");
  const std::set<std::string> others = Names(dir.path());

  EXPECT_EQ(kwfile::RemoveStaleTemporaries(f), 1u);
  std::set<std::string> expected = others;
  expected.erase(killed);
  EXPECT_EQ(Names(dir.path()), expected);
  EXPECT_TRUE(expected.contains(held));
  EXPECT_EQ(kwtest::ReadFile(f), "earlier");

  // The live writer goes on undisturbed.
  ASSERT_TRUE(live.Write("whole"));
  ASSERT_TRUE(live.Commit());
  EXPECT_EQ(kwtest::ReadFile(f), "whole");
  EXPECT_EQ(kwfile::RemoveStaleTemporaries(f), 0u);
  expected.erase(held);
  EXPECT_EQ(Names(dir.path()), expected);
}

// A link to a user's own file is followed: the file it names is replaced in
// its own folder, with its mode, and the link stays a link (a chain of them,
// relative or absolute; a dangling one makes its target). Temporaries and
// their sweep are beside the file replaced.
TEST(AtomicFile, ALinkIsFollowedAndItsTargetReplacedInItsFolder)
{
  kwtest::TempDir dir;
  const fs::path out = dir.path() / "out", data = dir.path() / "data";
  fs::create_directories(out);
  fs::create_directories(data);
  const fs::path target = data / "jpk.xml";
  kwtest::WriteFile(target, "old");
  ::chmod(target.c_str(), 0640);
  fs::create_symlink("../data/jpk.xml", out / "rel.xml");
  fs::create_symlink(out / "rel.xml", out / "chain.xml");
  fs::create_symlink(data / "new.xml", out / "dangling.xml");
  struct Case
  {
    const char *What;
    fs::path Link;
    fs::path Target;
  } cases[] = {
      {"a relative link", out / "rel.xml", target},
      {"a chain of an absolute and a relative link", out / "chain.xml", target},
      {"a dangling link", out / "dangling.xml", data / "new.xml"},
  };
  TUmask umask(022);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path before = fs::read_symlink(c.Link);
    kwfile::AtomicWriter w(c.Link, kwfile::KeepReplacedMode{0666});
    ASSERT_TRUE(w.Open());
    EXPECT_TRUE(fs::equivalent(fs::path(w.TempPath()).parent_path(), data)) << w.TempPath();
    ASSERT_TRUE(w.Write(c.What));
    ASSERT_TRUE(w.Commit());
    EXPECT_TRUE(fs::is_symlink(c.Link));
    EXPECT_EQ(fs::read_symlink(c.Link), before);
    EXPECT_EQ(kwtest::ReadFile(c.Target), c.What);
  }
  EXPECT_EQ(ModeOf(target), 0640);
  EXPECT_EQ(ModeOf(data / "new.xml"), 0644);
  EXPECT_EQ(Names(out), (std::set<std::string>{"chain.xml", "dangling.xml", "rel.xml"}));
  EXPECT_EQ(Names(data), (std::set<std::string>{"jpk.xml", "new.xml"}));

  kwtest::WriteFile(data / "jpk.xml.tmp-Ab12Cd", "of a killed writer");
  EXPECT_EQ(kwfile::RemoveStaleTemporaries(out / "chain.xml", true), 1u);
  EXPECT_EQ(Names(data), (std::set<std::string>{"jpk.xml", "new.xml"}));

  fs::create_symlink("loop-b", out / "loop-a");
  fs::create_symlink("loop-a", out / "loop-b");
  kwfile::AtomicWriter loop(out / "loop-a", kwfile::KeepReplacedMode{});
  auto r = loop.Open();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Op, "follow");
  EXPECT_EQ(r.error().Errno, ELOOP);
  EXPECT_TRUE(fs::is_symlink(out / "loop-a"));

  // A file of the program's own, of an exact mode (a key, a token): a link
  // in its place is replaced, never followed.
  ASSERT_TRUE(kwfile::WriteAtomically(out / "rel.xml", "own", 0600));
  EXPECT_FALSE(fs::is_symlink(out / "rel.xml"));
  EXPECT_EQ(kwtest::ReadFile(out / "rel.xml"), "own");
  EXPECT_EQ(kwtest::ReadFile(target), "a chain of an absolute and a relative link");
}

// A FIFO, a socket or a device (also behind a link to a user's own file) is
// never replaced by a file, and nothing is written into it: refused before
// anything is made.
TEST(AtomicFile, WhatIsNotARegularFileIsRefusedAndLeftAsItIs)
{
  kwtest::TempDir dir;
  const fs::path fifo = dir.path() / "fifo.xml", sock = dir.path() / "sock.xml",
                 dev = dir.path() / "null.xml", devFifo = dir.path() / "to-fifo.xml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
  fs::create_symlink("/dev/null", dev);
  fs::create_symlink("fifo.xml", devFifo);
  const struct
  {
    const char *What;
    fs::path Path;
    fs::file_type Type;
    mode_t Kind;
    const char *Reason;
  } cases[] = {
      {"a FIFO", fifo, fs::file_type::fifo, S_IFIFO, "a FIFO, not a regular file"},
      {"a socket", sock, fs::file_type::socket, S_IFSOCK, "a socket, not a regular file"},
      {"a link to /dev/null", dev, fs::file_type::character, S_IFCHR,
       "a character device, not a regular file"},
      {"a link to the FIFO", devFifo, fs::file_type::fifo, S_IFIFO, "a FIFO, not a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    for (bool keep : {false, true}) {
      if (fs::is_symlink(c.Path) && !keep)
        continue; // a link is followed only to a user's own file
      auto w = keep ? std::make_unique<kwfile::AtomicWriter>(c.Path, kwfile::KeepReplacedMode{})
                    : std::make_unique<kwfile::AtomicWriter>(c.Path, 0644);
      auto r = w->Open();
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Op, "type");
      EXPECT_EQ(r.error().FileType, c.Kind);
      EXPECT_EQ(r.error().Path, c.Path);
      EXPECT_EQ(r.error().Reason(), c.Reason);
      EXPECT_TRUE(w->TempPath().empty());
    }
    EXPECT_EQ(fs::status(c.Path).type(), c.Type);
  }
  EXPECT_EQ(Names(dir.path()),
            (std::set<std::string>{"fifo.xml", "null.xml", "sock.xml", "to-fifo.xml"}));

  // One made in the file's place while the content was written is not
  // replaced either.
  const fs::path late = dir.path() / "late.xml";
  kwfile::AtomicWriter w(late, 0644);
  ASSERT_TRUE(w.Open());
  ASSERT_TRUE(w.Write("x"));
  ASSERT_EQ(::mkfifo(late.c_str(), 0644), 0);
  auto r = w.Commit();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Op, "type");
  EXPECT_TRUE(fs::is_fifo(late));
  EXPECT_EQ(Names(dir.path()),
            (std::set<std::string>{"fifo.xml", "late.xml", "null.xml", "sock.xml", "to-fifo.xml"}));
  ::close(s);
}

} // namespace
