// The form of "output.json": the desktop program reads it byte by byte as the
// golden files in tests/data/govlink show.
#include "resultfile.h"

#include "internal/ksef2api/records.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string Golden(const char *name)
{
  return kwtest::ReadFile(kwtest::DataDir() / "govlink" / name);
}

TEST(ResultFile, EmptyRecordHasAllFourMembersAndNoFinalLineFeed)
{
  govlink::TJsonOutput out;
  auto text = out.Encode();
  ASSERT_TRUE(text.has_value()) << text.error().Message();
  EXPECT_EQ(*text,
            "{\n  \"status\": \"\",\n  \"error\": \"\",\n  \"command\": \"\",\n  \"Data\": {}\n}");
}

TEST(ResultFile, ValuesOfEveryKindInSortedOrderMatchTheGoldenFile)
{
  govlink::TJsonOutput out;
  out.Status = "error";
  out.Error = "error sending file: \"a&b<c>.xml\", XML validation failed: line\n2\ttab";
  out.Command = "getcertlist";
  // Inserted out of order: the file sorts by bytes (upper case first).
  out.SetInt("TotalShown", 0);
  out.SetRecord("Certificates", std::vector<ksef2api::CertificateLimit>{});
  out.SetBool("HasMore", false);
  out.SetString("Environment", "demo");
  out.SetNull("Sessions");
  out.SetInt("TotalBytes", -1);
  out.SetRecord("CertificateLimit", ksef2api::CertificateLimit{5, 3});
  out.SetString("AuthRequestFile", "/home/u/a&b/<x>\u2028.xml");
  out.SetValue("warnings", [](ksef2api::JsonWriter &w) {
    w.BeginArray();
    w.String("first");
    w.String("second");
    w.EndArray();
  });
  auto text = out.Encode();
  ASSERT_TRUE(text.has_value()) << text.error().Message();
  EXPECT_EQ(*text, Golden("output-value-kinds.json"));
}

TEST(ResultFile, SaveReplacesTheFileAndReportsWhereItWent)
{
  kwtest::TempDir dir;
  fs::path folder = dir.path() / "not-yet" / "govlink";
  govlink::TJsonOutput out;
  out.Status = "ok";
  out.Command = "publickeys";
  out.SetString("Environment", "test");
  kwtest::WriteFile(dir.path() / "old.json", "x");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(govlink::saveOutputJson(out, folder).has_value());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Output saved to " + (folder / "output.json").string() + "\n");
  EXPECT_EQ(kwtest::ReadFile(folder / "output.json"), *out.Encode());
  EXPECT_FALSE(fs::exists(folder / "output.json.tmp"));

  // A folder in the file's place: reported, no failure of the run.
  fs::remove(folder / "output.json");
  fs::create_directories(folder / "output.json");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(govlink::saveOutputJson(out, folder).has_value());
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said.rfind("ERROR: Can't create output JSON file: open " +
                           (folder / "output.json").string() + ": ",
                       0),
            0u)
      << said;
  EXPECT_EQ(said.find("Output saved"), std::string::npos) << said;
  EXPECT_TRUE(fs::is_directory(folder / "output.json"));
}

} // namespace
