#pragma once

#include "core/regsettings.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A window's bounds by its edges (right and bottom exclusive).
struct TRect
{
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TRect &) const = default;
};

// The 16-byte stored form: left, top, right, bottom as int32 little-endian.
QByteArray EncodeBounds(const TRect &r);
// Bytes beyond the first 16 are ignored; a shorter value replaces only the
// edges it holds, the others stay those of Fallback.
TRect DecodeBounds(const QByteArray &bytes, const TRect &Fallback);
// Fits a rectangle to the virtual desktop: the size is cut to the desktop's,
// the left and top edges are kept at or after the desktop's, and a window that
// runs past the desktop's width (or height) is moved back by the overflow.
TRect FitBoundsToDesktop(const TRect &r, const TRect &Desktop);

class TSettingsManager;
using TDefineRegSettingsEvent =
    std::function<void(TSettingsManager &SettingsManager, TRegSettings &ARegSettings)>;

// The registry side of the global settings store: the lists RegMain
// (DefaultRegKey\Main) and RegForms (DefaultRegKey\Forms, window bounds).
// The database manager's subclass adds the database lists; it overrides
// DefineDefaults (calling this one first, then DeclareDbManagerRegKeys) and
// SaveAll (saving its lists, then calling this one).
class TSettingsManager
{
public:
  explicit TSettingsManager(const QString &DefaultRegKey, TRegistryStore *store = nullptr);
  virtual ~TSettingsManager();
  TSettingsManager(const TSettingsManager &) = delete;
  TSettingsManager &operator=(const TSettingsManager &) = delete;

  TRegSettings &RegMain() { return *FRegMain; }
  TRegSettings &RegForms() { return *FRegForms; }
  const QString &DefaultRegKey() const { return FDefaultRegKey; }

  // Raised after the manager's own RegMain keys are declared.
  TDefineRegSettingsEvent OnDefineRegSettings;

  // Declares the defaults, loads both lists, counts the start and saves, so
  // every declared key exists from the first start on.
  void InitAndLoad();
  virtual void DefineDefaults();
  virtual void SaveAll();

  // Window bounds under ClassName + "Bounds" in RegForms. The full
  // rectangle is stored whatever OnlyPosition says.
  void SaveFormBounds(const QString &ClassName, const TRect &Bounds, bool OnlyPosition = false);
  // Nothing when no bounds are stored. With OnlyPosition the stored left and
  // top are kept and the size of Current is used. The result is fitted to
  // Desktop.
  std::optional<TRect> LoadFormBounds(const QString &ClassName, const TRect &Current,
                                      bool OnlyPosition, const TRect &Desktop);

protected:
  QString FDefaultRegKey;
  std::unique_ptr<TRegSettings> FRegMain;
  std::unique_ptr<TRegSettings> FRegForms;
};

// The eight RegMain keys of the database manager, declared after
// OnDefineRegSettings has run.
void DeclareDbManagerRegKeys(TVariableList &RegMain);
// The seven keys of each database list (DbMain, DbSec), declared before the
// application's own.
void DeclareDbManagerDbKeys(TVariableList &DbList);

// The one manager of the program, owned by the main window.
TSettingsManager *SettingsManager();
void SetSettingsManager(TSettingsManager *manager);
// A service's address: the registry value Name of list "Main" when it is an
// https address, else Default.
QString HttpsAddressSetting(const QString &Name, const QString &Default);
