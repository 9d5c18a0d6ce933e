/*
 * Checks the settings manager and the typed lists it keeps under one registry root. InitAndLoad
 * first declares defaults and then lets stored values replace them, so a default counts only until
 * something is stored. Values with no registry type of their own are stored as binary data, one
 * type byte followed by the payload, while integers and booleans are registry integers. Window
 * bounds travel the same way, through the Forms list, and are fitted to the desktop when loaded.
 */
#include "core/datetimeconv.h"
#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "support/testenv.h"

#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const QString Root = "Software\\Tervane\\kwotix3";

// The manager as the database manager's subclass extends it.
class DbLikeManager : public TSettingsManager
{
public:
  using TSettingsManager::TSettingsManager;
  // The base call comes first: it declares the manager's own keys and runs OnDefineRegSettings, so
  // the database keys are added last and the application's handler does not see them.
  void DefineDefaults() override
  {
    TSettingsManager::DefineDefaults();
    DeclareDbManagerRegKeys(RegMain());
  }
};

class SettingsManagerTest : public kwtest::HomeTest
{
protected:
  QString Path() const { return TRegistryStore::DefaultFilePath(); }
};

} // namespace

TEST_F(SettingsManagerTest, FirstStartWritesDeclaredKeysAndCountsStarts)
{
  // Taken before the first start as a lower bound for the date that start stores.
  const double before = kwdt::Now();
  {
    TRegistryStore store(Path());
    DbLikeManager m(Root, &store);
    m.InitAndLoad();
  }
  TRegistryStore store(Path());
  TRegistry reg(&store);
  ASSERT_TRUE(reg.OpenKeyReadOnly(Root + "\\Main"));
  EXPECT_EQ(reg.ReadInteger("StartsCount"), 1);
  const QByteArray first = reg.ReadBinaryData("FirstStartDate");
  // One type byte and an 8-byte double make 9 bytes; the type byte of a date is 7.
  ASSERT_EQ(first.size(), 9);
  EXPECT_EQ(first[0], 7);
  EXPECT_EQ(reg.ReadInteger("BgColor"), 9667123);
  EXPECT_EQ(reg.ReadInteger("BgColor2"), 536870911);
  for (const char *b :
       {"DbCreateConnDef", "DbAutoConnect", "DbAutoCreate", "DbNotifyLostConnection"}) {
    EXPECT_EQ(reg.GetDataType(b), TRegDataType::rdInteger) << b;
    EXPECT_EQ(reg.ReadInteger(b), 1) << b;
  }
  EXPECT_EQ(reg.ReadInteger("DbSequentialReading"), 0);
  // Settings without a value are not written at all.
  for (const char *n : {"DbConnDef", "Db2ndConnDef", "SelectedSkinName"})
    EXPECT_FALSE(reg.ValueExists(n)) << n;
  EXPECT_TRUE(reg.KeyExists(Root + "\\Forms"));

  // The next start counts on and keeps the first start date.
  {
    DbLikeManager m(Root, &store);
    m.InitAndLoad();
    EXPECT_EQ(m.RegMain().GetInteger("StartsCount"), 2);
    // The tolerance is in days: 1e-6 of a day is about 0.09 seconds.
    EXPECT_GE(m.RegMain().GetDateTime("FirstStartDate"), before - 1e-6);
    // Payload leaves out the type byte, so the stored bytes are compared from the second one on.
    // Equal bytes mean the second start did not write a new date.
    EXPECT_EQ(m.RegMain().GetItemByName("FirstStartDate").Payload(), first.mid(1));
    EXPECT_TRUE(m.RegMain().GetBoolean("DbAutoConnect"));
    EXPECT_TRUE(m.RegMain().IsEmpty("DbConnDef"));
  }
}

TEST_F(SettingsManagerTest, ApplicationDeclaresBetweenManagerAndDatabaseKeys)
{
  TRegistryStore store(Path());
  DbLikeManager m(Root, &store);
  QStringList seen;
  // The names are collected before the handler sets anything, so they show only what was declared
  // ahead of it.
  m.OnDefineRegSettings = [&](TSettingsManager &, TRegSettings &list) {
    for (int i = 0; i < list.Count(); ++i)
      seen << list.GetName(i);
    list.SetInteger("BgColor", 42);
    list.SetBoolean("ItfAutoCreateNewDok", true);
  };
  m.InitAndLoad();
  EXPECT_EQ(seen, QStringList({"StartsCount", "FirstStartDate", "BgColor", "BgColor2"}));
  EXPECT_EQ(m.RegMain().GetInteger("BgColor"), 42);
  // A stored value wins over the default on the next start.
  m.RegMain().SetInteger("BgColor", 7);
  // m is still alive, so its change has to be saved explicitly before the next manager can load
  // it.
  m.SaveAll();
  DbLikeManager next(Root, &store);
  next.OnDefineRegSettings = m.OnDefineRegSettings;
  next.InitAndLoad();
  // The handler ran again and set 42 as the default; loading came after it and brought back the
  // stored 7.
  EXPECT_EQ(next.RegMain().GetInteger("BgColor"), 7);
  EXPECT_TRUE(next.RegMain().GetBoolean("ItfAutoCreateNewDok"));
}

TEST_F(SettingsManagerTest, RegistryListLoadsByValueType)
{
  TRegistryStore store(Path());
  {
    TRegistry reg(&store);
    reg.OpenKey("K", true);
    // Flag and Num hold the same registry integer. Only Flag is declared as a boolean before
    // loading, so it reads as true while Num becomes an integer.
    reg.WriteInteger("Flag", 5);
    reg.WriteInteger("Num", 5);
    // The literal is split because \x01 followed by A would be read as one longer hex escape. The
    // length is given since the text holds zero bytes: type byte 1, then "AB" as two bytes per
    // character, low byte first.
    reg.WriteBinaryData("Text", QByteArray("\x01"
                                           "A\0B\0",
                                           5));
    reg.WriteBinaryData("Blank", QByteArray());
    reg.WriteBinaryData("Odd", QByteArray("\x09\x01", 2));
    reg.WriteString("Sz", "abc");
  }
  TRegSettings l("K", false, false, &store);
  l.SetBoolean("Flag", false);
  l.SetInteger("Blank", 3);
  l.Load();
  EXPECT_EQ(l.GetItemByName("Flag").DataType(), stBool);
  EXPECT_TRUE(l.GetBoolean("Flag"));
  EXPECT_EQ(l.GetItemByName("Num").DataType(), stInteger);
  EXPECT_EQ(l.GetInteger("Num"), 5);
  EXPECT_EQ(l.GetString("Text"), "AB");
  // A stored value with no bytes empties the item, so the 3 set beforehand does not survive
  // loading.
  EXPECT_TRUE(l.IsEmpty("Blank"));
  // A type byte the list does not know is kept as it is instead of being refused.
  EXPECT_EQ(l.GetItemByName("Odd").DataType(), 9);
  EXPECT_EQ(l.GetString("Sz"), "abc");
  // Loading must not mark items as changed.
  for (int i = 0; i < l.Count(); ++i)
    EXPECT_FALSE(l.GetItem(i).Changed()) << l.GetName(i).toStdString();

  // With the third argument true the first byte is not taken as a type: all five bytes come back
  // as binary data.
  TRegSettings old("K", false, true, &store);
  old.Load();
  EXPECT_EQ(old.GetItemByName("Text").DataType(), stBinary);
  EXPECT_EQ(old.GetBinary("Text").size(), 5);

  TRegSettings strict("K", false, false, &store);
  strict.AddEmptyItem("Num");
  // Set before Load, this limits loading to declared names: of the six values in the key only Num
  // comes in.
  strict.SetValueMustExists(true);
  strict.Load();
  EXPECT_EQ(strict.Count(), 1);

  // A key that cannot be opened: nothing loaded, defaults stay.
  TRegSettings none("Missing\\Key", false, false, &store);
  none.SetInteger("Def", 4);
  none.Load();
  EXPECT_EQ(none.GetInteger("Def"), 4);
  // Trying to load must not create the key.
  EXPECT_FALSE(store.KeyExists("Missing\\Key"));
}

TEST_F(SettingsManagerTest, EveryTypeReadsBackIdenticallyAfterRestart)
{
  {
    TRegistryStore store(Path());
    TRegSettings l("Software\\T", true, false, &store);
    l.SetString("S", QString::fromUtf8("Łódź <&>"));
    l.SetInteger("I", -123456);
    // Next to the lowest 64-bit value: a detour through double, with its 53 bits of precision,
    // would not return it exactly.
    l.SetCurrency("C", Currency::FromRaw(-9223372036854775807LL));
    l.SetDouble("D", 0.1);
    l.SetBoolean("B", true);
    l.SetDateTime("T", 45292.123456789);
    l.SetBinary("X", QByteArray("\x00\x01\x02", 3));
    // E is given a value and then cleared, so it is stored as a single zero byte and reads back as
    // empty. NotWritten never gets a value and is left out.
    l.AddEmptyItem("E").SetInteger(1);
    l.GetItemByName("E").Clear();
    l.AddEmptyItem("NotWritten");
  } // saved on destruction
  TRegistryStore store(Path());
  EXPECT_FALSE(store.ReadValue("Software\\T", "NotWritten"));
  EXPECT_EQ(store.ReadValue("Software\\T", "E")->Bytes, QByteArray(1, '\0'));
  TRegSettings l("Software\\T", false, false, &store);
  l.Load();
  EXPECT_EQ(l.GetString("S"), QString::fromUtf8("Łódź <&>"));
  EXPECT_EQ(l.GetInteger("I"), -123456);
  EXPECT_EQ(l.GetCurrency("C").Raw(), -9223372036854775807LL);
  EXPECT_EQ(l.GetDouble("D"), 0.1);
  EXPECT_TRUE(l.GetBoolean("B"));
  EXPECT_EQ(l.GetDateTime("T"), 45292.123456789);
  EXPECT_EQ(l.GetBinary("X"), QByteArray("\x00\x01\x02", 3));
  EXPECT_TRUE(l.IsEmpty("E"));
  EXPECT_EQ(l.Count(), 8);
  // Delete removes the stored value at once, without waiting for the list to be saved.
  l.Delete("S");
  EXPECT_FALSE(store.ReadValue("Software\\T", "S"));
}

TEST_F(SettingsManagerTest, BoundsAreFittedToTheDesktop)
{
  const TRect desk{0, 0, 1920, 1080};
  // In the first case the right edge is 3800 - 1920 = 1880 too far, so both edges move left by
  // that much: 3000 becomes 1120. In the third, 2400 by 1200 exceeds the desktop both ways.
  struct Case
  {
    TRect in, out;
  } cases[] = {
      {{3000, 100, 3800, 700}, {1120, 100, 1920, 700}}, // moved back, width kept
      {{-50, -20, 750, 580}, {0, 0, 800, 600}},         // pulled to the desktop's corner
      {{100, 100, 2500, 1300}, {0, 0, 1920, 1080}},     // cut to the desktop's size
      {{10, 20, 810, 620}, {10, 20, 810, 620}},         // fits already
  };
  for (const Case &c : cases)
    EXPECT_EQ(FitBoundsToDesktop(c.in, desk), c.out) << c.in.Left;
  // The overflow tests use the desktop's width, not its right edge.
  EXPECT_EQ(FitBoundsToDesktop({1500, 0, 1900, 100}, {1000, 0, 2920, 1080}),
            (TRect{1500, 0, 1900, 100}));

  TRegistryStore store(Path());
  TSettingsManager m(Root, &store);
  m.InitAndLoad();
  const TRect current{0, 0, 400, 300};
  // With nothing stored there is no result, so callers must test it before use.
  EXPECT_FALSE(m.LoadFormBounds("TfrmX", current, false, desk));
  m.SaveFormBounds("TfrmX", {3000, 100, 3800, 700});
  // Four edges of 4 bytes make 16; the store holds 17 because of the type byte in front.
  EXPECT_EQ(m.RegForms().GetBinary("TfrmXBounds").size(), 16);
  m.SaveAll();
  EXPECT_EQ(store.ReadValue(Root + "\\Forms", "TfrmXBounds")->Bytes.size(), 17);
  EXPECT_EQ(*m.LoadFormBounds("TfrmX", current, false, desk), (TRect{1120, 100, 1920, 700}));
  // With true, only the position is taken from the stored bounds and the size from current: 400 by
  // 300 at 3000, 100 ends at 3400, is 1480 too far right and moves to 1520.
  EXPECT_EQ(*m.LoadFormBounds("TfrmX", current, true, desk), (TRect{1520, 100, 1920, 400}));
  // A shorter value altered from outside gives only the edges it holds.
  m.RegForms().SetBinary("TfrmYBounds", EncodeBounds({5, 6, 0, 0}).left(8));
  // Eight bytes hold the left and top edges, 5 and 6; right and bottom, 400 and 300, come from
  // current.
  EXPECT_EQ(*m.LoadFormBounds("TfrmY", current, false, desk), (TRect{5, 6, 400, 300}));
}

TEST_F(SettingsManagerTest, WindowBoundsRoundTrip)
{
  TRegistryStore store(Path());
  TSettingsManager m(Root, &store);
  m.InitAndLoad();
  QWidget w;
  w.setGeometry(40, 50, 320, 240);
  SaveFormBounds(m, &w);
  // A plain widget without an object name is filed under its class name.
  EXPECT_TRUE(m.RegForms().Exists("QWidgetBounds"));
  QWidget other;
  other.setGeometry(0, 0, 100, 100);
  LoadFormBounds(m, &other);
  EXPECT_EQ(other.geometry(), QRect(40, 50, 320, 240));
}

TEST_F(SettingsManagerTest, PlainDialogsKeepTheirBoundsByTheirObjectName)
{
  TRegistryStore store(Path());
  TSettingsManager m(Root, &store);
  m.InitAndLoad();
  // The key is the object name with a T put in front unless it already begins so, or the class
  // name when there is no object name.
  struct Case
  {
    const char *Object, *Key;
    QRect Bounds;
  } cases[] = {{"frmDBManager", "TfrmDBManagerBounds", {40, 50, 320, 240}},
               {"TfrmKurs", "TfrmKursBounds", {300, 200, 200, 100}},
               {"", "QDialogBounds", {10, 20, 150, 120}}};
  // All three are saved before any is loaded, so dialogs sharing a key by mistake would come back
  // with the wrong bounds.
  for (const Case &c : cases) {
    QDialog d;
    d.setObjectName(c.Object);
    d.setGeometry(c.Bounds);
    SaveFormBounds(m, &d);
    EXPECT_TRUE(m.RegForms().Exists(c.Key)) << c.Key;
  }
  for (const Case &c : cases) {
    QDialog d;
    d.setObjectName(c.Object);
    d.setGeometry(0, 0, 50, 50);
    LoadFormBounds(m, &d);
    EXPECT_EQ(d.geometry(), c.Bounds) << c.Key;
  }
}
