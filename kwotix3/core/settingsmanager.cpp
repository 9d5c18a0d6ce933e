/*
 * Manages two registry-backed lists, one for general settings and one for window positions, under
 * a common base key. Start-up goes through InitAndLoad, which declares defaults, loads both lists
 * over them, counts the start and saves. Window bounds travel as 16-byte values and are fitted to
 * the desktop when read back. A global pointer gives the rest of the program, including the https
 * address lookup below, access to the manager.
 */
#include "core/settingsmanager.h"

#include "core/datetimeconv.h"
#include "core/exception.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <exception>

// The order left, top, right, bottom and the low-byte-first form are the stored format;
// DecodeBounds depends on both.
QByteArray EncodeBounds(const TRect &r)
{
  QByteArray b(16, Qt::Uninitialized);
  const int32_t edges[4] = {r.Left, r.Top, r.Right, r.Bottom};
  for (int i = 0; i < 4; ++i)
    qToLittleEndian<int32_t>(edges[i], b.data() + 4 * i);
  return b;
}

TRect DecodeBounds(const QByteArray &bytes, const TRect &Fallback)
{
  char raw[16];
  const QByteArray fb = EncodeBounds(Fallback);
  std::memcpy(raw, fb.constData(), 16);
  // Laid over the fallback, so a short value replaces only what it covers: 8 bytes give the stored
  // left and top with the fallback's right and bottom. Anything past 16 bytes is ignored.
  std::memcpy(raw, bytes.constData(), std::min<qsizetype>(bytes.size(), 16));
  return {qFromLittleEndian<int32_t>(raw), qFromLittleEndian<int32_t>(raw + 4),
          qFromLittleEndian<int32_t>(raw + 8), qFromLittleEndian<int32_t>(raw + 12)};
}

// Shrinks the rectangle to the desktop size first, then moves it. On a 1920 by 1080 desktop
// starting at 0,0, a window at 1800,100 to 2200,500 is 400 wide; 1800 + 400 passes 1920, so left
// becomes 1520 and the result is 1520,100 to 1920,500.
TRect FitBoundsToDesktop(const TRect &r, const TRect &Desktop)
{
  // 64-bit so that edges stored from outside cannot overflow.
  const int64_t dw = Desktop.Width(), dh = Desktop.Height();
  const int64_t w = std::min<int64_t>(int64_t(r.Right) - r.Left, dw);
  const int64_t h = std::min<int64_t>(int64_t(r.Bottom) - r.Top, dh);
  int64_t left = std::max<int64_t>(r.Left, Desktop.Left);
  int64_t top = std::max<int64_t>(r.Top, Desktop.Top);
  if (left + w > dw)
    left = dw - w;
  if (top + h > dh)
    top = dh - h;
  auto clamp32 = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return {clamp32(left), clamp32(top), clamp32(left + w), clamp32(top + h)};
}

TSettingsManager::TSettingsManager(const QString &DefaultRegKey, TRegistryStore *store)
    : FDefaultRegKey(DefaultRegKey),
      FRegMain(std::make_unique<TRegSettings>(DefaultRegKey + QStringLiteral("\\Main"), true, false,
                                              store)),
      FRegForms(std::make_unique<TRegSettings>(DefaultRegKey + QStringLiteral("\\Forms"), true,
                                               false, store))
{
}

TSettingsManager::~TSettingsManager()
{
  if (SettingsManager() == this)
    SetSettingsManager(nullptr);
}

// Besides values, this fixes item types, which Load consults to tell a boolean from an integer.
// The callback runs last, so it can add items or replace the defaults above.
void TSettingsManager::DefineDefaults()
{
  TRegSettings &m = RegMain();
  m.SetInteger(QStringLiteral("StartsCount"), 0);
  m.SetDateTime(QStringLiteral("FirstStartDate"), kwdt::Now());
  m.SetInteger(QStringLiteral("BgColor"), 9667123);
  m.SetInteger(QStringLiteral("BgColor2"), 536870911);
  if (OnDefineRegSettings)
    OnDefineRegSettings(*this, m);
}

// Empty items make a name known without giving it a value.
void DeclareDbManagerRegKeys(TVariableList &m)
{
  m.SetBoolean(QStringLiteral("DbCreateConnDef"), true);
  m.AddEmptyItem(QStringLiteral("DbConnDef"));
  m.AddEmptyItem(QStringLiteral("Db2ndConnDef"));
  m.SetBoolean(QStringLiteral("DbAutoConnect"), true);
  m.AddEmptyItem(QStringLiteral("SelectedSkinName"));
  m.SetBoolean(QStringLiteral("DbAutoCreate"), true);
  m.SetBoolean(QStringLiteral("DbNotifyLostConnection"), true);
  m.SetBoolean(QStringLiteral("DbSequentialReading"), false);
}

void DeclareDbManagerDbKeys(TVariableList &l)
{
  l.SetInteger(QStringLiteral("ManagerDbVersion"), 0);
  l.SetInteger(QStringLiteral("AppDbVersion"), 0);
  l.SetInteger(QStringLiteral("LastUserId"), 0);
  l.SetDateTime(QStringLiteral("LastUserLoginDate"), 0);
  l.SetBoolean(QStringLiteral("AutoLoginIfNoPass"), false);
  l.SetDateTime(QStringLiteral("LastDbBackupDate"), 0);
  l.SetInteger(QStringLiteral("DbBackupInterval"), 3);
}

void TSettingsManager::SaveAll()
{
  // The forms' list is saved even when the main one fails.
  std::exception_ptr first;
  // The first failure is held back and rethrown after the forms' save; if that save throws too,
  // its exception goes out instead.
  try {
    RegMain().Save();
  } catch (...) {
    first = std::current_exception();
  }
  RegForms().Save();
  if (first)
    std::rethrow_exception(first);
}

// Defaults must come before Load, or they would overwrite the stored values. Turning the
// must-exist switch off lets Load accept undeclared names too, such as the bounds of each window
// class.
void TSettingsManager::InitAndLoad()
{
  RegMain().SetValueMustExists(false);
  DefineDefaults();
  RegMain().Load();
  RegForms().SetValueMustExists(false);
  RegForms().Load();
  int32_t starts = 0;
  try {
    starts = RegMain().GetInteger(QStringLiteral("StartsCount"));
  } catch (const Exception &) {
    starts = 0; // a value altered from outside counts as none
  }
  RegMain().SetInteger(QStringLiteral("StartsCount"), starts + 1);
  // Saved at once, so the start counts even if the program does not end normally.
  SaveAll();
}

// Changes only the list, under a name such as "TMainFormBounds" for class TMainForm; the registry
// gets it at the next save. The last parameter is ignored.
void TSettingsManager::SaveFormBounds(const QString &ClassName, const TRect &Bounds, bool)
{
  RegForms().SetBinary(ClassName + QStringLiteral("Bounds"), EncodeBounds(Bounds));
}

std::optional<TRect> TSettingsManager::LoadFormBounds(const QString &ClassName,
                                                      const TRect &Current, bool OnlyPosition,
                                                      const TRect &Desktop)
{
  const QString name = ClassName + QStringLiteral("Bounds");
  if (!RegForms().Exists(name))
    return std::nullopt;
  TRect r = DecodeBounds(RegForms().GetItemByName(name).Payload(), Current);
  // Keeps the window's present size and takes only left and top from the stored value.
  if (OnlyPosition) {
    r.Right = r.Left + Current.Width();
    r.Bottom = r.Top + Current.Height();
  }
  return FitBoundsToDesktop(r, Desktop);
}

namespace {
TSettingsManager *&Global()
{
  static TSettingsManager *manager = nullptr;
  return manager;
}
} // namespace

TSettingsManager *SettingsManager()
{
  return Global();
}
void SetSettingsManager(TSettingsManager *manager)
{
  Global() = manager;
}

QString HttpsAddressSetting(const QString &Name, const QString &Default)
{
  // The registry setting replaces the address only with an https one.
  if (TSettingsManager *m = SettingsManager(); m && m->RegMain().Exists(Name)) {
    const QString url = m->RegMain().GetString(Name).trimmed();
    if (url.startsWith(QLatin1String("https://")) && url.size() > 8)
      return url;
  }
  return Default;
}
