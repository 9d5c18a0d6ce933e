#pragma once

// The older generation as its program leaves it for the user: the registry
// value naming its connection and its definitions file.

#include "core/kw2anydacconndata.h"
#include "platform/dbquery.h"
#include "platform/registry.h"
#include "support/testenv.h"

#include <QStringList>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace kwtest {

// The definition "Kwotix2" with the given lines; DataHome is XDG_DATA_HOME.
inline void RegisterOlderKwotix2(const std::filesystem::path &DataHome, const std::string &Ini)
{
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(KW2MainRegistryKey(), true));
  reg.WriteString("DbConnDef", "Kwotix2");
  reg.CloseKey();
  const std::filesystem::path p = DataHome / "Tervane" / "Kwotix 2" / "ADConnDef.ini";
  std::filesystem::create_directories(p.parent_path());
  WriteFile(p, "[Kwotix2]\n" + Ini);
}

// The contractors' names in the order they were added.
inline QStringList ContractorNames(TDbConnection &c)
{
  QStringList r;
  TDbQuery q(&c);
  q.SetSQL("select nazwa from kontrahent order by kontr_id");
  for (q.Open(); !q.Eof(); q.Next())
    r << q.Field(0).toString();
  return r;
}

} // namespace kwtest
