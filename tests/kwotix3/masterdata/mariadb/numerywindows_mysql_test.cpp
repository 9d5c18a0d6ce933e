// The numbering schemes windows on the MariaDB server of the test run: the
// flags and the cleared counter of the month before are stored as the
// server's own types.
#include "core/settings.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "masterdata/ui/frmnumery.h"
#include "support/queuedsteps.h"
#include "support/scriptedmessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// Edits and adds a numbering scheme through the windows on a server database and compares the
// stored rows as text. SetUp opens the database and publishes the data module and the fixture's
// own ProgSettings through global pointers; TearDown clears both before the base fixture cleans
// up. Row then reads one scheme back over the same connection.
class NumeryMySql : public AppDbMySqlTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  TSettings ProgSettings{TSettings::DefaultsOnly};

  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(Module->MainADConnection, "test");
    SetAppDataModule(App.get());
    SetProgramSettings(&ProgSettings);
  }
  void TearDown() override
  {
    SetProgramSettings(nullptr);
    SetAppDataModule(nullptr);
    AppDbMySqlTest::TearDown();
  }
  QString Row(const QString &where)
  {
    // concat_ws leaves out NULL arguments, so without the coalesce a cleared last_month_num would
    // vanish from the text instead of showing as NULL.
    return C()
        .ExecSQLScalar("select concat_ws('|', dok_typ, symbol, reset_month, reset_year, "
                       "last_month, last_year, coalesce(last_month_num, 'NULL'), numer) from "
                       "numer where " +
                       where)
        .toString();
  }
};

TEST_F(NumeryMySql, AddedAndConfirmedSchemesOnTheServer)
{
  kwtest::QueuedSteps queued; // the steps for its dialogs go with the test
  const QDate today = QDate::currentDate();
  const QString now = QStringLiteral("%1|%2").arg(today.month()).arg(today.year());
  C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
              "reset_year, last_month, last_year, last_month_num) values ('Stara', 501, 'F', 9, "
              "4, '', 1, 0, 12, 2019, 3)");
  TfrmNumery w;
  w.show();
  ASSERT_EQ(w.Grid->model()->rowCount(), 1);

  // Queued before the action is triggered, since the trigger returns only once the dialog has
  // closed.
  queued.Queue([] {
    auto *p = qobject_cast<TfrmNumProp *>(QApplication::activeModalWidget());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->cbxResetMonth->isChecked());
    EXPECT_FALSE(p->cbxResetYear->isChecked());
    p->cbxResetYear->click();
    p->accept();
  });
  w.actEdit->trigger();
  // The click turned reset_year from 0 to 1. The old 12|2019 gave way to the current month and
  // year and the 3 to NULL, while the number 9 stayed, although the month had changed.
  EXPECT_EQ(Row("symbol = 'Stara'"), "501|Stara|1|1|" + now + "|NULL|9");

  queued.Queue([] {
    auto *p = qobject_cast<TfrmNumProp *>(QApplication::activeModalWidget());
    ASSERT_NE(p, nullptr);
    p->cbxResetMonth->click();
    p->sedNumer->setValue(7);
    p->accept();
  });
  w.actAdd->trigger();
  // One click left reset_month at 0 and the untouched reset_year is 1, so a new scheme starts with
  // both flags set.
  EXPECT_EQ(Row("dok_typ = 0"), "0|Nowa numeracja|0|1|" + now + "|NULL|7");
  EXPECT_EQ(w.Grid->model()->rowCount(), 2);
}

} // namespace
