// Files read whole stop at their bound, and a pipe in time.
#include "common/readfile.h"

#include "support/boundedinputs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ReadFileTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Dir = fs::temp_directory_path() /
          ("readfile-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so leftovers of an earlier run under the same name are
    // cleared first.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

TEST_F(ReadFileTest, RefusesPastItsBoundAndAPipeOutOfTime)
{
  kwtest::BoundedInputs in(Dir, ".txt");
  const std::size_t bound = 1 << 20;
  // Twice each, as a caller that tries again would.
  for (int pass = 0; pass < 2; ++pass) {
    kwfile::ReadError why;
    auto r = kwfile::ReadRegularFile(in.Sparse, bound, false, &why);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "read " + in.Sparse.string() + ": larger than 1 MB");
    // TooLarge carries the bound that was passed, not the size of the file.
    EXPECT_EQ(why.TooLarge, bound);

    // Reset before each call, so that a field set by the previous read cannot satisfy the next
    // check.
    why = {};
    r = kwfile::ReadRegularFile(in.Endless, bound, false, &why);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "read " + in.Endless.string() + ": larger than 1 MB");
    EXPECT_EQ(why.TooLarge, bound);

    why = {};
    // With no writer there is no data and no end of file; only the time limit ends this read.
    r = kwfile::ReadRegularFile(in.Unwritten, bound, false, &why, 1s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "read " + in.Unwritten.string() + ": the pipe was not written to its end within 1 s");
    EXPECT_TRUE(why.TimedOut);

    // The program's own files refuse every pipe at once.
    for (const fs::path &p : {in.Endless, in.Unwritten}) {
      why = {};
      r = kwfile::ReadRegularFile(p, bound, true, &why);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "open " + p.string() + ": not a regular file");
      EXPECT_EQ(why.FileType, mode_t(S_IFIFO));
    }
  }
}

TEST_F(ReadFileTest, ReadsWhatFitsItsBoundAndAPipeThatEnds)
{
  const fs::path file = Dir / "a.txt";
  const std::string content(1000, 'a');
  std::ofstream(file, std::ios::binary) << content;
  // The bound is inclusive: 1000 bytes pass at 1000 and are refused at 999.
  EXPECT_EQ(kwfile::ReadRegularFile(file, 1000).value(), content);
  auto r = kwfile::ReadRegularFile(file, 999);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "read " + file.string() + ": larger than 999 bytes");
  EXPECT_EQ(kwfile::ReadRegularFile(Dir / "missing.txt", 10).error(),
            "open " + (Dir / "missing.txt").string() + ": No such file or directory");

  // A pipe whose writer comes late and writes in parts is read whole.
  const fs::path fifo = Dir / "late.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // The read blocks this process, so the writer has to be another one. It leaves through _exit,
  // which keeps it out of the rest of the test and out of TearDown, where it would delete Dir
  // under its parent.
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::usleep(300000);
    const int w = ::open(fifo.c_str(), O_WRONLY);
    // The descriptor stays open between the parts, so the reader meets an empty pipe that has not
    // ended and must wait on. End of file comes when the child exits.
    for (int i = 0; i < 3; ++i) {
      [[maybe_unused]] auto n = ::write(w, "part;", 5);
      ::usleep(100000);
    }
    ::_exit(0);
  }
  // The writer needs about 0.6 s (300 ms, then three pauses of 100 ms), so 60 s leaves room for a
  // slow machine.
  EXPECT_EQ(kwfile::ReadRegularFile(fifo, 1000, false, nullptr, 60s).value(), "part;part;part;");
  ::waitpid(writer, nullptr, 0);
}

TEST(BoundText, NamesTheBoundInItsUnit)
{
  EXPECT_EQ(kwfile::BoundText(16 << 20), "16 MB");
  EXPECT_EQ(kwfile::BoundText(512 << 10), "512 KB");
  // 40 000 000 / 1024 = 39062.5, not a whole number of KB, so the bound is given in bytes.
  EXPECT_EQ(kwfile::BoundText(40'000'000), "40000000 bytes");
}

} // namespace
