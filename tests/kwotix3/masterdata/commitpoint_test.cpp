// The commit point: a date or a number typed and not yet left is read
// before any command of its window acts without taking the focus (a tool
// button, its mnemonic, an action's shortcut, a menu entry, a tab, closing);
// what does not read is refused naming the field and the command does not
// run.
#include "core/ui/commitpoint.h"
#include "core/ui/dateedit.h"
#include "masterdata/ui/numberfield.h"
#include "support/datefield.h"
#include "support/scriptedmessages.h"
#include "support/typekeys.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A window as the header dialog is built: fields read when left, and
// commands that take no focus.
class TCommandWindow : public QWidget
{
public:
  TCommandWindow()
  {
    auto *l = new QVBoxLayout(this);
    Date = new TDateEdit(QStringLiteral("Data wystawienia"), this);
    Date->setDate(QDate(2026, 12, 3));
    Number = new QLineEdit(this);
    SetNumberFieldReadOnLeave(
        Number, 4, false, [] { return QStringLiteral("Rabat [%]"); },
        [this](std::optional<Currency> v) { Written = v.value_or(Currency()); });
    Tool = new QToolButton(this);
    Tool->setText(QStringLiteral("&Nabywca"));
    Tool->setFocusPolicy(Qt::TabFocus);
    Shortcut = new QAction(QStringLiteral("Pobierz"), this);
    Shortcut->setShortcut(QKeySequence(Qt::Key_Insert));
    addAction(Shortcut);
    Menu = new QMenu(this);
    Entry = Menu->addAction(QStringLiteral("w/g daty wystawienia"));
    // A menu of the menu bar opens at the press.
    Bar = new QMenuBar(this);
    BarMenu = Bar->addMenu(QStringLiteral("&Dokument"));
    BarMenu->addAction(QStringLiteral("Zapisz"));
    l->setMenuBar(Bar);
    Tabs = new QTabBar(this);
    Tabs->addTab(QStringLiteral("Ogólne"));
    Tabs->addTab(QStringLiteral("Nabywca"));
    for (QWidget *w : std::initializer_list<QWidget *>{Date, Number, Tool, Tabs})
      l->addWidget(w);
    const auto seen = [this] {
      ++Ran;
      SeenDate = Date->date();
      SeenNumber = Written;
    };
    connect(Tool, &QToolButton::clicked, this, seen);
    connect(Shortcut, &QAction::triggered, this, seen);
    connect(Entry, &QAction::triggered, this, seen);
    connect(Tabs, &QTabBar::currentChanged, this, seen);
    connect(BarMenu, &QMenu::aboutToShow, this, seen);
  }
  void closeEvent(QCloseEvent *e) override
  {
    ++Ran;
    SeenDate = Date->date();
    SeenNumber = Written;
    e->accept();
  }

  TDateEdit *Date;
  QLineEdit *Number;
  QToolButton *Tool;
  QAction *Shortcut, *Entry;
  QMenu *Menu, *BarMenu;
  QMenuBar *Bar;
  QTabBar *Tabs;
  Currency Written = Currency::FromInt(7);
  int Ran = 0;
  QDate SeenDate;
  Currency SeenNumber;
};

struct TTrigger
{
  const char *Name;
  std::function<void(TCommandWindow &)> Act;
};

const TTrigger KTriggers[] = {
    {"tool button clicked", [](TCommandWindow &w) { QTest::mouseClick(w.Tool, Qt::LeftButton); }},
    {"tool button's mnemonic",
     [](TCommandWindow &w) {
       QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
       // The button shows itself pressed for a moment, then clicks.
       for (int i = 0; i < 500 && w.Tool->isDown(); ++i)
         QTest::qWait(10);
     }},
    {"action's shortcut",
     [](TCommandWindow &) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert); }},
    {"menu entry clicked",
     [](TCommandWindow &w) {
       w.Menu->popup(w.mapToGlobal(QPoint(10, 10)));
       ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Menu));
       QTest::mouseClick(w.Menu, Qt::LeftButton, {}, w.Menu->actionGeometry(w.Entry).center());
     }},
    {"menu entry by Enter",
     [](TCommandWindow &w) {
       w.Menu->popup(w.mapToGlobal(QPoint(10, 10)));
       ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Menu));
       w.Menu->setActiveAction(w.Entry);
       QTest::keyClick(w.Menu, Qt::Key_Return);
     }},
    {"menu bar's menu pressed",
     [](TCommandWindow &w) {
       QTest::mousePress(w.Bar, Qt::LeftButton, {},
                         w.Bar->actionGeometry(w.BarMenu->menuAction()).center());
       w.BarMenu->close();
       QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(1, 1));
     }},
    {"tab clicked",
     [](TCommandWindow &w) {
       QTest::mouseClick(w.Tabs, Qt::LeftButton, {}, w.Tabs->tabRect(1).center());
     }},
    {"window closed", [](TCommandWindow &w) { w.close(); }},
};

class CommitPoint : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Window = std::make_unique<TCommandWindow>();
    Window->show();
    QApplication::setActiveWindow(Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  }
  // Text typed into the field without leaving it.
  void Type(QWidget *Field, const QString &Text)
  {
    Field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Field);
    if (auto *d = qobject_cast<QDateTimeEdit *>(Field))
      kwtest::TypeDate(d, Text, QDateTimeEdit::NoSection, false);
    else {
      static_cast<QLineEdit *>(Field)->selectAll();
      kwtest::TypeKeys(Field, Text);
    }
    ASSERT_TRUE(HasTypedText(Field));
  }
  std::unique_ptr<TCommandWindow> Window;
  kwtest::DateRefusals DateBoxes;
  kwtest::ScriptedMessages NumberBoxes;
};

TEST_F(CommitPoint, EachCommandSeesWhatWasTypedAndLeftNot)
{
  for (const TTrigger &t : KTriggers) {
    SCOPED_TRACE(t.Name);
    SetUp();
    Type(Window->Date, "02.01.2027");
    Type(Window->Number, "3");
    // The number field was left for the date: typed again without leaving.
    Window->Written = Currency::FromInt(7);
    Type(Window->Number, "3,5");
    t.Act(*Window);
    EXPECT_EQ(Window->Ran, 1);
    EXPECT_EQ(Window->SeenDate, QDate(2027, 1, 2)) << "the date was read when the number was left";
    EXPECT_EQ(Window->SeenNumber, Currency::FromParts(3, 5000));
    EXPECT_FALSE(HasTypedText(Window->Number));
    // A date typed last, the number left before.
    SetUp();
    Type(Window->Date, "2027-03-04");
    t.Act(*Window);
    EXPECT_EQ(Window->Ran, 1);
    EXPECT_EQ(Window->SeenDate, QDate(2027, 3, 4));
    EXPECT_FALSE(Window->Date->Typing());
  }
  EXPECT_TRUE(DateBoxes.Shown.isEmpty()) << DateBoxes.Shown.join('\n').toStdString();
  EXPECT_TRUE(NumberBoxes.Shown.empty());
}

TEST_F(CommitPoint, WhatDoesNotReadStopsTheCommandNamingTheField)
{
  for (const TTrigger &t : KTriggers) {
    SCOPED_TRACE(t.Name);
    SetUp();
    NumberBoxes.Shown.clear();
    Type(Window->Number, "3,5,5");
    t.Act(*Window);
    EXPECT_EQ(Window->Ran, 0) << "the command does not run";
    ASSERT_EQ(NumberBoxes.Shown.size(), 1u);
    EXPECT_EQ(NumberBoxes.Shown[0].Msg, QString::fromUtf8("Wpisz liczbę w polu \"Rabat [%]\"."));
    EXPECT_EQ(Window->Written, Currency::FromInt(7));
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Window->Number) << "back in the field";

    // The window destroyed with the refused text still in its field asks
    // nothing more and writes nothing.
    SetUp();
    EXPECT_EQ(NumberBoxes.Shown.size(), 1u);
    DateBoxes.Shown.clear();
    Type(Window->Date, "2027-02-30");
    t.Act(*Window);
    EXPECT_EQ(Window->Ran, 0) << "the command does not run";
    ASSERT_EQ(DateBoxes.Shown.size(), 1);
    EXPECT_TRUE(DateBoxes.Shown[0].contains("\"Data wystawienia\""))
        << DateBoxes.Shown[0].toStdString();
    EXPECT_EQ(Window->Date->date(), QDate(2026, 12, 3));
    EXPECT_TRUE(Window->isVisible());
  }
  Window->Written = Currency();
}

// A button that takes the focus: the field reads when it is left; a refused
// number or date keeps the click from acting.
TEST_F(CommitPoint, AButtonTakingTheFocusActsOnlyOnARead)
{
  auto *ok = new QPushButton(QStringLiteral("OK"), Window.get());
  Window->layout()->addWidget(ok);
  int pressed = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++pressed; });
  Type(Window->Number, "3,5,5");
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(NumberBoxes.Shown.size(), 1u);
  QCoreApplication::processEvents();
  Type(Window->Number, "4");
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(Window->Written, Currency::FromInt(4));

  Type(Window->Date, "2027-02-30");
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  ASSERT_EQ(DateBoxes.Shown.size(), 1);
  EXPECT_EQ(Window->Date->date(), QDate(2026, 12, 3));
  QCoreApplication::processEvents();
  Type(Window->Date, "2027-02-28");
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(pressed, 2);
  EXPECT_EQ(Window->Date->date(), QDate(2027, 2, 28));
}

// A stopped click is the press being delivered and its double click, up to
// the next turn of the event loop, and gone with its owner: later presses act.
TEST_F(CommitPoint, AStoppedClickIsOnlyTheOneBeingDelivered)
{
  auto *ok = new QPushButton(QStringLiteral("OK"), Window.get());
  Window->layout()->addWidget(ok);
  int pressed = 0, clicked = 0;
  QObject::connect(ok, &QPushButton::pressed, [&] { ++pressed; });
  QObject::connect(ok, &QPushButton::clicked, [&] { ++clicked; });
  StopThisClick(Window.get());
  QTest::mouseClick(ok, Qt::LeftButton);
  QTest::mouseDClick(ok, Qt::LeftButton);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(clicked, 0);
  QCoreApplication::processEvents();
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(clicked, 1);
  // Its owner gone before the loop turned: so is the stop.
  auto *owner = new QObject;
  StopThisClick(owner);
  delete owner;
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(pressed, 2);
}

} // namespace
