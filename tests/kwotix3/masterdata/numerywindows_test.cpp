// The numbering schemes windows offscreen over a real SQLite database, and
// the main window's action that opens them.
#include "core/appdatamodule.h"
#include "core/numbering.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "kwotix3/shell/shelltest.h"
#include "masterdata/ui/frmnumery.h"
#include "masterdata/ui/masterdatawindows.h"
#include "support/onmodal.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the work on the next modal dialog once it is shown; it is closed with
// cancel when the work leaves it open.
using kwtest::OnModal;

// Types over the whole text of an edit as the user does, key by key.
void Type(QLineEdit *e, const QString &text)
{
  e->setFocus();
  e->selectAll();
  if (text.isEmpty()) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(e, &press);
    QApplication::sendEvent(e, &release);
  }
  for (QChar ch : text) {
    const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue() : Qt::Key_unknown;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(e, &press);
    QApplication::sendEvent(e, &release);
  }
}

QString ThisMonth()
{
  const QDate d = QDate::currentDate();
  return QStringLiteral("%1|%2").arg(d.month()).arg(d.year());
}

class NumeryWindows : public dicttest::DictTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  kwtest::QueuedSteps ModalSteps;

  qint64 AddScheme(int typ, int numer, const QVariant &month, const QVariant &year,
                   const QVariant &monthNum)
  {
    Conn().ExecSQL("insert into numer (symbol, opis, dok_typ, prefix, numer, size, sufix, "
                   "reset_month, reset_year, last_month, last_year, last_month_num) values "
                   "('Faktury', 'opis', :t, 'F', :n, 4, '/%m/%r', 1, 1, :m, :y, :ln)",
                   {{"t", typ}, {"n", numer}, {"m", month}, {"y", year}, {"ln", monthNum}});
    return Conn().ExecSQLScalar("select max(num_id) from numer").toLongLong();
  }
  // last_month|last_year|last_month_num|numer of a scheme ("" for NULL).
  QString Last(qint64 id)
  {
    return Db(QStringLiteral("select coalesce(last_month, '') || '|' || coalesce(last_year, '') "
                             "|| '|' || coalesce(last_month_num, '') || '|' || numer from numer "
                             "where num_id = %1")
                  .arg(id));
  }
  void Select(TfrmNumery &w, qint64 id)
  {
    ASSERT_TRUE(w.Dataset()->Locate("num_id", id));
    w.SelectCurrent();
    w.UpdateActions();
  }
  QString LastMsg() const { return Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg; }
};

TEST_F(NumeryWindows, TableListsTheSchemesAndAddsAUserSchemeForEveryType)
{
  Conn().ExecSQL("delete from numer");
  TfrmNumery w;
  w.show();
  EXPECT_EQ(w.windowTitle(), "Numeracja dokumentów");
  EXPECT_EQ(w.Grid->model()->rowCount(), 0);
  EXPECT_FALSE(w.actEdit->isEnabled()) << "nothing to edit in an empty table";
  EXPECT_FALSE(w.actDelete->isEnabled());
  EXPECT_TRUE(w.actAdd->isEnabled());
  EXPECT_FALSE(w.actHelp->isEnabled()) << "no help page is shipped for this window";

  OnModal<TfrmNumProp>(ModalSteps, [](TfrmNumProp *p) {
    EXPECT_EQ(p->windowTitle(), "Numeracja");
    EXPECT_EQ(p->edtSymbol->text(), "Nowa numeracja");
    EXPECT_EQ(p->mmoOpis->toPlainText(), "Numeracja użytkownika");
    EXPECT_EQ(p->edtSufix->text(), "/%m/%r");
    EXPECT_EQ(p->sedNumer->value(), 1);
    EXPECT_EQ(p->sedSize->value(), 4);
    EXPECT_TRUE(p->cbxResetMonth->isChecked());
    EXPECT_TRUE(p->cbxResetYear->isChecked());
    EXPECT_TRUE(p->lblID->text().isEmpty());
    EXPECT_EQ(p->pcMain->currentIndex(), 0);
    EXPECT_FALSE(p->PreventDbChange);
    Type(p->edtPrefix, "U");
    EXPECT_EQ(p->lblPrzyklad->text(),
              FormatNumer(1, 4, "U", "/%m/%r",
                          QDateTime(QDate::currentDate().addDays(15 - QDate::currentDate().day()),
                                    QTime(0, 0))));
    EXPECT_FALSE(kwtest::SaveScreenshot(p, "TfrmNumProp").isNull());
    p->accept();
    EXPECT_FALSE(p->isVisible());
  });
  w.actAdd->trigger();
  EXPECT_EQ(Db("select dok_typ || '|' || symbol || '|' || opis || '|' || prefix || '|' || numer "
               "|| '|' || size || '|' || sufix || '|' || reset_month || reset_year from numer"),
            "0|Nowa numeracja|Numeracja użytkownika|U|1|4|/%m/%r|11");
  const qint64 id = Conn().ExecSQLScalar("select num_id from numer").toLongLong();
  EXPECT_EQ(Last(id), ThisMonth() + "||1");
  EXPECT_EQ(w.Grid->model()->rowCount(), 1);
  EXPECT_TRUE(w.actEdit->isEnabled());
  EXPECT_TRUE(w.actDelete->isEnabled());

  // A user scheme is offered for every document type.
  for (int typ : {501, 11, 305}) {
    QList<QPair<QString, qint64>> offered;
    App->GetNumeracje(offered, typ, QDateTime::currentDateTime());
    ASSERT_EQ(offered.size(), 2) << typ;
    EXPECT_TRUE(offered[0].first.startsWith("Nowa numeracja [U0001/"))
        << offered[0].first.toStdString();
    EXPECT_EQ(offered[0].second, id);
  }

  // The grid shows the four columns in order, the next number included.
  AddScheme(501, 15, 3, 2020, 7);
  w.Dataset()->Refresh();
  QStringList shown;
  const QHeaderView *h = w.Grid->horizontalHeader();
  for (int v = 0; v < h->count(); ++v)
    if (!w.Grid->isColumnHidden(h->logicalIndex(v)))
      shown << w.Grid->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
  EXPECT_EQ(shown, QStringList({"ID", "Numer", "Symbol", "Następny nowy dokument"}));
  EXPECT_FALSE(kwtest::SaveScreenshot(&w, "TfrmNumery").isNull());

  // Deleting asks first; No keeps the row.
  Select(w, id);
  Boxes.Push(mrNo);
  w.actDelete->trigger();
  EXPECT_EQ(LastMsg(), "Czy usunąć wybraną numerację dokumentów?");
  EXPECT_EQ(Boxes.Shown.back().DlgType, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(Db("select count(*) from numer"), "2");
  Boxes.Push(mrYes);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(w.Grid, &del);
  EXPECT_EQ(Db("select count(*) from numer where num_id = " + QString::number(id)), "0");
  Boxes.Push(mrYes);
  w.actDelete->trigger();
  EXPECT_EQ(Db("select count(*) from numer"), "0");
  EXPECT_FALSE(w.actEdit->isEnabled());
  EXPECT_FALSE(w.actDelete->isEnabled());
}

// OK without touching the advanced page declares that numbering goes on from
// the current number in this month.
// A stored counter or size past the editor's entry range is shown as it
// is, and OK after another edit writes neither.
TEST_F(NumeryWindows, ACounterOrSizePastTheRangeIsShownAndKept)
{
  const qint64 id = AddScheme(501, 0, QVariant(), QVariant(), QVariant());
  Conn().ExecSQL("update numer set size = 12 where num_id = :i", {{"i", id}});
  TfrmNumery w;
  w.show();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Select(w, id);
    OnModal<TfrmNumProp>(ModalSteps, [round](TfrmNumProp *p) {
      EXPECT_EQ(p->sedNumer->value(), 0);
      EXPECT_EQ(p->sedSize->value(), 12);
      Type(p->edtSymbol, round == 0 ? "Inne" : "Jeszcze inne");
      p->accept();
    });
    w.actEdit->trigger();
    EXPECT_EQ(Db("select numer || '|' || size || '|' || symbol from numer where num_id = " +
                 QString::number(id)),
              round == 0 ? "0|12|Inne" : "0|12|Jeszcze inne");
  }
  // A scheme within the range opens on the entry range again.
  const qint64 plain = AddScheme(501, 5, QVariant(), QVariant(), QVariant());
  w.Dataset()->Refresh();
  Select(w, plain);
  OnModal<TfrmNumProp>(ModalSteps, [](TfrmNumProp *p) {
    EXPECT_EQ(p->sedSize->maximum(), 10);
    EXPECT_EQ(p->sedNumer->minimum(), 1);
    p->reject();
  });
  w.actEdit->trigger();
}

// An OK with nothing edited leaves the counter's months alone: moving them
// would start this month's numbers from last month's counter and drop the
// count a document dated last month still takes. An edit moves them.
TEST_F(NumeryWindows, OkMovesTheLastNumberedMonthToNowOnlyAfterAnEdit)
{
  const QDate today = QDate::currentDate();
  struct Case
  {
    QVariant Month, Year, MonthNum;
    const char *Edit;
    QString After;
  };
  const Case cases[] = {
      {3, 2020, 7, "", "3|2020|7|15"},
      {QVariant(), QVariant(), 7, "", "||7|15"},
      {3, 2020, 7, "symbol", ThisMonth() + "||15"},
      {3, 2020, 7, "number", ThisMonth() + "||16"},
      {today.month(), today.year(), 7, "symbol", ThisMonth() + "|7|15"}, // already this month
      {QVariant(), QVariant(), 7, "symbol", ThisMonth() + "||15"},       // never numbered yet
  };
  TfrmNumery w;
  w.show();
  for (const Case &c : cases) {
    const qint64 id = AddScheme(501, 15, c.Month, c.Year, c.MonthNum);
    w.Dataset()->Refresh();
    Select(w, id);
    OnModal<TfrmNumProp>(ModalSteps, [&c](TfrmNumProp *p) {
      EXPECT_EQ(p->windowTitle(), "Numeracja: Faktura");
      EXPECT_EQ(p->sedNumer->value(), 15);
      EXPECT_EQ(p->focusWidget(), p->sedNumer);
      if (QString(c.Edit) == "symbol") {
        p->edtSymbol->setText("S");
        emit p->edtSymbol->textEdited("S");
      } else if (QString(c.Edit) == "number") {
        p->sedNumer->setValue(16);
      }
      p->btnOK->click();
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w.Grid, &enter);
    EXPECT_EQ(Last(id), c.After) << c.Month.toString().toStdString() << ' ' << c.Edit;
  }
}

TEST_F(NumeryWindows, TypedAdvancedValuesStayUntilTheCurrentNumberChanges)
{
  const qint64 id = AddScheme(501, 15, 3, 2020, 7);
  TfrmNumery w;
  w.show();
  Select(w, id);

  // Typed on the advanced page, then OK: the typed values are stored.
  OnModal<TfrmNumProp>(ModalSteps, [](TfrmNumProp *p) {
    EXPECT_EQ(p->edtLastMonth->text(), "3");
    EXPECT_EQ(p->edtLastYear->text(), "2020");
    EXPECT_EQ(p->edtLastMonthNum->text(), "7");
    EXPECT_EQ(p->lblID2->text(), p->lblID->text());
    p->pcMain->setCurrentIndex(1);
    Type(p->edtLastMonth, "11");
    Type(p->edtLastYear, "2019");
    Type(p->edtLastMonthNum, "4");
    EXPECT_TRUE(p->AdvancedEdited);
    EXPECT_FALSE(kwtest::SaveScreenshot(p, "TfrmNumProp_Zaawansowane").isNull());
    p->accept();
  });
  w.actEdit->trigger();
  EXPECT_EQ(Last(id), "11|2019|4|15");

  // Typed there, then the current number changed: this month wins.
  OnModal<TfrmNumProp>(ModalSteps, [](TfrmNumProp *p) {
    Type(p->edtLastMonth, "5");
    p->sedNumer->setValue(20);
    EXPECT_FALSE(p->AdvancedEdited);
    EXPECT_EQ(p->edtLastMonthNum->text(), "") << "the edits show the row";
    EXPECT_TRUE(p->lblPrzyklad->text().startsWith("F0020/"))
        << p->lblPrzyklad->text().toStdString();
    p->accept();
  });
  w.actEdit->trigger();
  EXPECT_EQ(Last(id), ThisMonth() + "||20");
  EXPECT_EQ(w.Dataset()->Field("numer").toInt(), 20) << "the table shows the stored row";

  // Cancel keeps the row as it was; the closed editor no longer writes.
  OnModal<TfrmNumProp>(ModalSteps, [](TfrmNumProp *p) {
    p->sedNumer->setValue(30);
    p->sedSize->setValue(6);
    Type(p->edtSymbol, "bez zmian");
    p->reject();
  });
  w.actEdit->trigger();
  EXPECT_EQ(Last(id), ThisMonth() + "||20");
  EXPECT_EQ(Db("select size || symbol from numer where num_id = " + QString::number(id)),
            "4Faktury");
  EXPECT_TRUE(w.Prop()->PreventDbChange);
  w.Prop()->sedNumer->setValue(40);
  EXPECT_EQ(w.Dataset()->State(), TDbDataset::dsBrowse);

  // A month outside 1..12 is refused and the editor stays open on it.
  OnModal<TfrmNumProp>(ModalSteps, [this](TfrmNumProp *p) {
    Type(p->edtLastMonth, "13");
    p->accept();
    EXPECT_EQ(LastMsg(), "Miesiąc wystawienia ostatniego dokumentu musi być liczbą od 1 do 12.");
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->pcMain->currentIndex(), 1);
    Type(p->edtLastMonth, "");
    p->accept();
    EXPECT_FALSE(p->isVisible());
  });
  w.actEdit->trigger();
  EXPECT_EQ(Last(id), "|" + QString::number(QDate::currentDate().year()) + "||20");
}

// The main window's numbering action opens the table over the program's own
// database.
class NumeryFromMainWindow : public kwtest::HomeTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  kwtest::QueuedSteps ModalSteps;
};

TEST_F(NumeryFromMainWindow, NumberingActionShowsTheTable)
{
  TfrmMain w;
  RegisterMasterDataWindows(w);
  kwtest::ShowAndWaitForStartup(w);
  Boxes.Shown.clear();
  int rows = -1;
  QString title;
  OnModal<TfrmNumery>(ModalSteps, [&](TfrmNumery *t) {
    title = t->windowTitle();
    rows = t->Grid->model()->rowCount();
  });
  w.UpdateActions();
  QAction *a = w.Action("actTableNumeracja");
  ASSERT_NE(a, nullptr);
  a->trigger();
  EXPECT_EQ(title, "Numeracja dokumentów");
  EXPECT_EQ(rows, w.Startup().AppData().adtNumer.RecordCount());
  for (const TMessageDlgRequest &r : Boxes.Shown)
    EXPECT_FALSE(r.Msg.contains("nie jest jeszcze dostępne")) << r.Msg.toStdString();
}

} // namespace
