/*
 * Checks when the user is asked for a KSeF environment, what each answer stores, and how a demo
 * database moves to production. The fixture connects TKsefEnvironment to the settings of a started
 * application, and replaces the clock, the initialisation and the login with a settable day and
 * recorders. Answers are queued in Boxes before the call that uses them up, and the boxes shown
 * are kept there for checking. The question is due while KsefEnable is on and KsefEnvironment is
 * empty, so tests clear the latter to bring it back.
 */
#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "shell/ksefenvironment.h"
#include "shell/ui/messageboxpresenter.h"
#include "shelltest.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

class KsefEnvironmentTest : public kwtest::HomeTest
{
protected:
  KsefEnvironmentTest()
  {
    // The settings are looked up at each call, not captured once, so the callbacks follow whatever
    // S holds at that time.
    Ksef.DbMain = [this] { return S->Settings().DbMain(); };
    Ksef.RegMain = [this] { return &S->Settings().RegMain(); };
    // Reads Day at the call, so a test can move the date between two calls on the same object.
    Ksef.Today = [this] { return Day; };
    Ksef.TaskInit = [this](const QString &env) { Inits << env; };
    Ksef.TaskLogin = [this] { ++Logins; };
  }
  TDBSettings &Db() { return *S->Settings().DbMain(); }
  QDate StartDate() { return kwdt::ToQDate(Db().GetDateTime("KsefProdStartDate")); }

  // Declared before S, so the scripted boxes exist before the start-up in S's initialiser and
  // outlive it.
  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TAppStartup> S = kwtest::StartWithDatabase();
  TKsefEnvironment Ksef;
  QDate Day{2026, 3, 10};
  QStringList Inits;
  int Logins = 0;
};

TEST_F(KsefEnvironmentTest, CancelSwitchesKsefOffAndIsNotAskedAgain)
{
  ASSERT_TRUE(Db().GetBoolean("KsefEnable"));
  Boxes.Push(mrCancel);
  Ksef.ChooseKsefEnvironment();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Caption, TKsefEnvironment::KTitleEnv);
  EXPECT_EQ(Boxes.Shown[0].Captions,
            QStringList({"Produkcyjne", "Przedprodukcyjne", "Anuluj (wyłącza KSeF)"}));
  EXPECT_FALSE(Db().GetBoolean("KsefEnable"));
  // No environment is stored on Cancel, so it is the cleared KsefEnable that keeps the second call
  // silent.
  EXPECT_TRUE(Db().GetString("KsefEnvironment").isEmpty());
  Ksef.ChooseKsefEnvironment();
  EXPECT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Inits.isEmpty());
}

// The real box: closing it with its window's close button or Escape decides
// nothing, so KSeF stays on and the question comes again at the next start;
// only its "Anuluj (wyłącza KSeF)" switches KSeF off.
TEST_F(KsefEnvironmentTest, ClosingTheEnvironmentQuestionDecidesNothing)
{
  TMessageBoxPresenter presenter(nullptr);
  MessageDlgs().SetPresenter(&presenter);
  // The presenter is a local object while MessageDlgs() outlives the test. Declared after it, this
  // guard is destroyed first and puts Boxes back, also when an ASSERT leaves the test early.
  struct Restore
  {
    kwtest::ScriptedMessages &B;
    ~Restore() { MessageDlgs().SetPresenter(&B); }
  } restore{Boxes};
  // Runs `act` on the question once it is on screen, during one start.
  auto start = [&](const std::function<void(QMessageBox *)> &act) {
    bool seen = false;
    QTimer timer;
    timer.setInterval(20);
    // ChooseKsefEnvironment blocks while its modal box is open, so the box can only be handled
    // from a timer that fires inside that wait.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!box || !box->isVisible())
        return;
      // Stopped before act runs, because act may process events itself and a further tick would
      // then handle the box twice.
      timer.stop();
      seen = true;
      EXPECT_EQ(box->windowTitle(), TKsefEnvironment::KTitleEnv);
      act(box);
    });
    timer.start();
    Ksef.ChooseKsefEnvironment();
    // False means that no box came up during the call.
    return seen;
  };
  const std::pair<const char *, std::function<void(QMessageBox *)>> closings[] = {
      {"the window's close button",
       [](QMessageBox *box) {
         kwtest::SaveScreenshot(box, "ksef-environment-question");
         ASSERT_NE(box->windowHandle(), nullptr);
         // Closes the native window, the way a title bar's button does, rather than calling
         // close() on the widget.
         box->windowHandle()->close();
       }},
      {"Escape",
       [](QMessageBox *box) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         // A real key press goes to the widget with the focus; the box itself is the fallback when
         // none has it.
         QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &esc);
       }},
  };
  for (const auto &[how, close] : closings) {
    SCOPED_TRACE(how);
    // The second round also proves that the first closing left the question open, since start()
    // must see a box again.
    ASSERT_TRUE(start(close));
    EXPECT_TRUE(Db().GetBoolean("KsefEnable"));
    EXPECT_TRUE(Db().GetString("KsefEnvironment").isEmpty());
    EXPECT_TRUE(Inits.isEmpty());
  }
  ASSERT_TRUE(start([](QMessageBox *box) {
    // Buttons are named by position from 0, so "btn2" is the third one.
    QAbstractButton *cancel = box->findChild<QAbstractButton *>("btn2");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Anuluj (wyłącza KSeF)");
    cancel->click();
  }));
  EXPECT_FALSE(Db().GetBoolean("KsefEnable"));
  EXPECT_FALSE(start([](QMessageBox *box) { box->close(); })) << "not asked again";
}

TEST_F(KsefEnvironmentTest, AnUnansweredQuestionComesBackAndNothingIsInitialised)
{
  // mrNone stands for a box that went away without a choice.
  Boxes.Push(mrNone);
  Ksef.ChooseKsefEnvironment();
  EXPECT_TRUE(Db().GetBoolean("KsefEnable"));
  EXPECT_TRUE(Inits.isEmpty());
  // mrNo is the second button, pre-production: it is stored as "DEMO" but passed to TaskInit as
  // "demo".
  Boxes.Push(mrNo);
  Ksef.ChooseKsefEnvironment();
  EXPECT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Db().GetString("KsefEnvironment"), "DEMO");
  EXPECT_EQ(Inits, QStringList({"demo"}));
  EXPECT_EQ(Logins, 0);
  // Nothing is asked while the database manager is at work.
  Db().SetString("KsefEnvironment", "");
  // The environment was just emptied with KSeF still on, so this flag alone holds the question
  // back.
  Ksef.DoNotCheckKsefEnvironment = true;
  Ksef.ChooseKsefEnvironment();
  EXPECT_EQ(Boxes.Shown.size(), 2u);
}

TEST_F(KsefEnvironmentTest, ProductionAsksForTheStartDateByTheDayItIs)
{
  // One day and the date answer given on it. The first button offers 1 February up to that day and
  // "Dzisiaj" on 10 March; the second is always 1 April. On 1 May no date is asked and 1 April is
  // stored.
  struct Case
  {
    QDate Today;
    int Answer;
    const char *FirstCaption; // empty: no date question
    QDate Stored;
  };
  const Case cases[] = {
      // "Dzisiaj" stores the day it is pressed.
      {{2026, 3, 10}, mrYes, "Dzisiaj", {2026, 3, 10}},
      {{2026, 3, 10}, mrNo, "Dzisiaj", {2026, 4, 1}},
      {{2026, 1, 15}, mrYes, "1 lutego 2026", {2026, 2, 1}},
      {{2026, 2, 1}, mrYes, "1 lutego 2026", {2026, 2, 1}},
      {{2026, 5, 1}, mrYes, "", {2026, 4, 1}},
  };
  S->Settings().RegMain().SetBoolean("KsefAUthAtStart", true);
  for (const Case &c : cases) {
    // Undoes what the previous case stored; otherwise the environment would count as settled and
    // nothing would be asked.
    Db().SetString("KsefEnvironment", "");
    Db().SetDateTime("KsefProdStartDate", 0);
    Db().SetBoolean("KsefEnable", true);
    Boxes.Shown.clear();
    Inits.clear();
    Day = c.Today;
    const bool asked = *c.FirstCaption != 0;
    Boxes.Push(mrYes); // production
    // Queued only when the date box is expected, so that no unused answer is left for the next
    // case.
    if (asked)
      Boxes.Push(c.Answer);
    Ksef.ChooseKsefEnvironment();
    ASSERT_EQ(Boxes.Shown.size(), asked ? 2u : 1u) << c.Today.toString().toStdString();
    if (asked) {
      EXPECT_EQ(Boxes.Shown[1].Caption, TKsefEnvironment::KTitleDate);
      EXPECT_EQ(Boxes.Shown[1].Captions, QStringList({c.FirstCaption, "1 kwietnia 2026"}));
    }
    EXPECT_EQ(StartDate(), c.Stored) << c.Today.toString().toStdString();
    EXPECT_EQ(Db().GetString("KsefEnvironment"), "PROD");
    EXPECT_EQ(Inits, QStringList({"prod"}));
    // Settled: a later check asks nothing.
    Boxes.Shown.clear();
    Ksef.ChooseKsefEnvironment();
    EXPECT_TRUE(Boxes.Shown.empty());
  }
  // Counted over all cases together: with KsefAUthAtStart on, choosing production also has to log
  // in.
  EXPECT_GT(Logins, 0);
}

TEST_F(KsefEnvironmentTest, MovingFromDemoToProductionEmptiesTheDatabaseOnlyOnYesAfterABackup)
{
  Db().SetString("KsefEnvironment", "DEMO");
  bool guarded = false;
  QStringList steps;
  Ksef.MakeBackup = [&] {
    steps << "backup";
    return QString("/kopie/2026-01-02_kwotix3.sqlite");
  };
  // Stands in for the real drop and records whether the environment check was held off while the
  // tables were going.
  Ksef.DropAllTablesFromMain = [&] {
    guarded = Ksef.DoNotCheckKsefEnvironment;
    steps << "drop";
    Db().SetString("KsefEnvironment", ""); // the fresh database has none
  };
  // On the last day of 2025 even a demo database brings no offer; two days later the same call
  // asks.
  Day = QDate(2025, 12, 31);
  Ksef.SwitchToKsefProduction();
  EXPECT_TRUE(Boxes.Shown.empty());

  Day = QDate(2026, 1, 2);
  Boxes.Push(mrNo);
  Ksef.SwitchToKsefProduction();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Caption, TKsefEnvironment::KTitleSwitch);
  // Enter keeps the database.
  EXPECT_EQ(Boxes.Shown[0].DefaultButton, TMsgDlgBtn::mbNo);
  EXPECT_TRUE(steps.isEmpty());
  EXPECT_EQ(Db().GetString("KsefEnvironment"), "DEMO");

  // Any value other than 0 will do. It lies in the registry settings, which dropping tables does
  // not touch, so the move has to reset it separately.
  S->Settings().RegMain().SetDateTime("ImportedKW2DbfBase", 5);
  // The four answers are used up in this order by the single call below.
  Boxes.Push(mrYes);
  Boxes.Push(mrOk);  // the backup's name
  Boxes.Push(mrYes); // production at the new question
  Boxes.Push(mrNo);  // 1 April
  Ksef.SwitchToKsefProduction();
  EXPECT_EQ(steps, QStringList({"backup", "drop"}));
  // One box from the refused offer and four from this call, which makes Shown[2] the message
  // naming the backup.
  ASSERT_EQ(Boxes.Shown.size(), 5u);
  EXPECT_TRUE(Boxes.Shown[2].Msg.endsWith("/kopie/2026-01-02_kwotix3.sqlite"))
      << Boxes.Shown[2].Msg.toStdString();
  EXPECT_TRUE(guarded);
  // The flag has to be off again before the call ends, or the environment question for the emptied
  // database could not have appeared.
  EXPECT_FALSE(Ksef.DoNotCheckKsefEnvironment);
  EXPECT_EQ(S->Settings().RegMain().GetDateTime("ImportedKW2DbfBase"), 0);
  EXPECT_EQ(Db().GetString("KsefEnvironment"), "PROD");
  EXPECT_EQ(Inits, QStringList({"prod", "prod"}));
  // Production is never offered again.
  Ksef.SwitchToKsefProduction();
  EXPECT_EQ(Boxes.Shown.size(), 5u);
}

TEST_F(KsefEnvironmentTest, AFailedBackupStopsTheMoveBeforeAnythingChanges)
{
  Db().SetString("KsefEnvironment", "DEMO");
  // Set so that an untouched value, 5, can be told from the 0 that a completed move leaves.
  S->Settings().RegMain().SetDateTime("ImportedKW2DbfBase", 5);
  int drops = 0;
  Ksef.MakeBackup = []() -> QString { throw Exception("Brak miejsca na dysku."); };
  Ksef.DropAllTablesFromMain = [&] { ++drops; };
  Day = QDate(2026, 1, 2);
  Boxes.Push(mrYes);
  try {
    Ksef.SwitchToKsefProduction();
    ADD_FAILURE() << "the move went on";
  } catch (const Exception &e) {
    // The message is checked at both ends: the move adds its own opening and keeps the original
    // reason as the last part.
    EXPECT_TRUE(e.Message().startsWith("Nie udało się utworzyć kopii zapasowej bazy danych"));
    EXPECT_TRUE(e.Message().endsWith("Brak miejsca na dysku.")) << e.Message().toStdString();
  }
  EXPECT_EQ(drops, 0);
  EXPECT_EQ(Db().GetString("KsefEnvironment"), "DEMO");
  EXPECT_EQ(S->Settings().RegMain().GetDateTime("ImportedKW2DbfBase"), 5);
}

} // namespace
