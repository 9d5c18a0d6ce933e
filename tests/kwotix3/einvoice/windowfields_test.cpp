// The field rules over every window of the catalogue, opened on the wired
// main window as the program opens it: each window's children keep the
// rules of support/fieldrules.h, and in each window every field that reads
// typed text as a whole has read it before a control taking no focus or a
// shortcut acts (support/commitwalk.h). A fault names the window and the
// field; the sites of other owners' files still open on this branch are
// the rows of support/fieldrulesexpected.h.
#include "docpathfixture.h"

#include "app/windowcatalogue.h"
#include "support/commitwalk.h"
#include "support/fieldrules.h"
#include "support/fieldrulesexpected.h"

#include <QSet>
#include <QTabWidget>
#include <QTest>

namespace {

class WindowFieldsTest : public docpath::DocPathTest
{
protected:
  void Seed(TDBSettings &Db) override
  {
    DocPathTest::Seed(Db);
    // A row for every dictionary's dialog to open on.
    for (const char *sql :
         {"INSERT INTO bank (nazwa, bank, konto, swift, opis) VALUES ('Główne', 'Bank A', "
          "'11 1111', 'BPKOPLPW', 'PLN')",
          "INSERT INTO uwaga (symbol, tekst, typ) VALUES ('U1', 'Uwaga', 0)",
          "INSERT INTO grupa (nazwa, uwagi, data) VALUES ('G1', '', '2026-01-02')"}) {
      TDbQuery q(&Conn());
      q.SetSQL(QString::fromLatin1(sql));
      q.Execute();
    }
  }
};

// Every field of a window shown, tab by tab.
QStringList CommitFaultsByTab(QWidget &W, const QString &Name)
{
  QStringList faults;
  QApplication::setActiveWindow(&W);
  if (!QTest::qWaitForWindowActive(&W))
    return {Name + QStringLiteral(": the window cannot be made active")};
  const QList<QTabWidget *> tabs = W.findChildren<QTabWidget *>();
  faults += kwtest::CommitFaults(&W, Name);
  for (QTabWidget *t : tabs) {
    const int shown = t->currentIndex();
    for (int i = 0; i < t->count(); ++i) {
      if (i == shown || !t->isTabVisible(i) || !t->isTabEnabled(i))
        continue;
      t->setCurrentIndex(i);
      faults += kwtest::CommitFaults(&W, Name + u'/' + t->tabText(i));
    }
    t->setCurrentIndex(shown);
  }
  return faults;
}

TEST_F(WindowFieldsTest, EveryCataloguedWindowKeepsTheFieldRules)
{
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  AddLineFromCatalogue(*f, "BLAT", "2");
  TWindowContext c{W.get()};
  c.DokWindow = f;
  QStringList faults;
  QSet<const kwtest::TExpectedFieldFault *> met;
  for (const TWindowEntry &e : WindowCatalogue()) {
    if (!e.Suits(c))
      continue;
    QSet<QString> seen; // a row's dialog is the same window each time
    const bool opened = e.Open(c, [&](QWidget &w) {
      for (const kwtest::TFieldFault &ff : kwtest::FieldRuleFaults(&w, e.Name)) {
        const QString where = ff.Window + u' ' + ff.Field;
        if (const kwtest::TExpectedFieldFault *x = kwtest::ExpectedFieldFault(ff.Rule, where))
          met.insert(x);
        else if (!seen.contains(ff.Text()))
          faults << ff.Text();
        seen << ff.Text();
      }
      for (const QString &t : CommitFaultsByTab(w, e.Name))
        if (!seen.contains(t)) {
          faults << t;
          seen << t;
        }
      return TWindowEnd::Cancel;
    });
    EXPECT_TRUE(opened) << e.Name.toStdString() << ": " << LastWindowError().toStdString();
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
  for (const kwtest::TExpectedFieldFault &x : kwtest::KExpectedFieldFaults)
    if (!QString::fromUtf8(x.Where).startsWith(QLatin1String("kwotix3/")) && !met.contains(&x))
      ADD_FAILURE() << x.Where << ' ' << x.Rule << " (" << x.Owner
                    << ") keeps the rule now: take its row out of KExpectedFieldFaults";
  f->Dok()->SetModified(false);
}

} // namespace
