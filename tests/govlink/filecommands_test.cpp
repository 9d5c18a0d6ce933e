// "downloadfile", "makeqrcode", "makepdf" and "makeinvoicepdf" run as the real program.
#include "govlink/govlinktest.h"
#include "govlink/pdfgen/pdfcheck.h"
#include "support/nonregularfiles.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using gltest::Contains;

// The bytes the file host sends for /file/<n>.
std::string Payload(std::size_t n)
{
  // The pattern runs 0, 7, 14 and so on and wraps at 251, a prime, so it repeats every 251 bytes
  // and not at a power of two. A buffer of 4096 or 65536 bytes that is lost, doubled or swapped on
  // the way therefore changes the content and shows in the comparison.
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 7) % 251);
  return s;
}

// Collects the progress lines of a run, in the order printed, as pairs of bytes done and total.
// Output without such a line gives an empty list, so callers check the size before they use
// front() or back().
std::vector<std::pair<long, long>> Reports(const std::string &output)
{
  std::vector<std::pair<long, long>> r;
  // The minus sign is allowed because a download of unknown length reports its total as -1.
  std::regex line(R"(Downloaded (-?\d+) of (-?\d+) bytes)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
       it != std::sregex_iterator(); ++it)
    r.emplace_back(std::stol((*it)[1]), std::stol((*it)[2]));
  return r;
}

// GIF files written by hand: 4-entry colour tables, 2-bit pixels, and an LZW
// stream of 3-bit codes that starts again (clear code 4) after every second
// pixel, so no code ever needs a wider field.
struct GifFrame
{
  // Place and size as the frame's descriptor states them. GifFile compares them neither with the
  // screen nor with the number of pixels, which lets a test claim a huge frame and send a single
  // pixel.
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<int> Pixels; // colour indexes in stream order
  // Below zero means the frame has no transparent colour: the flag stays clear and the index byte
  // is written as 0.
  int Transparent = -1;
  // Sets the flag bit and nothing else. Pixels must already be in the order an interlaced file
  // sends its rows.
  bool Interlaced = false;
};

// Writes header, screen size, global colour table, then for each frame a control block, a
// descriptor and the packed pixels, and last the trailer. No size is checked against another, so
// the result can be a deliberately odd file. Without frames it is a header and a table followed by
// the trailer.
std::string GifFile(int width, int height, const std::vector<std::array<int, 3>> &colours,
                    const std::vector<GifFrame> &frames, int tableSize = 4)
{
  // GIF stores 16-bit numbers low byte first: 10000 is 0x2710 and becomes 10 27. Values above
  // 65535 do not fit.
  auto le16 = [](int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  };
  std::string out = "GIF89a" + le16(width) + le16(height);
  // A global table of 2 or 4 colours, 2 bits of colour resolution.
  out.push_back(tableSize == 2 ? '\x90' : '\x91');
  // The length is given because a plain literal would end at its first zero byte and add nothing.
  // The same holds for the other zero pairs below.
  out += std::string("\0\0", 2); // background 0, no aspect ratio
  // The table has exactly tableSize entries: missing colours are filled with black, surplus ones
  // are dropped. Four colours with tableSize 2 leave just the first two in the file, while pixels
  // may still use the indexes 2 and 3.
  for (int i = 0; i < tableSize; ++i)
    for (int c : i < static_cast<int>(colours.size()) ? colours[i] : std::array<int, 3>{0, 0, 0})
      out.push_back(static_cast<char>(c));
  for (const GifFrame &f : frames) {
    // Graphic control block with four bytes of content: flags, two bytes of delay, transparent
    // index. A zero byte closes it.
    out += "\x21\xF9\x04";
    out.push_back(f.Transparent >= 0 ? '\x01' : '\x00');
    out += std::string("\0\0", 2);
    out.push_back(static_cast<char>(f.Transparent >= 0 ? f.Transparent : 0));
    out.push_back('\0');
    out += "\x2C" + le16(f.Left) + le16(f.Top) + le16(f.Width) + le16(f.Height);
    // No bit for a local colour table is set, so each frame takes its colours from the global one.
    out.push_back(f.Interlaced ? '\x40' : '\x00');
    std::vector<int> codes;
    for (std::size_t i = 0; i < f.Pixels.size(); ++i) {
      // With 2-bit pixels, 4 is clear, 5 is end and the first free table entry is 6. Two pixels
      // after a clear create entry 6 at most, so the decoder stays at 3-bit codes. The pixels 0 1
      // 1 0 become 4 0 1 4 1 0 5.
      if (i % 2 == 0)
        codes.push_back(4);
      codes.push_back(f.Pixels[i]);
    }
    codes.push_back(5); // end of information
    std::string data;
    // Codes are packed from the lowest bit up. For 4 0 1 the bits add up to 4 + 0 + 64 = 0x44 with
    // 9 bits used: the byte 0x44 goes out and one bit stays for the next round.
    unsigned bits = 0, used = 0;
    for (int code : codes) {
      bits |= static_cast<unsigned>(code) << used;
      used += 3;
      while (used >= 8) {
        data.push_back(static_cast<char>(bits & 0xFF));
        bits >>= 8;
        used -= 8;
      }
    }
    // The last codes rarely end on a byte border. Two pixels give four codes or 12 bits: one full
    // byte and this one, its upper four bits zero.
    if (used > 0)
      data.push_back(static_cast<char>(bits & 0xFF));
    out.push_back('\x02'); // minimum code size
    // A data block states its length in one byte, so longer data is split into pieces of at most
    // 255 bytes.
    for (std::size_t at = 0; at < data.size(); at += 255) {
      std::string block = data.substr(at, 255);
      out.push_back(static_cast<char>(block.size()));
      out += block;
    }
    // A block of length zero ends the frame's data.
    out.push_back('\0');
  }
  return out + "\x3B";
}

// Work is the folder the program runs in and Tmp its temporary folder. Keeping them apart lets a
// test look into each for files left behind.
class FileCommands : public gltest::GovlinkTest
{
protected:
  kwtest::TempDir Work, Tmp;

  // A test that needs further keys calls WriteConfig again and repeats these two lines in its
  // text.
  void SetUp() override { WriteConfig("ENV=test\nIDENTIFIER=1234567890\n"); }

  // govlink in the folder `cwd`, with a search path and temporary folder of
  // the test's own.
  kwtest::ProcessResult RunIn(const fs::path &cwd, const std::vector<std::string> &args,
                              const std::string &path = "/usr/bin:/bin")
  {
    // The shell takes the word after its script as $0, here the folder, and the rest as "$@", the
    // program and its arguments. Quoting keeps blanks and empty arguments whole, and exec puts
    // govlink in the shell's place, so the exit code is its own.
    std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", cwd.string(),
                                  kwtest::ProgramPath("govlink").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return kwtest::RunProcess(argv, 60, {"PATH=" + path, "TMPDIR=" + Tmp.path().string()});
  }
  kwtest::ProcessResult Govlink(const std::vector<std::string> &args)
  {
    return RunIn(Work.path(), args);
  }
  // A missing result file becomes a text that matches none of the expected parts, so the check
  // fails and prints the reason.
  std::string Result() { return ResultFile().value_or("(no result file)"); }
};

TEST_F(FileCommands, DownloadWithLengthReportsEvery64KiBAndAtTheEnd)
{
  kwtest::StandIn host("filehost.py");
  // The folder "sub" does not exist yet, so the program has to create it for its progress file.
  fs::path progress = Work.path() / "sub" / "progress.txt";
  std::string url = host.BaseUrl() + "/redirect/204800";
  auto r = Govlink({"downloadfile", "-u", url, "-o", "got.bin", "-p", progress.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(kwtest::ReadFile(Work.path() / "got.bin"), Payload(204800));
  // Two lines: bytes done, then the total.
  EXPECT_EQ(kwtest::ReadFile(progress), "204800\n204800\n");
  EXPECT_FALSE(fs::exists(progress.string() + ".tmp"));

  auto reports = Reports(r.Output);
  // 204800 is three times 65536 plus 8192. Between the first report at 0 and the two at the end
  // there is room for three reports at most, and this asks for two of them.
  ASSERT_GE(reports.size(), 5u) << r.Output;
  EXPECT_EQ(reports.front(), std::make_pair(0L, 204800L));
  // Leaves out the first report and the last two. The final step to the total may be shorter than
  // 64 KiB, for example from 196608 to 204800, so it is not measured here.
  for (std::size_t i = 1; i + 2 < reports.size(); ++i) {
    EXPECT_GE(reports[i].first - reports[i - 1].first, 65536) << r.Output;
    EXPECT_LT(reports[i].first, 204800) << r.Output;
  }
  // At the total, then once more after the done line.
  EXPECT_EQ(reports[reports.size() - 2], std::make_pair(204800L, 204800L));
  EXPECT_EQ(reports.back(), std::make_pair(204800L, 204800L));
  // Searching from the done line onward proves that one report follows it, which the order of the
  // list alone cannot show.
  std::size_t done = r.Output.find("DOWNLOAD_DONE got.bin");
  ASSERT_NE(done, std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("Downloaded 204800 of 204800 bytes", done), std::string::npos);

  std::string res = Result();
  EXPECT_TRUE(Contains(res, "\"status\": \"ok\"")) << res;
  EXPECT_TRUE(Contains(res, "\"DownloadURL\": \"" + url + "\"")) << res;
  EXPECT_TRUE(Contains(res, "\"DownloadedBytes\": 204800")) << res;
  EXPECT_TRUE(Contains(res, "\"FilePath\": \"got.bin\"")) << res;
  EXPECT_TRUE(Contains(res, "\"TotalBytes\": 204800")) << res;
}

TEST_F(FileCommands, ChunkedDownloadHasNoTotalAndTakesATemporaryName)
{
  kwtest::StandIn host("filehost.py", {.Tls = true});
  WriteConfig("ENV=test\nIDENTIFIER=1234567890\nCAFILE=" + host.CaFile() + "\n");
  fs::path progress = Work.path() / "p.txt";
  auto r =
      Govlink({"downloadfile", "-u", host.BaseUrl() + "/chunked/100000", "-p", progress.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  auto reports = Reports(r.Output);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), std::make_pair(0L, -1L));
  EXPECT_EQ(reports.back(), std::make_pair(100000L, -1L));
  EXPECT_EQ(kwtest::ReadFile(progress), "100000\n-1\n");
  std::smatch m;
  std::string res = Result();
  ASSERT_TRUE(std::regex_search(res, m, std::regex("\"FilePath\": \"([^\"]+)\""))) << res;
  // No -o was given, so the name the program chose is known from the result file alone.
  fs::path file = m[1].str();
  EXPECT_EQ(file.parent_path(), Tmp.path());
  EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(ksef-download-\d+)")))
      << file;
  EXPECT_EQ(kwtest::ReadFile(file), Payload(100000));
  EXPECT_TRUE(Contains(res, "\"TotalBytes\": -1")) << res;
  struct stat st
  {
  };
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask 0077 covers the rights of group and others; the owner's bits may be anything.
  EXPECT_EQ(st.st_mode & 0077, 0u) << "a file in the shared folder is the user's alone";
}

TEST_F(FileCommands, DownloadTargetNames)
{
  kwtest::StandIn host("filehost.py");
  struct Case
  {
    std::string Path, Output, Want; // Want: a regular expression on the file path
  } cases[] = {
      {"/name/setup.exe", "", Tmp.path().string() + R"(/ksef-download-\d+\.exe)"},
      {"/get?id=5", "", Tmp.path().string() + R"(/ksef-download-\d+)"},
      {"/get?file=a.zip", "", Tmp.path().string() + R"(/ksef-download-\d+\.zip)"},
      {"/name/x.bin", Work.path().string(), Work.path().string() + "/downloaded-file"},
      {"/name/x.bin", "new/dir/f.bin", "new/dir/f.bin"},
  };
  // Without -o the name is "ksef-download-" with digits, plus an ending where the download offers
  // one: ".exe" for the first case, none for "id=5". A folder given as -o receives
  // "downloaded-file", and missing folders in a given path are created.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Path + " -o " + c.Output);
    std::vector<std::string> args{"downloadfile", "-u", host.BaseUrl() + c.Path};
    if (!c.Output.empty())
      args.insert(args.end(), {"-o", c.Output});
    auto r = Govlink(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.Output, m, std::regex("DOWNLOAD_DONE (.*)"))) << r.Output;
    std::string path = m[1].str();
    EXPECT_TRUE(std::regex_match(path, std::regex(c.Want))) << path;
    // The program prints the path as it was given, relative to its own folder, while this test
    // process runs in another one.
    fs::path abs = fs::path(path).is_absolute() ? fs::path(path) : Work.path() / path;
    EXPECT_EQ(kwtest::ReadFile(abs), "named file\n");
  }
}

TEST_F(FileCommands, FailedDownloadsLeaveNoFileAndKeepAnOldOne)
{
  kwtest::StandIn host("filehost.py");
  // The first two cases aim at this existing file, one refused by status and one broken off in the
  // middle of the body. The third gives no -o, so a partial file would lie in the temporary folder
  // instead.
  kwtest::WriteFile(Work.path() / "keep.bin", "old content");
  struct Case
  {
    std::string Path, Output, Error;
  } cases[] = {
      {"/missing", "keep.bin",
       "unexpected HTTP status 404 Not Found while downloading " + host.BaseUrl() + "/missing"},
      {"/cut/300000", "keep.bin", "downloading file: Get \"" + host.BaseUrl() + "/cut/300000\": "},
      {"/cut/300000", "", "downloading file: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Path);
    std::vector<std::string> args{"downloadfile", "-u", host.BaseUrl() + c.Path};
    if (!c.Output.empty())
      args.insert(args.end(), {"-o", c.Output});
    auto r = Govlink(args);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    std::string res = Result();
    EXPECT_TRUE(Contains(res, "\"status\": \"error\"")) << res;
    EXPECT_TRUE(Contains(r.Output, "Error: " + c.Error)) << r.Output;
    // The old content has to survive a transfer that fails halfway, so the target must not be
    // opened for writing before the whole body has arrived.
    EXPECT_EQ(kwtest::ReadFile(Work.path() / "keep.bin"), "old content");
    std::vector<fs::path> left;
    for (const auto &e : fs::directory_iterator(Work.path()))
      left.push_back(e.path().filename());
    // The complete listing is compared, which also catches a partial file left under some other
    // name.
    EXPECT_EQ(left, std::vector<fs::path>{"keep.bin"});
    EXPECT_TRUE(fs::is_empty(Tmp.path()));
  }
  // An address of blanks alone counts as missing.
  auto blank = Govlink({"downloadfile", "-u", "  "});
  EXPECT_EQ(blank.ExitCode, 1);
  EXPECT_TRUE(Contains(blank.Output, "Error: download URL is required")) << blank.Output;
}

// -o names the caller's own file: a regular one is replaced keeping its mode,
// a link is followed and stays; a device, FIFO or socket is refused before
// the server is asked and left as it is. The progress file likewise.
TEST_F(FileCommands, DownloadReplacesOnlyARegularFileAndKeepsItsMode)
{
  kwtest::StandIn host("filehost.py");
  const std::string url = host.BaseUrl() + "/file/70000";
  // A set, because a directory is listed in no fixed order.
  auto names = [this] {
    std::set<std::string> r;
    for (const auto &e : fs::directory_iterator(Work.path()))
      r.insert(e.path().filename().string());
    return r;
  };
  // The modes 0600 and 0640 differ from the 0644 a new file gets under the usual umask, so a
  // replacement that forgets to carry the mode over is noticed.
  kwtest::WriteFile(Work.path() / "own.bin", "old");
  ::chmod((Work.path() / "own.bin").c_str(), 0600);
  kwtest::WriteFile(Work.path() / "target.bin", "old");
  ::chmod((Work.path() / "target.bin").c_str(), 0640);
  // The target is relative and is resolved from the link's own folder, not from the folder of the
  // running process.
  fs::create_symlink("target.bin", Work.path() / "link.bin");
  // Output is what the command is given, Written the file that must hold the data afterwards. They
  // differ for the link, where the target changes.
  const struct
  {
    const char *Output, *Written;
    fs::perms Mode;
  } replaced[] = {
      {"own.bin", "own.bin", fs::perms::owner_read | fs::perms::owner_write},
      {"link.bin", "target.bin",
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
  };
  for (const auto &c : replaced) {
    SCOPED_TRACE(c.Output);
    auto r = Govlink({"downloadfile", "-u", url, "-o", c.Output});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(Contains(r.Output, std::string("DOWNLOAD_DONE ") + c.Output)) << r.Output;
    EXPECT_EQ(kwtest::ReadFile(Work.path() / c.Written), Payload(70000));
    EXPECT_EQ(fs::status(Work.path() / c.Written).permissions(), c.Mode);
  }
  // Renaming a finished file over the link itself would have turned it into a regular file; the
  // target has to be replaced instead.
  EXPECT_TRUE(fs::is_symlink(Work.path() / "link.bin"));

  kwtest::NonRegularFiles special(Work.path(), "out", ".bin");
  // Taken after the special files are in place, so any later difference in the listing comes from
  // the program.
  const std::set<std::string> before = names();
  // The journal already holds the requests of the two downloads above, so the refusals are checked
  // by its length staying the same, not by it being empty.
  const std::size_t asked = host.Journal().size();
  for (const kwtest::NonRegularFile &c : special.List) {
    SCOPED_TRACE(c.What);
    auto r = Govlink({"downloadfile", "-u", url, "-o", c.Path.string()});
    const std::string kind = c.Kind == S_IFIFO    ? "a FIFO"
                             : c.Kind == S_IFSOCK ? "a socket"
                                                  : "a character device";
    // Fatal: the device comes only after the refusal is seen.
    ASSERT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_FALSE(Contains(r.Output, "DOWNLOAD_DONE")) << r.Output;
    EXPECT_TRUE(Contains(r.Output, "Error: creating destination file: not replacing " +
                                       c.Path.string() + ": " + kind + ", not a regular file"))
        << r.Output;
    EXPECT_TRUE(Contains(Result(), "\"status\": \"error\"")) << Result();
    ASSERT_EQ(fs::status(c.Path).type(), c.Type);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(host.Journal().size(), asked) << "refused before the server is asked";
  }

  // A progress file that cannot be replaced is warned about; the download goes on.
  const fs::path fifo = special.List[0].Path;
  // Here the FIFO is the progress file and the output is the regular own.bin from above. That file
  // exists already, so the listing still has to equal the earlier one.
  auto r = Govlink({"downloadfile", "-u", url, "-o", "own.bin", "-p", fifo.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "WARNING: cannot write progress file: not replacing " +
                                     fifo.string() + ": a FIFO, not a regular file"))
      << r.Output;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(names(), before);
}

TEST_F(FileCommands, StalledDownloadEndsAndLeavesNothing)
{
  kwtest::StandIn host("filehost.py");
  // One second without data ends the transfer.
  WriteConfig("ENV=test\nIDENTIFIER=1234567890\nDOWNLOADSTALLTIMEOUT=1\n");
  const fs::path out = Work.path() / "setup.bin";
  const auto start = std::chrono::steady_clock::now();
  auto r = Govlink({"downloadfile", "-u", host.BaseUrl() + "/stall/200000", "-o", out.string()});
  // Well below the 60 seconds RunIn passes on as its limit, so a pass means the program ended by
  // itself.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(Result(), "no data received for 1 seconds")) << Result();
  EXPECT_TRUE(fs::is_empty(Work.path())) << "neither the file nor a partial one is left";
}

TEST_F(FileCommands, RedirectFromHttpsToPlainHttpIsRefused)
{
  kwtest::StandIn tls("filehost.py", {.Tls = true});
  kwtest::StandIn plain("filehost.py");
  // Trust in the first host is set up so that the redirect target is the one thing that differs
  // between the two downloads.
  WriteConfig("ENV=test\nIDENTIFIER=1234567890\nCAFILE=" + tls.CaFile() + "\n");
  const fs::path out = Work.path() / "setup.bin";
  // The same redirect within https is followed.
  auto ok =
      Govlink({"downloadfile", "-u", tls.BaseUrl() + "/goto?to=/file/100", "-o", out.string()});
  ASSERT_EQ(ok.ExitCode, 0) << ok.Output;
  EXPECT_EQ(kwtest::ReadFile(out), Payload(100));
  // Removed so that the check below for a missing file says something about the second download.
  fs::remove(out);

  auto r =
      Govlink({"downloadfile", "-u", tls.BaseUrl() + "/goto?to=" + plain.BaseUrl() + "/file/100",
               "-o", out.string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_FALSE(fs::exists(out));
  // The refusal has to come before the request: an error after contacting the plain host would
  // leave an entry here.
  EXPECT_TRUE(plain.Journal().empty()) << "nothing may go on without TLS";
}

TEST_F(FileCommands, QrCodeDecodesBackToTheText)
{
  std::string link = "https://qr-test.ksef.mf.gov.pl/invoice/1234567890/01-02-2026/";
  // Eight times 43 characters after a start of 61 give a link of 405 bytes, enough to make the
  // picture larger than the minimum.
  for (int i = 0; i < 8; ++i)
    link += "UtzB-IgF1WMBs3WfSD4pUQ8EwGr0_g1mZ5zYRjF8hUo";
  // A long text needs more modules than 250 pixels hold at 3 pixels each.
  std::string longText = link;
  // Each round adds 37 bytes: from 405 it takes 22 rounds to reach 1219. 250 pixels hold at most
  // 83 modules of 3 pixels, so this text needs a much larger picture.
  while (longText.size() < 1200)
    longText += "/0123456789abcdefghijklmnopqrstuvwxyz";
  for (const std::string &text : {std::string("Zażółć gęślą jaźń"), link, longText}) {
    SCOPED_TRACE(text);
    auto r = Govlink({"makeqrcode", "-t", text});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    fs::path png = Work.path() / "qrcode.png";
    EXPECT_TRUE(Contains(r.Output, "Generating QR code from text: " + text)) << r.Output;
    EXPECT_TRUE(Contains(r.Output, "QR code generated and stored to file: qrcode.png"));
    // The default name belongs to the current folder, not to the program's data folder.
    EXPECT_FALSE(fs::exists(DataFolder() / "qrcode.png"));
    std::string bytes = kwtest::ReadFile(png);
    // A PNG starts with 8 bytes of signature, then 4 of length and 4 of type. Width stands at
    // offset 16 and height at 20, so 24 bytes must be there before be32 may read them.
    ASSERT_GT(bytes.size(), 24u);
    auto be32 = [&](std::size_t at) {
      return (static_cast<unsigned char>(bytes[at]) << 24) |
             (static_cast<unsigned char>(bytes[at + 1]) << 16) |
             (static_cast<unsigned char>(bytes[at + 2]) << 8) |
             static_cast<unsigned char>(bytes[at + 3]);
    };
    // The picture must be square.
    EXPECT_EQ(be32(20), be32(16));
    // 250 pixels at least, more where modules of 3 pixels need it.
    if (text.size() < 100)
      EXPECT_EQ(be32(16), 250u);
    else
      EXPECT_GT(be32(16), 250u);
    // Compared over all permission bits, so an execute bit or a write bit for the group fails as
    // well.
    EXPECT_EQ(fs::status(png).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    // Decoding with a separate tool proves that the code can be read. --raw leaves out the
    // symbol's type in front of the text; the tool adds the line end.
    auto decoded = kwtest::RunProcess({"zbarimg", "--nodbus", "-q", "--raw", png.string()});
    EXPECT_EQ(decoded.Output, text + "\n");
    // Each text must produce its own file; a picture left from the round before would hide a
    // failed write.
    fs::remove(png);
  }
  // The folder "no" does not exist. Unlike "downloadfile", this command does not create it and
  // fails.
  auto r = Govlink({"makeqrcode", "-t", "x", "-o", (Work.path() / "no" / "q.png").string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(Result(), "\"status\": \"error\""));
}

// "makepdf" places GIF pictures: the first frame of an animation, its
// transparency as a soft mask, interlaced rows in their places; a damaged
// file fails the page and leaves no PDF.
TEST_F(FileCommands, MakePdfPlacesGifPictures)
{
  const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  const std::vector<std::array<int, 3>> table{red, green, blue, white};
  // 4 x 2: red green / blue white.
  kwtest::WriteFile(Work.path() / "one.gif",
                    GifFile(4, 2, table, {{0, 0, 4, 2, {0, 1, 1, 0, 2, 3, 3, 2}}}));
  // Red, then blue: only the first shows.
  kwtest::WriteFile(Work.path() / "anim.gif",
                    GifFile(2, 2, table, {{0, 0, 2, 2, {0, 0, 0, 0}}, {0, 0, 2, 2, {2, 2, 2, 2}}}));
  // A 3 x 1 screen, the frame from x = 1: outside it and colour 3 are see-through.
  kwtest::WriteFile(Work.path() / "clear.gif", GifFile(3, 1, table, {{1, 0, 2, 1, {0, 3}, 3}}));
  // Eight rows sent interlaced, in the order 0, 4, 2, 6, 1, 3, 5, 7.
  const std::vector<int> rowColours{0, 1, 2, 3, 1, 0, 3, 2};
  // The colours go out as 0 1 2 3 1 3 0 2. A reader that ignored the interlace flag would show
  // them in that order and be wrong in rows 5 and 6, where 0 and 3 are expected.
  std::vector<int> sent;
  for (int y : {0, 4, 2, 6, 1, 3, 5, 7})
    sent.push_back(rowColours[y]);
  kwtest::WriteFile(Work.path() / "rows.gif", GifFile(1, 8, table, {{0, 0, 1, 8, sent, -1, true}}));
  // A 20 x 1 screen and a blue 20 x 1 frame below it: the screen grows to
  // 20 x 2, its first row see-through.
  kwtest::WriteFile(Work.path() / "below.gif",
                    GifFile(20, 1, table, {{0, 1, 20, 1, std::vector<int>(20, 2)}}));
  // A table of two colours (red, green) and pixels 0 1 2 3: past the table is black.
  kwtest::WriteFile(Work.path() / "short.gif",
                    GifFile(4, 1, table, {{0, 0, 4, 1, {0, 1, 2, 3}}}, 2));
  // The path is put into the JSON text unchanged, so a name must contain nothing that JSON would
  // have to escape.
  auto image = [&](const char *name, int x, int y, int w, int h) {
    return "{\"type\": \"image\", \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
           ", \"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) +
           ", \"path\": \"" + (Work.path() / name).string() + "\"}";
  };
  const fs::path json = Work.path() / "page.json";
  kwtest::WriteFile(json, "{\"elements\": [" + image("one.gif", 20, 20, 40, 20) + ", " +
                              image("anim.gif", 80, 20, 20, 20) + ", " +
                              image("clear.gif", 20, 60, 60, 20) + ", " +
                              image("rows.gif", 100, 60, 10, 40) + ", " +
                              image("below.gif", 20, 110, 40, 20) + ", " +
                              image("short.gif", 80, 110, 40, 10) + "]}");
  // No output name is given: the PDF takes the name of the JSON file with ".pdf" added.
  auto r = Govlink({"makepdf", json.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "PDF generated: " + json.string() + ".pdf")) << r.Output;
  EXPECT_TRUE(Contains(Result(), "\"status\": \"ok\"")) << Result();
  const fs::path pdf = json.string() + ".pdf";

  // The embedded pictures, as poppler lists them: type, width, height, colour.
  std::vector<std::string> listed;
  std::istringstream list(pdfcheck::Tool({"pdfimages", "-list", pdf.string()}));
  std::string row;
  while (std::getline(list, row)) {
    std::istringstream cols(row);
    std::string page, num, type, w, h, colour;
    // The two heading lines of the list drop out here, since neither starts with page number 1.
    if (cols >> page >> num >> type >> w >> h >> colour && page == "1")
      listed.push_back(type + " " + w + "x" + h + " " + colour);
  }
  // Order follows the page, each mask right after its picture. Pictures without see-through pixels
  // must have none, so an extra smask entry fails as well.
  EXPECT_EQ(listed, (std::vector<std::string>{"image 4x2 rgb", "image 2x2 rgb", "image 3x1 rgb",
                                              "smask 3x1 gray", "image 1x8 rgb", "image 20x2 rgb",
                                              "smask 20x2 gray", "image 4x1 rgb"}));

  using pdfcheck::Near;
  pdfcheck::Raster page(pdf, 2);
  // The samples hit the centres of the pixels. one.gif covers 40 x 20 units from (20, 20) with 4 x
  // 2 pixels, so each is 10 units wide and high, and the first has its centre at (25, 25).
  EXPECT_TRUE(Near(page.At(25, 25), red));
  EXPECT_TRUE(Near(page.At(35, 25), green));
  EXPECT_TRUE(Near(page.At(45, 25), green));
  EXPECT_TRUE(Near(page.At(55, 25), red));
  EXPECT_TRUE(Near(page.At(25, 35), blue));
  EXPECT_TRUE(Near(page.At(35, 35), white));
  EXPECT_TRUE(Near(page.At(55, 35), blue));
  EXPECT_TRUE(Near(page.At(90, 30), red)) << "the first frame";
  // Three pixels over 60 units are 20 wide each, with centres at x 30, 50 and 70. The frame starts
  // at the second, so the first is not covered by it.
  EXPECT_TRUE(Near(page.At(30, 70), white)) << "outside the frame";
  EXPECT_TRUE(Near(page.At(50, 70), red));
  EXPECT_TRUE(Near(page.At(70, 70), white)) << "the transparent colour";
  // Eight rows over 40 units are 5 high, so row y has its centre at 60 + 2.5 + 5y. The expected
  // colour comes from rowColours, the order on the screen, not from the order sent.
  for (int y = 0; y < 8; ++y)
    EXPECT_TRUE(Near(page.At(105, 62.5 + 5 * y), table[rowColours[y]])) << "row " << y;
  // Both ends and the middle are sampled, so a row that is filled in part or shifted is noticed.
  for (double x : {22.0, 40.0, 58.0}) {
    EXPECT_TRUE(Near(page.At(x, 115), white)) << "above the frame, x " << x;
    EXPECT_TRUE(Near(page.At(x, 125), blue)) << "the frame, x " << x;
  }
  const std::array<int, 3> black{0, 0, 0};
  EXPECT_TRUE(Near(page.At(85, 115), red));
  EXPECT_TRUE(Near(page.At(95, 115), green));
  EXPECT_TRUE(Near(page.At(105, 115), black)) << "index 2 of a 2-colour table";
  EXPECT_TRUE(Near(page.At(115, 115), black)) << "index 3 of a 2-colour table";

  // Cut inside the picture's data, and no picture at all.
  std::string one = kwtest::ReadFile(Work.path() / "one.gif");
  // The four bytes removed are the trailer, the closing zero block and the last two of five data
  // bytes. The block still announces five, so the reader runs out of data inside the picture.
  kwtest::WriteFile(Work.path() / "cut.gif", one.substr(0, one.size() - 4));
  kwtest::WriteFile(Work.path() / "empty.gif", GifFile(2, 2, table, {}));
  // A good picture comes first on the page, so the failure happens after work on the PDF's content
  // has a reason to have begun. Even then no file may remain.
  for (const char *name : {"cut.gif", "empty.gif"}) {
    SCOPED_TRACE(name);
    // The PDF of the successful run above would otherwise still be there and fail the last check.
    fs::remove(pdf);
    kwtest::WriteFile(json, "{\"elements\": [" + image("one.gif", 20, 20, 40, 20) + ", " +
                                image(name, 80, 20, 20, 20) + "]}");
    r = Govlink({"makepdf", json.string()});
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    const std::string res = Result();
    EXPECT_TRUE(Contains(res, "\"status\": \"error\"")) << res;
    EXPECT_TRUE(Contains(res, "\"error\": \"failed to write PDF: cannot read GIF file: ")) << res;
    EXPECT_TRUE(Contains(res, name)) << res;
    EXPECT_FALSE(fs::exists(pdf));
  }
}

// A PNG of one black pixel whose header claims `width` x `height`, in
// colour (type 2) or colour with alpha (type 6).
std::string PngClaiming(std::uint32_t width, std::uint32_t height, char colourType = '\x02')
{
  // The CRC-32 that PNG uses, one bit at a time. 0u - (c & 1u) is all ones when the lowest bit is
  // set and zero when it is not, so the polynomial is applied without a branch. The result for
  // "IEND" is AE426082.
  auto crc = [](const std::string &bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k)
        c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  // PNG stores numbers high byte first: 200000 is 0x00030D40 and becomes 00 03 0D 40.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  // The length counts the data alone, while the checksum covers type and data. Both are correct
  // here, so a reader has no reason but the claimed size to refuse the file.
  auto chunk = [&](const std::string &type, const std::string &data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  // Row filter 0 and three zero bytes, stored (not compressed) in a zlib stream.
  const std::string idat("\x78\x01\x01\x04\x00\xFB\xFF\x00\x00\x00\x00\x00\x04\x00\x01", 15);
  // The header's 13 bytes are width, height, 8 bits per channel, the colour type and three zeros
  // for compression, filter and interlacing. The pixel data fits a single pixel of type 2, so
  // PngClaiming(1, 1) is a whole picture and the larger claims are not.
  return std::string("\x89PNG\r\n\x1A\n", 8) +
         chunk("IHDR", be32(width) + be32(height) + std::string("\x08", 1) + colourType +
                           std::string("\x00\x00\x00", 3)) +
         chunk("IDAT", idat) + chunk("IEND", "");
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by a macro, Clang through __has_feature. That test is nested
// because a preprocessor without __has_feature could not parse it on the same line. The macro
// decides below how the memory of govlink is watched and bounded.
#define KW_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_TEST_ASAN 1
#endif
#endif

// A pixel whose index is past a short colour table is black by the rule,
// never by what lies behind the table: the memory checker sees a read there
// wherever it lands, as AddressSanitizer does in its build.
TEST_F(FileCommands, AGifPixelPastItsColourTableReadsNothingBehindIt)
{
  const std::vector<std::array<int, 3>> table{{255, 0, 0}, {0, 255, 0}};
  // Two colours and the pixels 0 1 2 3.
  kwtest::WriteFile(Work.path() / "short.gif",
                    GifFile(4, 1, table, {{0, 0, 4, 1, {0, 1, 2, 3}}}, 2));
  const fs::path json = Work.path() / "page.json";
  kwtest::WriteFile(json, "{\"elements\": [{\"type\": \"image\", \"x\": 10, \"y\": 10, "
                          "\"width\": 40, \"height\": 10, \"path\": \"" +
                              (Work.path() / "short.gif").string() + "\"}]}");
#ifdef KW_TEST_ASAN
  // An AddressSanitizer build stops with a failing exit code at the first bad read, so the plain
  // run is enough.
  const auto r = Govlink({"makepdf", json.string()});
#else
  // Without --error-exitcode valgrind would pass on the program's own exit code and a bad read
  // would go unnoticed. The program runs much slower this way, hence 300 seconds.
  const auto r =
      kwtest::RunProcess({"valgrind", "-q", "--error-exitcode=99", "--leak-check=no",
                          kwtest::ProgramPath("govlink").string(), "makepdf", json.string()},
                         300, {"TMPDIR=" + Tmp.path().string()});
#endif
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  pdfcheck::Raster page(json.string() + ".pdf", 2);
  using pdfcheck::Near;
  // Four pixels over 40 units from x = 10 have their centres at 15, 25, 35 and 45.
  EXPECT_TRUE(Near(page.At(15, 15), {255, 0, 0}));
  EXPECT_TRUE(Near(page.At(25, 15), {0, 255, 0}));
  EXPECT_TRUE(Near(page.At(35, 15), {0, 0, 0}));
  EXPECT_TRUE(Near(page.At(45, 15), {0, 0, 0}));
}

// What a picture may take is bounded by its size as the file's header
// declares it (pixels times channels, the mask counted): a picture past the
// bound is refused before anything is allocated, a clear error naming the
// file and no PDF, not an abort; one within it is placed. govlink runs with
// its memory bounded, so that an allocation past what a logo needs fails
// alike on any machine: its address space in the normal build, every single
// allocation under AddressSanitizer (which cannot run in a bounded address
// space).
TEST_F(FileCommands, MakePdfRefusesPicturesTooLargeToHold)
{
  const std::vector<std::array<int, 3>> table{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
  // The cases stand on both sides of the bound: 3000 x 4000 x 4 = 48,000,000 bytes are refused,
  // 2480 x 3508 x 4 = 34,799,360 are placed. widest.gif needs about 17 billion bytes, more than 32
  // bits can count. In frame.gif the screen is 1 x 1 and the frame's far corner, at 60000 x 60000,
  // makes the size.
  const struct
  {
    const char *Name;
    std::string Bytes;
    const char *Kind; // nullptr: placed
  } cases[] = {
      // 43 bytes: a 10 000 x 10 000 screen and one 2 x 2 frame (400 MB of colour and mask).
      {"screen.gif", GifFile(10000, 10000, table, {{0, 0, 2, 2, {0, 0, 0, 0}}}), "GIF"},
      {"widest.gif", GifFile(65535, 65535, table, {{0, 0, 1, 1, {0}}}), "GIF"},
      {"frame.gif", GifFile(1, 1, table, {{40000, 40000, 20000, 20000, {0}}}), "GIF"},
      // 3 000 x 4 000 in colour with its mask: 48 MB.
      {"below.gif", GifFile(3000, 1, table, {{0, 3999, 1, 1, {0}}}), "GIF"},
      {"rgba.png", PngClaiming(10000, 10000, '\x06'), "PNG"},
      {"huge.png", PngClaiming(200000, 200000), "PNG"},
      // An A4 page at 300 dpi with its mask fits.
      {"page.gif", GifFile(2480, 3508, table, {{0, 0, 1, 1, {0}}}), nullptr},
  };
  // A picture that can be placed, put first on each page, so that the refusal belongs to the
  // second one.
  kwtest::WriteFile(Work.path() / "small.png", PngClaiming(1, 1));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    kwtest::WriteFile(Work.path() / c.Name, c.Bytes);
    const fs::path json = Work.path() / "page.json";
    const fs::path pdf = json.string() + ".pdf";
    fs::remove(pdf);
    auto image = [&](const std::string &name) {
      return "{\"type\": \"image\", \"x\": 10, \"y\": 10, \"width\": 20, \"height\": 20, "
             "\"path\": \"" +
             (Work.path() / name).string() + "\"}";
    };
    kwtest::WriteFile(json, "{\"elements\": [" + image("small.png") + ", " + image(c.Name) + "]}");
#ifdef KW_TEST_ASAN
    // The limit is 64 MB for one allocation. Leak detection is off because its report would change
    // the exit code the test compares.
    auto r = kwtest::RunProcess(
        {kwtest::ProgramPath("govlink").string(), "makepdf", json.string()}, 60,
        {"TMPDIR=" + Tmp.path().string(), "ASAN_OPTIONS=detect_leaks=0:max_allocation_size_mb=64"});
#else
    // ulimit -v counts in KiB, so the address space ends at about 1.5 GB. It is set in the shell
    // and kept by govlink through exec.
    auto r = kwtest::RunProcess({"/bin/sh", "-c", "cd \"$0\" && ulimit -v 1500000 && exec \"$@\"",
                                 Work.path().string(), kwtest::ProgramPath("govlink").string(),
                                 "makepdf", json.string()},
                                60, {"TMPDIR=" + Tmp.path().string()});
#endif
    const std::string res = Result();
    // The one picture within the bound must succeed under the same memory limits, which shows that
    // the limits themselves do not cause the refusals.
    if (!c.Kind) {
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
      EXPECT_TRUE(Contains(res, "\"status\": \"ok\"")) << res;
      EXPECT_TRUE(fs::exists(pdf));
      continue;
    }
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_TRUE(Contains(res, std::string("\"error\": \"failed to write PDF: cannot read ") +
                                  c.Kind + " file: "))
        << res;
    EXPECT_TRUE(Contains(res, "bytes a picture may hold")) << res;
    EXPECT_TRUE(Contains(res, c.Name)) << res;
    EXPECT_FALSE(fs::exists(pdf));
  }
}

// A folder named where a file is read ends in the command's own error and a
// result file, never in an abort: each reader of a named file.
TEST_F(FileCommands, AFolderNamedAsAFileIsRefusedWithTheCommandsError)
{
  const fs::path dir = Work.path() / "folder.xml";
  fs::create_directories(dir);
  // The common end of the messages; each command puts its own words in front.
  const std::string isFolder = "open " + dir.string() + ": is a folder";
  const fs::path page = Work.path() / "page.json";
  kwtest::WriteFile(page, "{\"elements\": [{\"type\": \"image\", \"x\": 10, \"y\": 10, "
                          "\"width\": 20, \"height\": 20, \"path\": \"" +
                              dir.string() + "\"}]}");
  // Error is the start of the expected text. It is empty for "verify", where it is enough that the
  // result names some error. Message is compared when it is not empty.
  const struct
  {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Error, Message;
  } cases[] = {
      {{"loadcert", "-f", dir.string()}, 1, "reading certificate file failed: " + isFolder},
      {{"makepdf", dir.string()}, 1, "failed to read JSON file: " + isFolder},
      {{"makepdf", page.string()}, 1, "failed to write PDF: cannot read image file: " + isFolder},
      {{"makeinvoicepdf", "-l", dir.string()}, 1, "failed to open invoice XML: " + isFolder},
      // Without -l a failed generation is a result of the run.
      {{"makeinvoicepdf", dir.string()},
       0,
       "failed to open invoice XML: " + isFolder,
       "Both generators failed"},
      {{"installcert", "-c", dir.string(), "-p", "x"}, 1, "loading P12: " + isFolder},
      {{"verify", dir.string()}, 1, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
    auto r = Govlink(c.Args);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Output;
    // This is what the GNU C++ library prints when an exception is not caught, so it separates an
    // abort from an ordinary failure.
    EXPECT_FALSE(Contains(r.Output, "terminate called")) << r.Output;
    const std::string res = Result();
    EXPECT_TRUE(Contains(res, "\"status\": \"error\"")) << res;
    EXPECT_TRUE(Contains(res, "\"command\": \"" + c.Args[0] + "\"")) << res;
    // The closing quote is left out on purpose of the match: the reported text may go on after
    // c.Error.
    EXPECT_TRUE(Contains(res, "\"error\": \"" + c.Error)) << res;
    if (!c.Message.empty()) {
      EXPECT_TRUE(Contains(res, "\"message\": \"" + c.Message + "\"")) << res;
    }
  }
  // Checked after all cases, for the names the two PDF commands would choose by themselves: the
  // JSON name with ".pdf" added, and the invoice name with its ending replaced.
  EXPECT_FALSE(fs::exists(page.string() + ".pdf"));
  EXPECT_FALSE(fs::exists(Work.path() / "folder.pdf"));
}

class InvoicePdf : public FileCommands
{
protected:
  void SetUp() override
  {
    // The base class writes the configuration; without this call the commands would run without
    // it.
    FileCommands::SetUp();
    // The dot is in the folder's name and the file has no ending. Cutting the whole path at its
    // last dot would give "dir.pdf" instead of "dir.v2/inv.pdf".
    fs::create_directories(Work.path() / "dir.v2");
    fs::copy_file(kwtest::DataDir() / "govlink" / "pdfgen" / "invoice-prefixed.xml",
                  Work.path() / "dir.v2" / "inv");
  }
  // A generator on the search path with this shell body.
  std::string GeneratorPath(const std::string &body)
  {
    // The script is found because its folder comes first on the returned path. The system folders
    // stay behind it so that the script's own commands are found too. The path takes effect when
    // it is passed to RunIn.
    fs::path bin = Work.path() / "bin";
    fs::create_directories(bin);
    kwtest::WriteFile(bin / "ksef-pdf-generator", "#!/bin/sh\n" + body + "\n");
    ::chmod((bin / "ksef-pdf-generator").c_str(), 0755);
    return bin.string() + ":/usr/bin:/bin";
  }
};

TEST_F(InvoicePdf, WithoutGeneratorThePreviewIsMadeBesideTheInput)
{
  // An empty -o counts as not given, so the name is derived from the input. Govlink uses the plain
  // search path, which has no generator from this test.
  auto r = Govlink({"makeinvoicepdf", "dir.v2/inv", "-o", ""});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::string res = Result();
  for (const char *part :
       {"\"status\": \"ok\"", "\"file_path\": \"dir.v2/inv.pdf\"", "\"used_exe\": false",
        "\"used_generator\": \"legacy_brell\"",
        "\"message\": \"PDF generated with legacy Brell generator (exe unavailable)\"",
        "\"ksef-pdf-generator failed: ksef-pdf-generator not found next to application or in "
        "PATH \u2014 falling back to legacy Brell generator.\"",
        "\"duration_ms\": "})
    EXPECT_TRUE(Contains(res, part)) << part << "\n" << res;
  // Reading the text back shows that the Polish letters are stored as real characters and not just
  // drawn as shapes.
  std::string text =
      kwtest::RunProcess({"pdftotext", (Work.path() / "dir.v2/inv.pdf").string(), "-"}).Output;
  EXPECT_TRUE(Contains(text, "Zażółć gęślą jaźń Sp. z o.o.")) << text;
}

TEST_F(InvoicePdf, OutsideGeneratorOnThePathIsUsed)
{
  // The generator receives the output file as its third argument. printf turns %% into a single
  // percent sign.
  std::string path = GeneratorPath("printf '%%PDF-1.4 outside' > \"$3\"");
  auto r = RunIn(Work.path(), {"makeinvoicepdf", "dir.v2/inv"}, path);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::string res = Result();
  // The outside generator's file is reported with its full path, whereas the built-in renderer
  // keeps the relative path it was given.
  for (const std::string &part :
       {std::string("\"status\": \"ok\""), std::string("\"used_exe\": true"),
        std::string("\"used_generator\": \"ksef-pdf-generator.exe\""),
        "\"file_path\": \"" + (Work.path() / "dir.v2/inv.pdf").string() + "\"",
        std::string("\"message\": \"PDF generated successfully\"")})
    EXPECT_TRUE(Contains(res, part)) << part << "\n" << res;
  EXPECT_FALSE(Contains(res, "warnings"));
  // The exact bytes show that the file is the script's, neither rewritten nor replaced by the
  // built-in renderer.
  EXPECT_EQ(kwtest::ReadFile(Work.path() / "dir.v2/inv.pdf"), "%PDF-1.4 outside");

  // -l skips it.
  r = RunIn(Work.path(), {"makeinvoicepdf", "dir.v2/inv", "-l", "-o", "legacy.pdf"}, path);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  res = Result();
  EXPECT_TRUE(Contains(res, "\"used_generator\": \"legacy_brell\"")) << res;
  // With -l the outside generator is not tried at all, so the key is absent and not merely false.
  EXPECT_FALSE(Contains(res, "used_exe")) << res;
  // The line end after the version tells this file from the script's, which has " outside" there.
  EXPECT_TRUE(kwtest::ReadFile(Work.path() / "legacy.pdf").starts_with("%PDF-1.4\n"));
}

TEST_F(InvoicePdf, FailingGeneratorFallsBackAndBothFailingIsAResult)
{
  // The script prints a word and fails. Both the exit status and the word have to appear in the
  // warning.
  std::string path = GeneratorPath("echo broken; exit 1");
  auto r = RunIn(Work.path(), {"makeinvoicepdf", "dir.v2/inv", "-o", "out.pdf"}, path);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::string res = Result();
  EXPECT_TRUE(Contains(res, "\"ksef-pdf-generator failed: exit status 1; output: broken \u2014 "))
      << res;
  EXPECT_TRUE(Contains(res, "\"used_exe\": false")) << res;
  EXPECT_TRUE(fs::exists(Work.path() / "out.pdf"));

  // The input does not exist. With -l this is a failed command with exit code 1; the same file
  // without -l below gives exit code 0 and an error status in the result.
  r = RunIn(Work.path(), {"makeinvoicepdf", "missing.xml", "-l"}, path);
  EXPECT_EQ(r.ExitCode, 1) << "the built-in renderer alone goes to the error path";
  EXPECT_TRUE(Contains(Result(), "\"error\": \"failed to open invoice XML: ")) << Result();

  r = RunIn(Work.path(), {"makeinvoicepdf", "missing.xml"}, path);
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  res = Result();
  EXPECT_TRUE(Contains(res, "\"status\": \"error\"")) << res;
  EXPECT_TRUE(Contains(res, "\"error\": \"failed to open invoice XML: ")) << res;
  EXPECT_TRUE(Contains(res, "\"message\": \"Both generators failed\"")) << res;
  // The reason names the missing file, not "exit status 1; output: broken", so the input was
  // checked before the script could run.
  EXPECT_TRUE(Contains(res, "\"ksef-pdf-generator failed: cannot access missing.xml \u2014 "))
      << "the outside attempt's reason\n"
      << res;
}

// A file that is no FA(3) invoice gives no PDF from either road.
TEST_F(InvoicePdf, WhatIsNoInvoiceGivesAnErrorAndNoPdf)
{
  // Nothing at all, plain text, XML with another root, and a root named Faktura in a different
  // namespace: the name of the root alone is not enough.
  for (const char *text : {"", "hello world", "<a>b</a>",
                           "<Faktura xmlns=\"http://crd.gov.pl/wzor/2023/06/29/12648/\"/>"}) {
    kwtest::WriteFile(Work.path() / "no.xml", text);
    auto r = Govlink({"makeinvoicepdf", "no.xml", "-o", "no.pdf"});
    EXPECT_EQ(r.ExitCode, 0) << text << "\n" << r.Output;
    std::string res = Result();
    EXPECT_TRUE(Contains(res, "\"status\": \"error\"")) << text << "\n" << res;
    EXPECT_TRUE(Contains(res, "is not an FA(3) invoice")) << text << "\n" << res;
    EXPECT_FALSE(fs::exists(Work.path() / "no.pdf")) << text;

    // The same file with the built-in renderer alone: same reason, but the exit code is 1.
    r = Govlink({"makeinvoicepdf", "no.xml", "-l", "-o", "no.pdf"});
    EXPECT_EQ(r.ExitCode, 1) << text << "\n" << r.Output;
    EXPECT_TRUE(Contains(Result(), "is not an FA(3) invoice")) << text << "\n" << Result();
    EXPECT_FALSE(fs::exists(Work.path() / "no.pdf")) << text;
  }
}

// An invoice root whose tags cross further on is an invoice the parser
// refuses: its text, not "no Faktura root".
TEST_F(InvoicePdf, CrossingTagsUnderTheInvoiceRootAreAParseError)
{
  kwtest::WriteFile(
      Work.path() / "cross.xml",
      "<?xml version=\"1.0\"?>\n<Faktura "
      "xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">\n<Fa><P_2>FV/1</Fa></P_2>\n"
      "</Faktura>\n");
  const std::string why =
      "failed to parse invoice XML: XML syntax error on line 3: element <P_2> closed by </Fa>";
  // The result file writes "<" and ">" as \u003c and \u003e.
  const std::string inJson = std::regex_replace(std::regex_replace(why, std::regex("<"), "\\u003c"),
                                                std::regex(">"), "\\u003e");
  auto r = Govlink({"makeinvoicepdf", "cross.xml", "-l", "-o", "cross.pdf"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Error: " + why)) << r.Output;
  EXPECT_TRUE(Contains(Result(), "\"error\": \"" + inJson + "\"")) << Result();
  EXPECT_FALSE(fs::exists(Work.path() / "cross.pdf"));

  // Without -l the outside attempt and the fallback both fail, and the result still has to carry
  // the parser's message and not the general one about the invoice form.
  r = Govlink({"makeinvoicepdf", "cross.xml", "-o", "cross.pdf"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  const std::string res = Result();
  EXPECT_TRUE(Contains(res, "\"status\": \"error\"")) << res;
  EXPECT_TRUE(Contains(res, "\"error\": \"" + inJson + "\"")) << res;
  EXPECT_FALSE(Contains(res, "is not an FA(3) invoice")) << res;
  EXPECT_FALSE(fs::exists(Work.path() / "cross.pdf"));
}

} // namespace
