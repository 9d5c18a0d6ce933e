/*
 * Checks a registry of keys and typed values kept in one JSON file. A TRegistryStore reads the
 * file when constructed and writes its changes on Flush or when destroyed; a TRegistry works on
 * one open key of a store and must not outlive it. Most checks therefore write through one store
 * and read through a new one on the same path, to see what reached the disk. Files that do not
 * read are kept under a ".bad" name, and a notice goes to a list shared by all stores, which tests
 * empty before they count.
 */
#include "platform/registry.h"
#include "support/testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace {

class RegistryTest : public kwtest::HomeTest
{
protected:
  // Lies in the config folder of the test's home, as the first test checks, so it is valid only
  // while the fixture lives.
  QString Path() const { return TRegistryStore::DefaultFilePath(); }
};

} // namespace

TEST_F(RegistryTest, ValuesSurviveReopeningWithTheirTypes)
{
  EXPECT_EQ(Path(), QString::fromStdString((Home.config() / "Tervane/registry.json").string()));
  {
    TRegistryStore store(Path());
    TRegistry reg(&store);
    // Without the create flag a missing key is a plain false, not an exception.
    ASSERT_FALSE(reg.OpenKey("Software\\Tervane\\kwotix3\\Main", false));
    ASSERT_TRUE(reg.OpenKey("Software\\Tervane\\kwotix3\\Main", true));
    reg.WriteString("Zeta", QString::fromUtf8("zażółć \"q\" \\"));
    reg.WriteExpandString("Path", "$HOME/x");
    reg.WriteInteger("Neg", -5);
    // The length is given because the data starts with a zero byte, which would end a C string at
    // once.
    reg.WriteBinaryData("Bin", QByteArray("\x00\x07\xff", 3));
    reg.WriteBinaryData("Empty", QByteArray());
    reg.WriteFloat("Real", 2.5);
    reg.WriteInteger("NEG", 7); // same value, other spelling: replaced in place
  }
  // Another spelling of the key, a fresh store on the same file.
  TRegistryStore again(Path());
  TRegistry reg(&again);
  // Case and the backslashes at either end do not count when a key is looked up.
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\TERVANE\\Kwotix3\\main\\"));
  // Names keep the order and spelling of their first writing: the later "NEG" changed the data of
  // "Neg" but neither its place nor its name.
  EXPECT_EQ(reg.GetValueNames(), QStringList({"Zeta", "Path", "Neg", "Bin", "Empty", "Real"}));
  EXPECT_EQ(reg.ReadString("zeta"), QString::fromUtf8("zażółć \"q\" \\"));
  EXPECT_EQ(reg.GetDataType("Path"), TRegDataType::rdExpandString);
  EXPECT_EQ(reg.ReadString("Path"), "$HOME/x");
  EXPECT_EQ(reg.ReadInteger("neg"), 7);
  EXPECT_EQ(reg.ReadBinaryData("BIN"), QByteArray("\x00\x07\xff", 3));
  EXPECT_EQ(reg.GetDataSize("Empty"), 0);
  EXPECT_EQ(reg.ReadFloat("Real"), 2.5);
  EXPECT_EQ(reg.GetKeyNames(), QStringList());
  EXPECT_TRUE(reg.KeyExists("Software\\Tervane"));
  TRegistry parent(&again);
  ASSERT_TRUE(parent.OpenKeyReadOnly("Software\\Tervane"));
  // Only direct children are listed, so Main, one level further down, is absent.
  EXPECT_EQ(parent.GetKeyNames(), QStringList({"kwotix3"}));

  // Wrong types and read-only writes are errors, not silent defaults.
  EXPECT_THROW(reg.ReadInteger("Zeta"), ERegistryException);
  EXPECT_THROW(reg.ReadBinaryData("Missing"), ERegistryException);
  // A missing string reads as empty, whereas missing binary data throws, as the line above
  // expects.
  EXPECT_EQ(reg.ReadString("Missing"), "");
  // The key was opened read-only, so the write has to be refused.
  EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);

  // The file is the documented JSON form, readable by the owner only.
  const QJsonObject root =
      QJsonDocument::fromJson(QByteArray::fromStdString(kwtest::ReadFile(Path().toStdString())))
          .object();
  const QJsonArray keys = root["keys"].toArray();
  const QJsonObject main = keys.last().toObject();
  EXPECT_EQ(main["path"].toString(), "Software\\Tervane\\kwotix3\\Main");
  const QJsonArray vals = main["values"].toArray();
  EXPECT_EQ(vals[2].toObject()["type"].toString(), "dword");
  // The bytes 00 07 ff split into the six-bit groups 0, 0, 31 and 63, which are A, A, f and / in
  // Base64.
  EXPECT_EQ(vals[3].toObject()["data"].toString(), "AAf/");
  struct stat st;
  ASSERT_EQ(stat(Path().toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, TwoWritersKeepEachOthersValues)
{
  // Both stores load before either has written, so neither knows the other's key from the start.
  TRegistryStore a(Path()), b(Path());
  TRegistry ra(&a), rb(&b);
  ra.OpenKey("Software\\A", true);
  ra.WriteInteger("One", 1);
  rb.OpenKey("Software\\B", true);
  rb.WriteInteger("Two", 2); // pending in b while a writes the file
  EXPECT_TRUE(a.Flush());
  // b has to merge its pending change into the file a has just written. Writing only its own view
  // would lose "One", which b can read afterwards.
  EXPECT_TRUE(b.Flush());
  ASSERT_TRUE(rb.OpenKey("Software\\A", false));
  EXPECT_EQ(rb.ReadInteger("One"), 1);
  rb.DeleteValue("One");
  // No Flush follows, yet the new store c must not find "One", so closing the key has to write the
  // deletion out.
  rb.CloseKey();
  TRegistryStore c(Path());
  EXPECT_FALSE(c.ReadValue("Software\\A", "One"));
  EXPECT_EQ(c.ReadValue("Software\\B", "Two")->Dword, 2u);
  // A key's removal takes its subkeys but not a sibling whose name it begins.
  c.CreateKey("X\\A\\Sub");
  c.CreateKey("X\\AB");
  EXPECT_TRUE(c.DeleteKey("x\\a"));
  EXPECT_FALSE(c.KeyExists("X\\A\\Sub"));
  EXPECT_TRUE(c.KeyExists("X\\AB"));
  EXPECT_TRUE(c.DeleteKey("software"));
  EXPECT_FALSE(c.KeyExists("Software\\B"));
  EXPECT_TRUE(c.Flush());
  EXPECT_FALSE(TRegistryStore(Path()).KeyExists("Software\\A"));
}

TEST_F(RegistryTest, DamagedFileIsKeptAsideAndDefaultsApply)
{
  const std::string good = R"({"format":"kwotix3-registry","version":1,"keys":[)"
                           R"({"path":"K","values":[{"name":"V","type":"dword","data":1}]}]})";
  // The last case is valid JSON with another format name, and it counts as damaged too.
  const std::string cases[] = {
      good.substr(0, good.size() / 2), // truncated
      "",                              // empty
      "\x89PNG garbage",
      R"({"format":"other","keys":[]})",
  };
  // The notice list outlives a single store, so leftovers from earlier would upset the count of
  // one per case.
  TRegistryStore::TakeNotices();
  for (const std::string &content : cases) {
    QFile::remove(Path());
    // A ".bad" file left from the previous round would send the next one to ".bad.1".
    QFile::remove(Path() + ".bad");
    kwtest::WriteFile(Path().toStdString(), content);
    {
      TRegistryStore store(Path());
      EXPECT_FALSE(store.KeyExists("K")) << content;
      // The damaged file is moved, not copied: its own path is free as soon as the store is
      // constructed, and its bytes are unchanged under the new name.
      EXPECT_FALSE(QFile::exists(Path())) << content;
      EXPECT_EQ(kwtest::ReadFile((Path() + ".bad").toStdString()), content);
      const QStringList notices = TRegistryStore::TakeNotices();
      ASSERT_EQ(notices.size(), 1) << content;
      EXPECT_TRUE(notices[0].contains(Path() + ".bad")) << notices[0].toStdString();
      TRegistry reg(&store);
      reg.OpenKey("K", true);
      reg.WriteInteger("V", 2);
    }
    EXPECT_EQ(TRegistryStore(Path()).ReadValue("K", "V")->Dword, 2u) << content;
  }
  // A second damaged file does not replace the first one kept aside.
  kwtest::WriteFile(Path().toStdString(), "{broken");
  {
    TRegistryStore store(Path());
    // Still the content of the last round of the loop, since the newer file took the next free
    // name.
    EXPECT_EQ(kwtest::ReadFile((Path() + ".bad").toStdString()), cases[3]);
    EXPECT_EQ(kwtest::ReadFile((Path() + ".bad.1").toStdString()), "{broken");
  }

  // The good form itself loads, and tells nothing.
  TRegistryStore::TakeNotices();
  kwtest::WriteFile(Path().toStdString(), good);
  EXPECT_EQ(TRegistryStore(Path()).ReadValue("k", "v")->Dword, 1u);
  EXPECT_TRUE(TRegistryStore::TakeNotices().isEmpty());
}

TEST_F(RegistryTest, ValuesThatDoNotReadAreDroppedAndTheRestIsKept)
{
  // Each case: one entry that does not read among good ones.
  const std::string head = R"({"format":"kwotix3-registry","version":1,"keys":[)"
                           R"({"path":"Good","values":[{"name":"A","type":"sz","data":"ala"}]},)";
  const std::string tail = R"(]})";
  // In turn: a negative dword, data that is not Base64, an unknown type, two names differing only
  // in case, an empty key path, and values that are an object instead of an array.
  const std::string cases[] = {
      R"({"path":"K","values":[{"name":"V","type":"dword","data":-1},{"name":"W","type":"dword","data":7}]})",
      R"({"path":"K","values":[{"name":"V","type":"binary","data":"@@"},{"name":"W","type":"dword","data":7}]})",
      R"({"path":"K","values":[{"name":"V","type":"weird","data":1},{"name":"W","type":"dword","data":7}]})",
      R"({"path":"K","values":[{"name":"W","type":"dword","data":7},{"name":"w","type":"sz","data":"twin"}]})",
      R"({"path":"K","values":[{"name":"W","type":"dword","data":7}]},{"path":"","values":[]})",
      R"({"path":"K","values":[{"name":"W","type":"dword","data":7}]},{"path":"Bad","values":{}})",
  };
  for (const std::string &entry : cases) {
    SCOPED_TRACE(entry);
    for (const QString &f : {Path(), Path() + ".bad"})
      QFile::remove(f);
    const std::string content = head + entry + tail;
    kwtest::WriteFile(Path().toStdString(), content);
    TRegistryStore::TakeNotices();
    {
      TRegistryStore store(Path());
      EXPECT_EQ(store.ReadValue("Good", "A")->Text, "ala");
      // In the case with the twins W and w the first one stays, so this reads 7 and not "twin".
      EXPECT_EQ(store.ReadValue("K", "W")->Dword, 7u);
      EXPECT_FALSE(store.ReadValue("K", "V"));
      EXPECT_FALSE(store.KeyExists("Bad"));
      // The kept copy is the whole original, good entries included, so a dropped value can still
      // be found in it.
      EXPECT_EQ(kwtest::ReadFile((Path() + ".bad").toStdString()), content);
      const QStringList notices = TRegistryStore::TakeNotices();
      ASSERT_EQ(notices.size(), 1);
      EXPECT_TRUE(notices[0].contains(Path() + ".bad")) << notices[0].toStdString();
    }
    // What was read is on disk again without any change made.
    TRegistryStore again(Path());
    EXPECT_EQ(again.ReadValue("Good", "A")->Text, "ala");
    EXPECT_EQ(again.ReadValue("K", "W")->Dword, 7u);
    // A bad entry left in the rewritten file would raise a second notice here.
    EXPECT_TRUE(TRegistryStore::TakeNotices().isEmpty());
  }
}

// Writers that flush at the same moment (two programs of the user) must not
// drop each other's values between reading the file and replacing it.
TEST_F(RegistryTest, WritersFlushingTogetherLoseNothing)
{
  constexpr int KRounds = 150;
  // Each thread has its own store and registry, so the two meet only in the file, as separate
  // programs would.
  auto writer = [this](const QString &key) {
    TRegistryStore store(Path());
    TRegistry reg(&store);
    for (int i = 0; i < KRounds; ++i) {
      ASSERT_TRUE(reg.OpenKey(key, true));
      reg.WriteInteger(QStringLiteral("V%1").arg(i), i);
      ASSERT_TRUE(store.Flush());
    }
  };
  std::thread a(writer, QStringLiteral("Software\\A")), b(writer, QStringLiteral("Software\\B"));
  a.join();
  b.join();
  TRegistryStore check(Path());
  for (const char *key : {"Software\\A", "Software\\B"})
    for (int i = 0; i < KRounds; ++i) {
      // A flush that replaced the file from a stale reading would show as a missing number among
      // the 300 values.
      const auto v = check.ReadValue(key, QStringLiteral("V%1").arg(i));
      ASSERT_TRUE(v) << key << " V" << i;
      EXPECT_EQ(v->Dword, uint32_t(i));
    }
}

// A file the program cannot read (another user's) must survive a save: our
// few values would replace everything in it. Root reads any file, so the
// failure is injected through the store's reader.
TEST_F(RegistryTest, AFileThatCannotBeReadIsNotWrittenOver)
{
  const std::string content = R"({"format": "someone else's", "keys": []})";
  kwtest::WriteFile(Path().toStdString(), content);
  // No data together with an error text means the reading failed, which the store must tell apart
  // from a damaged file.
  const auto reader = [](const QString &, QString &error) -> std::optional<QByteArray> {
    error = QStringLiteral("Permission denied");
    return std::nullopt;
  };
  {
    TRegistryStore store(Path(), reader);
    EXPECT_TRUE(store.ReadFailed());
    TRegistry reg(&store);
    ASSERT_TRUE(reg.OpenKey("Software\\Tervane\\kwotix3\\Main", true));
    reg.WriteInteger("StartsCount", 1);
    EXPECT_FALSE(store.Flush());
    // The change stays pending after the refused save, so a later Flush can still write it.
    EXPECT_TRUE(store.HasPendingChanges());
    reg.CloseKey();
  } // the destructors flush too
  EXPECT_EQ(kwtest::ReadFile(Path().toStdString()), content);
  // An unreadable file is not a damaged one, so it is not moved aside either.
  EXPECT_FALSE(QFile::exists(Path() + ".bad"));

  // Once the file is gone the store writes its values.
  TRegistryStore store(Path(), reader);
  TRegistry reg(&store);
  ASSERT_TRUE(reg.OpenKey("k", true));
  reg.WriteInteger("v", 2);
  EXPECT_FALSE(store.Flush());
  QFile::remove(Path());
  // The reader passed in still fails, so the store has to find out by itself that the file is
  // gone.
  EXPECT_TRUE(store.Flush());
  EXPECT_EQ(TRegistryStore(Path()).ReadValue("k", "v")->Dword, 2u);
}
