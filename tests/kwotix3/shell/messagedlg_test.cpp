/*
 * Checks message boxes at two levels. The first tests call MessageDlgs() with ScriptedMessages
 * answering in place of a window, and follow the show-again flag and the remembered answer through
 * a settings list in memory. The MessageBoxWindowTest cases hand a request straight to
 * TMessageBoxPresenter and work the real QMessageBox from a timer while it is modal. MessageDlgs()
 * is shared by the tests, so what a fixture hooks into it has to be taken out again.
 */
#include "core/exception.h"
#include "core/variablelist.h"
#include "shell/messagedlg.h"
#include "shell/qttranslations.h"
#include "shell/ui/messageboxpresenter.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

namespace {

using B = TMsgDlgBtn;

class MessageDlgTest : public ::testing::Test
{
protected:
  MessageDlgTest()
  {
    // The callback reads Db at the time of each call, so a test can take the database away by
    // setting Db to false; a null list stands for no open database.
    MessageDlgs().AnswerList = [this] { return Db ? &Answers : nullptr; };
  }
  // The lambda captures this fixture, so leaving it in the shared object would give later tests a
  // dangling pointer.
  ~MessageDlgTest() override { MessageDlgs().AnswerList = nullptr; }

  int AskPrint()
  {
    // The last argument, mrYes, is the one answer that may be remembered. The two names are the
    // settings keys for the flag and for that answer.
    return MessageDlgs().bsMessageDlgShowAgain("Drukować?", TMsgDlgType::mtConfirmation,
                                               {B::mbYes, B::mbNo}, "DLG_SA_DokPrintNotMadeOut",
                                               "ANSWER_DokPrintNotMadeOut", mrYes);
  }

  TMemorySettings Answers;
  bool Db = true;
  kwtest::ScriptedMessages Boxes;
};

TEST_F(MessageDlgTest, ARememberedAnswerIsReturnedWithoutShowingTheBoxAgain)
{
  // Yes with the box cleared: remembered.
  Boxes.Push(mrYes, false);
  EXPECT_EQ(AskPrint(), mrYes);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].ShowAgainFlag);
  EXPECT_TRUE(Boxes.Shown[0].Caption.isEmpty());
  EXPECT_FALSE(Answers.GetBoolean("DLG_SA_DokPrintNotMadeOut"));
  EXPECT_EQ(Answers.GetInteger("ANSWER_DokPrintNotMadeOut"), mrYes);
  EXPECT_EQ(Answers.GetItemByName("ANSWER_DokPrintNotMadeOut").DataType(), stInteger);

  // Nothing is pushed for this call: the answer has to come from the two stored keys, and the
  // count of shown boxes stays at one.
  EXPECT_EQ(AskPrint(), mrYes);
  EXPECT_EQ(Boxes.Shown.size(), 1u); // not shown again
}

TEST_F(MessageDlgTest, AnotherAnswerStoresNothingAndTheBoxComesBack)
{
  Boxes.Push(mrNo, false); // cleared, but No is not the remembered answer
  EXPECT_EQ(AskPrint(), mrNo);
  // Neither key may exist, not even the flag: a stored "do not show" without its answer would make
  // the next call fail.
  EXPECT_FALSE(Answers.Exists("DLG_SA_DokPrintNotMadeOut"));
  EXPECT_FALSE(Answers.Exists("ANSWER_DokPrintNotMadeOut"));
  Boxes.Push(mrYes, true); // Yes, box left checked: stored as "show again"
  EXPECT_EQ(AskPrint(), mrYes);
  EXPECT_TRUE(Answers.GetBoolean("DLG_SA_DokPrintNotMadeOut"));
  Boxes.Push(mrNo);
  EXPECT_EQ(AskPrint(), mrNo);
  EXPECT_EQ(Boxes.Shown.size(), 3u);
  // A stored "show again" turns the check box on for the next box.
  EXPECT_TRUE(Boxes.Shown[2].ShowAgainValue);
}

TEST_F(MessageDlgTest, WithoutADatabaseTheBoxIsAlwaysShownAndNothingRemembered)
{
  // Two answers are queued because the box has to appear twice, although the first one already
  // asked not to be shown again.
  Db = false;
  Boxes.Push(mrYes, false);
  Boxes.Push(mrYes, false);
  EXPECT_EQ(AskPrint(), mrYes);
  EXPECT_EQ(AskPrint(), mrYes);
  EXPECT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Answers.Count(), 0);
}

TEST_F(MessageDlgTest, AStoredNoShowWithoutAnAnswerIsTheMissingNameError)
{
  // Only half of the stored pair is present. The lookup of the answer throws, and it does so
  // before a box is shown.
  Answers.SetBoolean("DLG_SA_DokPrintNotMadeOut", false);
  EXPECT_THROW(AskPrint(), EListError);
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(MessageDlgTest, PlainBoxesKeepCaptionAndButtonTextsAndOfferNoCheckBox)
{
  Boxes.Push(mrNo);
  // The buttons are passed in reverse on purpose. The titles follow the order of the set, so
  // "Produkcyjne" belongs to Yes, "Przedprodukcyjne" to No and the last one to Cancel.
  EXPECT_EQ(
      MessageDlgs().bsMessageDlgBtn("Środowisko?", TMsgDlgType::mtConfirmation, "KSeF",
                                    {"Produkcyjne", "Przedprodukcyjne", "Anuluj (wyłącza KSeF)"},
                                    {B::mbCancel, B::mbNo, B::mbYes}),
      mrNo);
  Boxes.Push(mrOk);
  EXPECT_EQ(MessageDlgs().bsMessageDlg("Gotowe", TMsgDlgType::mtInformation, {B::mbOK}), mrOk);
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  const TMessageDlgRequest &k = Boxes.Shown[0];
  EXPECT_FALSE(k.ShowAgainFlag);
  EXPECT_EQ(k.Caption, "KSeF");
  // The set's own order, whatever order the caller wrote it in.
  EXPECT_EQ(k.Buttons, (TMsgDlgButtons{B::mbYes, B::mbNo, B::mbCancel}));
  EXPECT_EQ(k.Captions.size(), 3);
  EXPECT_TRUE(Boxes.Shown[1].Caption.isEmpty());
  EXPECT_EQ(Answers.Count(), 0);
}

TEST(MessageDlgNoWindow, ABoxWithoutAPresenterIsNeverTakenAsYes)
{
  // This test uses no fixture, so it also relies on earlier ones having removed their presenter.
  // With nobody to ask, the result is mrNone, which a caller comparing with mrYes takes as a
  // refusal.
  ASSERT_EQ(MessageDlgs().Presenter(), nullptr);
  EXPECT_EQ(MessageDlgs().bsMessageDlg("?", TMsgDlgType::mtConfirmation, {B::mbYes, B::mbNo}),
            mrNone);
}

// The real box: answered by a timer that finds it once it is on screen.
class MessageBoxWindowTest : public ::testing::Test
{
protected:
  // Runs `act` on the box once it is shown, then runs `show`.
  int ShowAndAct(const std::function<int()> &show, const std::function<void(QMessageBox *)> &act)
  {
    // show() blocks in the modal loop of the box, so the box can be reached only from an event
    // handled inside that loop. The timer tries every 20 ms until a modal QMessageBox is active.
    // `act` has to close the box, or show() does not return.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        // Stopped before `act` runs, since events handled in there could otherwise fire the timer
        // and run `act` a second time.
        timer.stop();
        act(box);
      }
    });
    timer.start();
    return show();
  }
  TMessageBoxPresenter Presenter{nullptr};
};

TEST_F(MessageBoxWindowTest, ButtonsTitlesAndTheShowAgainBoxAreWhatTheCallerAsked)
{
  TMessageDlgRequest r;
  r.Msg = "Wybierz środowisko KSeF.";
  r.DlgType = TMsgDlgType::mtConfirmation;
  r.Buttons = {B::mbYes, B::mbNo, B::mbCancel};
  r.Captions = {"Produkcyjne", "Przedprodukcyjne", "Anuluj (wyłącza KSeF)"};
  r.Caption = "Kwotix 3";
  QStringList texts;
  QString title;
  const int result = ShowAndAct([&] { return Presenter.ShowMessageDlg(r); },
                                [&](QMessageBox *box) {
                                  title = box->windowTitle();
                                  // The object names carry the number of the button: btn7 pressed
                                  // below gives mrNo, and btn6 in the second box gives mrYes.
                                  for (const char *n : {"btn6", "btn7", "btn2"})
                                    texts << box->findChild<QAbstractButton *>(n)->text();
                                  EXPECT_EQ(box->checkBox(), nullptr);
                                  kwtest::SaveScreenshot(box, "messagebox-ksef-environment");
                                  box->findChild<QAbstractButton *>("btn7")->click();
                                });
  EXPECT_EQ(result, mrNo);
  EXPECT_EQ(title, "Kwotix 3");
  // Yes, No, Cancel carry the texts in turn.
  EXPECT_EQ(texts.join('|').toStdString(), "Produkcyjne|Przedprodukcyjne|Anuluj (wyłącza KSeF)");

  // Empty caption: the type's standard title; the check box reports back.
  TMessageDlgRequest q;
  q.Msg = "Dokument nie jest wystawiony. Czy na pewno chcesz drukować?";
  q.DlgType = TMsgDlgType::mtConfirmation;
  q.Buttons = {B::mbYes, B::mbNo};
  q.ShowAgainFlag = true;
  const int yes = ShowAndAct([&] { return Presenter.ShowMessageDlg(q); },
                             [&](QMessageBox *box) {
                               title = box->windowTitle();
                               ASSERT_NE(box->checkBox(), nullptr);
                               // The window's check box means the opposite of ShowAgainValue: it
                               // starts unchecked, and checking it brings the value back as false
                               // in the request itself, which the presenter changes.
                               EXPECT_FALSE(box->checkBox()->isChecked());
                               box->checkBox()->setChecked(true); // "do not show again"
                               kwtest::SaveScreenshot(box, "messagebox-show-again");
                               box->findChild<QAbstractButton *>("btn6")->click();
                             });
  EXPECT_EQ(yes, mrYes);
  EXPECT_EQ(title, DefaultDlgCaption(TMsgDlgType::mtConfirmation));
  EXPECT_FALSE(q.ShowAgainValue);
}

// Qt's own texts (standard buttons, file dialogs) come in Polish once the
// program's translation is installed.
TEST(QtTranslations, StandardButtonsArePolish)
{
  // The caller owns the returned translator. It is removed from the application and deleted at the
  // end, so that later tests get the texts they had before.
  QTranslator *t = InstallQtTranslations();
  ASSERT_NE(t, nullptr) << "qtbase_pl.qm missing (scripts/install-deps installs it)";
  QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), "&Tak");
  EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), "&Nie");
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Anuluj");
  QCoreApplication::removeTranslator(t);
  delete t;
}

TEST_F(MessageBoxWindowTest, EnterPressesTheDefaultTheCallerNamed)
{
  TMessageDlgRequest r;
  r.Msg = "Czy wyczyścić bazę danych?";
  r.DlgType = TMsgDlgType::mtWarning;
  r.Buttons = {B::mbYes, B::mbNo};
  r.DefaultButton = B::mbNo;
  QString def;
  const int result =
      ShowAndAct([&] { return Presenter.ShowMessageDlg(r); },
                 [&](QMessageBox *box) {
                   // The name is taken while the box is still open, since the box is reachable
                   // only inside this callback.
                   def = box->defaultButton() ? box->defaultButton()->objectName() : QString();
                   // Sent straight to the box, so the test does not depend on the window having
                   // keyboard focus. No comes second in the button set, so mrNo shows that the
                   // named default was used and not the first button.
                   QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                   QApplication::sendEvent(box, &enter);
                 });
  EXPECT_EQ(def, "btn7");
  EXPECT_EQ(result, mrNo);
}

} // namespace
