#pragma once

// A fresh database of the test run's MariaDB server, opened by the module as
// the program opens its own (the schema made, the definition DefName), with
// the print texts in Polish; where the test asks for them, the program's
// default settings are in force until it ends. The set-up every MariaDB test
// of the document store shares.
#include "core/settings.h"
#include "documents/langtexts.h"
#include "kwotix3/core/appdbmysqlfixture.h"

#include <memory>

namespace apptest {

class OpenedMySqlTest : public AppDbMySqlTest
{
protected:
  std::unique_ptr<TSettings> Settings0; // set when DefaultSettings()

  // Whether the program's default settings are in force during the test.
  virtual bool DefaultSettings() const { return false; }

  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(C(), DefName);
    SetLangTexts(0);
    if (DefaultSettings()) {
      Settings0 = std::make_unique<TSettings>(TSettings::DefaultsOnly);
      SetProgramSettings(Settings0.get());
    }
  }
  void TearDown() override
  {
    if (Settings0)
      SetProgramSettings(nullptr);
    AppDbMySqlTest::TearDown();
  }
};

} // namespace apptest
