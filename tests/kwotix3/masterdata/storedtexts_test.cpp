// The dictionary dialogs over stored texts at their edges, on a real SQLite
// database.
#include "kwotix3/masterdata/dictfixture.h"
#include "kwotix3/masterdata/storedtexts_cases.h"

namespace {

using StoredTexts = dicttest::DictTest;

TEST_F(StoredTexts, DictionaryDialogsKeepWhatTheyShowAndNameATextTooLong)
{
  storedtexts::ExpectDictionaryTextsKept(Conn(), *App, true);
}

} // namespace
