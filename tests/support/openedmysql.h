#pragma once

// A fresh database of the test run's MariaDB server, opened by the module as
// the program opens its own (the schema made, the definition DefName), with
// the print texts in Polish; where the test asks for them, the program's
// default settings are in force until it ends. The set-up every MariaDB test
// of the document store shares.
#include "core/appdatamodule.h"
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
  // Whether the windows under test find the module as the program's own.
  virtual bool ProgramDataModule() const { return false; }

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
    if (ProgramDataModule())
      SetAppDataModule(App.get());
  }
  // The invoice numbering "F" of kind 30 (F001/03/26 in March 2026, Size
  // digits), reset every month and year.
  void SeedInvoiceNumbering(int Size = 3)
  {
    C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
                "reset_year) values ('F', 30, 'F', 1, :s, '/%m/%r', 1, 1)",
                {{"s", Size}});
  }
  // Goods 1 to Count, "Towar", no services, Stock of each in store.
  void SeedGoods(int Count, int Stock)
  {
    for (int i = 1; i <= Count; ++i)
      C().ExecSQL("insert into towar (towar_id, nazwa, usluga, ukryty, ilosc) values (:i, "
                  "'Towar', 0, 0, :q)",
                  {{"i", i}, {"q", Stock}});
  }
  void TearDown() override
  {
    if (ProgramDataModule())
      SetAppDataModule(nullptr);
    if (Settings0)
      SetProgramSettings(nullptr);
    AppDbMySqlTest::TearDown();
  }
};

} // namespace apptest
