#pragma once

#include "core/variablelist.h"
#include "platform/registry.h"

// A typed value list kept in one registry key, one value per item:
// stString as a text value, stInteger and stBool as a dword, every other type
// as binary: one byte with the type number, then the payload.
class TRegSettings : public TVariableList
{
public:
  // A key that cannot be opened is not reported; loading then finds nothing.
  TRegSettings(const QString &Key, bool CanCreate, bool OldStyleLoading = false,
               TRegistryStore *store = nullptr);
  ~TRegSettings() override;

  void DeleteValue(const QString &Name) override;
  void Save() override;
  // A failure stops loading (what was read stays) and is shown to the user.
  void Load() override;

  const QString &Key() const { return FKey; }
  TRegistry &Registry() { return FReg; }

private:
  TRegistry FReg;
  QString FKey;
  bool FOpen = false;
  bool FOldStyleLoading;
};
