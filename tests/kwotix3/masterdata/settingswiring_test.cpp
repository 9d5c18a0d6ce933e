// What the shell's settings dialog takes from this layer once the program
// has registered its master-data windows.
#include "kwotix3/shell/shelltest.h"
#include "masterdata/ui/masterdatawindows.h"
#include "shell/paymentforms.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/frmsettings.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// Starts the main window with the master-data windows registered and checks that the settings
// dialog lists the payment forms held in the database.
class SettingsFromMasterData : public kwtest::HomeTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  // The provider is global, so it is cleared here and can't carry over into later tests.
  ~SettingsFromMasterData() override { PaymentFormsProvider() = nullptr; }
};

TEST_F(SettingsFromMasterData, ThePaymentFormListHoldsTheDictionarysForms)
{
  TfrmMain w;
  RegisterMasterDataWindows(w);
  kwtest::ShowAndWaitForStartup(w);
  // Inserted before the dialog is made; appearing after the two existing forms, it shows that the
  // list follows the table.
  w.Startup().Module().MainADConnection.ExecSQL(
      "insert into formaplatn (tekst) values ('karta płatnicza')");
  TfrmSettings dlg(&w);
  auto *forms = qobject_cast<QComboBox *>(dlg.Control("DokFormaPlatnosci"));
  ASSERT_NE(forms, nullptr);
  QStringList items;
  for (int i = 0; i < forms->count(); ++i)
    items << forms->itemText(i);
  EXPECT_EQ(items, (QStringList{"gotówka", "przelew", "karta płatnicza"}));
}

} // namespace
