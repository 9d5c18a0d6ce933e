/*
 * Tests how records are kept in encrypted files: a record becomes JSON, is encrypted with the key
 * from the Secret Service, and is stored as Base64 of the IV followed by the cipher text. Files
 * are read back through LoadEncrypted, and some are also decrypted by the openssl tool, so an
 * error made alike in storing and loading would still show. The key must exist before anything is
 * stored or loaded, which is why the fixture creates it first. The last test feeds in damaged
 * input for each stage of loading and checks which stage reports it.
 */
#include "internal/ksef2api/encfile.h"

#include "common/secretstore.h"
#include "internal/ksef2api/localkey.h"
#include "internal/ksef2api/localstore.h"
#include "support/privatekeyring.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace ksef2api;

// openssl takes key and IV as plain hex without separators.
std::string Hex(const Bytes &b)
{
  static const char *d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

Bytes Seq(std::size_t n, std::uint8_t start)
{
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<std::uint8_t>(start + i);
  return b;
}

// The mask drops the file type but keeps the setuid, setgid and sticky bits, so comparing with
// 0600 also fails if one of those is set.
unsigned Mode(const fs::path &p)
{
  struct stat st;
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class EncFile : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // InitEncryption writes to whichever Secret Service the process reaches, so it runs only once
    // the private keyring is in place.
    if (!kwtest::InPrivateKeyring())
      return;
    ASSERT_TRUE(InitEncryption());
  }

  // Decrypts a stored file with the openssl tool and the key read straight
  // from the Secret Service, independent of our own decryption.
  std::string DecryptWithTool(const fs::path &file)
  {
    // A lookup can fail, or succeed without finding an entry. That is why two conditions are
    // checked here and the value is dereferenced twice below.
    auto keyText = kwsecret::Lookup(EncKeyService, EncKeyUser);
    EXPECT_TRUE(keyText && keyText->has_value());
    auto key = Base64Decode(**keyText);
    auto raw = Base64Decode(kwtest::ReadFile(file));
    EXPECT_TRUE(key && raw);
    // The smallest valid file holds 32 bytes: 16 of IV and one cipher block.
    EXPECT_GE(raw->size(), 32u);
    // The temporary stream is destroyed at the end of this statement, so body.bin is closed before
    // the tool opens it. The IV is left out because the tool gets it as an argument.
    std::ofstream(Dir.path() / "body.bin", std::ios::binary)
        .write(reinterpret_cast<const char *>(raw->data() + 16),
               static_cast<std::streamsize>(raw->size() - 16));
    auto r = kwtest::RunProcess({"openssl", "enc", "-d", "-aes-256-cbc", "-K", Hex(*key), "-iv",
                                 Hex(Bytes(raw->begin(), raw->begin() + 16)), "-in",
                                 (Dir.path() / "body.bin").string(), "-out",
                                 (Dir.path() / "plain.txt").string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return kwtest::ReadFile(Dir.path() / "plain.txt");
  }

  kwtest::TempDir Dir;
};

TEST_F(EncFile, StoresAndLoadsTokenAndSessionRecords)
{
  KW_IN_PRIVATE_KEYRING();
  const fs::path tokenFile = Dir.path() / AccessTokenFileName("5260250274");
  // The token mixes characters that JSON output escapes here (<, & and >) with Polish letters that
  // must stay as UTF-8. The time has 120000000 nanoseconds and an offset of 3600 seconds, expected
  // as ".12" and "+01:00".
  TokenInfo token{"eyJhbGciOi<&>zażółć", Time::FromCivil(2026, 12, 15, 7, 30, 0, 120000000, 3600)};
  ASSERT_TRUE(StoreEncrypted(tokenFile, token));
  EXPECT_EQ(
      DecryptWithTool(tokenFile),
      R"({"token":"eyJhbGciOi\u003c\u0026\u003ezażółć","validUntil":"2026-12-15T07:30:00.12+01:00"})");
  // The result carries both Record and Err, so a caller can still look at Record after a failure.
  auto t = LoadEncrypted<TokenInfo>(tokenFile);
  ASSERT_TRUE(t) << t.Err->Message();
  EXPECT_EQ(t.Record.Token, token.Token);
  EXPECT_EQ(t.Record.ValidUntil, token.ValidUntil); // instant and offset kept

  const fs::path sessionFile = Dir.path() / SessionDataFileName("5260250274");
  SessionData open{"20261215-SO-2F3C4D5E6A-1B2C3D4E5F-AB", Time::FromCivil(2026, 12, 16),
                   Seq(32, 1), Seq(16, 200)};
  ASSERT_TRUE(StoreEncrypted(sessionFile, open));
  auto s = LoadEncrypted<SessionData>(sessionFile);
  ASSERT_TRUE(s) << s.Err->Message();
  EXPECT_EQ(s.Record, open);

  // The closed session: the empty record, with null key and IV.
  ASSERT_TRUE(StoreEncrypted(sessionFile, SessionData{}));
  // Empty byte fields are written as null, not as "", and the unset time as the first day of year
  // 1. Loading must turn both back into the default values.
  EXPECT_EQ(
      DecryptWithTool(sessionFile),
      R"({"ReferenceNumber":"","ValidUntil":"0001-01-01T00:00:00Z","SymmetricKey":null,"Iv":null})");
  auto closed = LoadEncrypted<SessionData>(sessionFile);
  ASSERT_TRUE(closed) << closed.Err->Message();
  EXPECT_EQ(closed.Record, SessionData{});
}

TEST_F(EncFile, EveryStoreWritesAFreshPrivateFile)
{
  KW_IN_PRIVATE_KEYRING();
  const fs::path file = Dir.path() / ".refresh_token_1";
  // An older file with wider rights is replaced by one for the owner only.
  kwtest::WriteFile(file, "old");
  ::chmod(file.c_str(), 0644);
  TokenInfo token{"refresh", Time::FromCivil(2027, 1, 1)};
  ASSERT_TRUE(StoreEncrypted(file, token));
  // Both stores use the same path, so the first text has to be read before the second store
  // replaces it.
  const std::string first = kwtest::ReadFile(file);
  EXPECT_EQ(Mode(file), 0600u);
  ASSERT_TRUE(StoreEncrypted(file, token));
  const std::string second = kwtest::ReadFile(file);
  EXPECT_EQ(Mode(file), 0600u);

  // Fresh IV: the same record gives another text, both load to the record.
  EXPECT_NE(first, second);
  // The 16 bytes of IV are 128 bits, and 22 Base64 characters carry 132, so this stretch covers
  // the whole IV and 4 bits of the first cipher block.
  EXPECT_NE(first.substr(0, 22), second.substr(0, 22));
  // The file is one line of Base64, without wrapping and without a newline at the end.
  EXPECT_EQ(first.find('\n'), std::string::npos);
  for (const auto &text : {first, second}) {
    kwtest::WriteFile(file, text);
    auto back = LoadEncrypted<TokenInfo>(file);
    ASSERT_TRUE(back) << back.Err->Message();
    EXPECT_EQ(back.Record.Token, "refresh");
  }
  // Nothing but the file itself is left in the folder.
  std::vector<fs::path> names;
  // The iterator lists dot files as well, so a hidden temporary file left by a store would show up
  // here.
  for (const auto &e : fs::directory_iterator(Dir.path()))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<fs::path>{".refresh_token_1"});

  // Storing does not create the parent folder; a missing one comes back as an error.
  auto noFolder = StoreEncrypted(Dir.path() / "missing" / ".refresh_token_1", token);
  ASSERT_FALSE(noFolder);
  EXPECT_EQ(noFolder.error().Message().rfind("write error: ", 0), 0u);
}

TEST_F(EncFile, DamagedOrForeignFilesAreRefused)
{
  KW_IN_PRIVATE_KEYRING();
  // Text-level forms that never reach the JSON decoder.
  const std::string pkcs7 = "decrypt error: invalid PKCS7 data (empty or not padded)";
  // A usable file needs 16 bytes of IV plus at least one whole block. 16 bytes have no block, 31
  // are one byte short, and 36 leave 20 bytes, a block and 4 more.
  struct Case
  {
    const char *Name;
    std::string Content;
    std::string Error; // expected text, or its prefix when it ends in ": "
  } cases[] = {
      {"empty", "", pkcs7},
      {"IV only", Base64Encode(Seq(16, 0)), pkcs7},
      {"31 bytes", Base64Encode(Seq(31, 0)), pkcs7},
      {"IV and a part block", Base64Encode(Seq(36, 0)), pkcs7},
      {"not Base64", "this is no base64!", "decrypt error: "},
      {"unpadded Base64", "QUFBQU", "decrypt error: "},
  };
  for (const auto &c : cases) {
    const fs::path file = Dir.path() / ".access_token_1";
    kwtest::WriteFile(file, c.Content);
    auto r = LoadEncrypted<TokenInfo>(file);
    ASSERT_FALSE(r) << c.Name;
    const std::string &msg = r.Err->Message();
    // The pkcs7 text does not end in ": ", so it is compared in full; the Base64 failures are
    // compared only up to the detail that follows.
    if (c.Error.ends_with(": "))
      EXPECT_EQ(msg.rfind(c.Error, 0), 0u) << c.Name << ": " << msg;
    else
      EXPECT_EQ(msg, c.Error) << c.Name;
    EXPECT_EQ(r.Record.Token, "") << c.Name;
  }

  // Encrypted under another key: the padding check or the JSON reading fails.
  {
    std::ofstream(Dir.path() / "p.json") << R"({"token":"x","validUntil":"2027-01-01T00:00:00Z"})";
    auto r = kwtest::RunProcess({"openssl", "enc", "-aes-256-cbc", "-K", Hex(Seq(32, 77)), "-iv",
                                 Hex(Seq(16, 5)), "-in", (Dir.path() / "p.json").string(), "-out",
                                 (Dir.path() / "c.bin").string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::string body = kwtest::ReadFile(Dir.path() / "c.bin");
    // The IV goes in front just as a normal store lays it out, so the key is the only thing wrong
    // with this file.
    Bytes joined = Seq(16, 5);
    joined.insert(joined.end(), body.begin(), body.end());
    kwtest::WriteFile(Dir.path() / "foreign", Base64Encode(joined));
    auto f = LoadEncrypted<TokenInfo>(Dir.path() / "foreign");
    ASSERT_FALSE(f);
    const std::string &msg = f.Err->Message();
    // A wrong key yields random-looking bytes. About once in 256 tries the last byte is 1, which
    // is a valid pad, and then only the JSON reading can refuse the text.
    EXPECT_TRUE(msg.starts_with("decrypt error: ") || msg.starts_with("JSON unmarshal error: "))
        << msg;
  }

  // Decrypts, but is not the record's JSON.
  auto jsonCase = [&](const char *json) {
    // This stores the given text as it is, with the right key and a valid pad, so any error must
    // come from reading the JSON.
    EXPECT_TRUE(StoreEncryptedText(Dir.path() / "j", json));
    return LoadEncrypted<SessionData>(Dir.path() / "j");
  };
  // Reading 100000 nested arrays must end in an error and not exhaust the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // 1e400 is beyond the largest double, about 1.8e308. The last such case shows that the number is
  // refused even under a key the record does not know.
  for (const char *bad : {"not json", "[1,2]", R"({"ReferenceNumber":7})",
                          R"({"ReferenceNumber":1e400})", R"({"Extra":[-1e400]})", deep.c_str()}) {
    auto r = jsonCase(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.Err->Message().rfind("JSON unmarshal error: ", 0), 0u) << r.Err->Message();
  }
  // JSON that decodes in part keeps what was read before the failing field.
  auto part = jsonCase(R"({"ReferenceNumber":"R-1","ValidUntil":"yesterday","Iv":"AAAA"})");
  ASSERT_FALSE(part);
  EXPECT_EQ(part.Err->Message().rfind("JSON unmarshal error: ", 0), 0u);
  EXPECT_EQ(part.Record.ReferenceNumber, "R-1");
  // Unknown keys are ignored, missing ones stay empty.
  auto extra = jsonCase(R"({"ReferenceNumber":"R-2","Extra":{"a":[1]}})");
  ASSERT_TRUE(extra) << extra.Err->Message();
  EXPECT_EQ(extra.Record, (SessionData{"R-2", {}, {}, {}}));

  // Missing or unreadable files.
  auto missing = LoadEncrypted<TokenInfo>(Dir.path() / "nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.Err->Message().rfind("stored data does not exist: ", 0), 0u);
  fs::create_directories(Dir.path() / "folder");
  // A folder exists but cannot be read as a file, so it must not be reported as missing data.
  auto folder = LoadEncrypted<TokenInfo>(Dir.path() / "folder");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.Err->Message().rfind("read error: ", 0), 0u) << folder.Err->Message();
  // A FIFO in the file's place is refused at once instead of waiting for a writer.
  const fs::path fifo = Dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto pipe = LoadEncrypted<TokenInfo>(fifo);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.Err->Message(), "read error: open " + fifo.string() + ": not a regular file");
}

} // namespace
