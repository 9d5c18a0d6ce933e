#include "internal/ksef2api/localkey.h"

#include "common/secretstore.h"
#include "internal/ksef2api/encfile.h"
#include "support/privatekeyring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;

// Death tests start the program afresh, since the Secret Service client may
// already run a thread of its own.
class LocalKey : public ::testing::Test
{
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

std::optional<std::string> StoredKeyText()
{
  auto r = kwsecret::Lookup(ksef2api::EncKeyService, ksef2api::EncKeyUser);
  EXPECT_TRUE(r) << r.error();
  return r ? *r : std::nullopt;
}

TEST_F(LocalKey, CreatedOnceAndNeverReplaced)
{
  KW_IN_PRIVATE_KEYRING();
  ASSERT_FALSE(StoredKeyText());
  EXPECT_FALSE(ksef2api::CheckIsEncKeyInitialized());

  ASSERT_TRUE(ksef2api::InitEncryption());
  EXPECT_TRUE(ksef2api::CheckIsEncKeyInitialized());
  auto first = StoredKeyText();
  ASSERT_TRUE(first);
  // The Secret Service holds text: the 32 bytes as standard Base64.
  EXPECT_THAT(*first, MatchesRegex("[A-Za-z0-9+/]{43}="));
  EXPECT_EQ(ksef2api::LoadEncryptionKey().size(), 32u);

  ASSERT_TRUE(ksef2api::InitEncryption());
  EXPECT_EQ(StoredKeyText(), first);

  // A key of the wrong length is passed on, so that making the cipher fails
  // (an error, not the end of the run).
  ASSERT_TRUE(kwsecret::Store(ksef2api::EncKeyService, ksef2api::EncKeyUser, "t", "AAAA"));
  EXPECT_TRUE(ksef2api::CheckIsEncKeyInitialized());
  EXPECT_EQ(ksef2api::LoadEncryptionKey().size(), 3u);
  auto enc = ksef2api::Crypt("{}");
  ASSERT_FALSE(enc);
  EXPECT_NE(enc.error().Message().find("key size 3"), std::string::npos) << enc.error().Message();
}

TEST_F(LocalKey, MissingKeyEndsTheRunOnlyWhenAFileIsRead)
{
  KW_IN_PRIVATE_KEYRING();
  kwtest::TempDir dir;
  // A missing file is reported before the key is asked for.
  auto none = ksef2api::LoadEncryptedText(dir.path() / ".access_token_1");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message().rfind("stored data does not exist: ", 0), 0u);

  // 48 bytes: an IV and two blocks, so the key is needed to go on.
  std::string stored;
  for (int i = 0; i < 16; ++i)
    stored += "QUFB";
  kwtest::WriteFile(dir.path() / ".access_token_1", stored);
  EXPECT_EXIT(ksef2api::LoadEncryptedText(dir.path() / ".access_token_1"),
              ::testing::ExitedWithCode(1), MatchesRegex("FATAL: [^\n]*local data key[^\n]*\n"));
  EXPECT_EXIT(ksef2api::StoreEncryptedText(dir.path() / ".refresh_token_1", "{}"),
              ::testing::ExitedWithCode(1), MatchesRegex("FATAL: [^\n]*\n"));
  EXPECT_FALSE(fs::exists(dir.path() / ".refresh_token_1"));
}

TEST_F(LocalKey, WithoutASessionBusEveryKeyUseEndsTheRun)
{
  KW_WITHOUT_SECRET_SERVICE();
  EXPECT_FALSE(ksef2api::CheckIsEncKeyInitialized());
  const auto oneLine = MatchesRegex("FATAL: secret service: [^\n]+\n");
  EXPECT_EXIT(ksef2api::InitEncryption(), ::testing::ExitedWithCode(1), oneLine);
  EXPECT_EXIT(ksef2api::LoadEncryptionKey(), ::testing::ExitedWithCode(1), oneLine);
  EXPECT_EXIT(ksef2api::Crypt("{}"), ::testing::ExitedWithCode(1), oneLine);
}

} // namespace
