// The dictionary dialogs over stored texts at their edges, on the MariaDB
// server of the test run.
#include "kwotix3/masterdata/storedtexts_cases.h"
#include "support/openedmysql.h"

namespace {

class StoredTextsMySql : public apptest::OpenedMySqlTest
{
protected:
  bool DefaultSettings() const override { return true; }
  bool ProgramDataModule() const override { return true; }
};

TEST_F(StoredTextsMySql, DictionaryDialogsKeepWhatTheyShowAndNameATextTooLong)
{
  storedtexts::ExpectDictionaryTextsKept(C(), *App, false);
}

} // namespace
