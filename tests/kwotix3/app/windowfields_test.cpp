// The field rules over every window of the catalogue, opened on the
// edge-value database and document as the program opens them: each
// window's children keep the rules of support/fieldrules.h, and in each
// window every field that reads typed text as a whole has read it before a
// control taking no focus or a shortcut acts (support/commitwalk.h). A fault
// names the window and the field; the sites of other owners' files still
// open on this branch are the rows of support/fieldrulesexpected.h.
#include "kwotix3/app/roundtripfixture.h"

#include "support/commitwalk.h"
#include "support/fieldrules.h"
#include "support/fieldrulesexpected.h"

#include <QSet>
#include <QTabWidget>
#include <QTest>

namespace {

// Every field of a window shown, tab by tab.
QStringList CommitFaultsByTab(QWidget &W, const QString &Name)
{
  QApplication::setActiveWindow(&W);
  if (!QTest::qWaitForWindowActive(&W))
    return {Name + QStringLiteral(": the window cannot be made active")};
  QStringList faults = kwtest::CommitFaults(&W, Name);
  for (QTabWidget *t : W.findChildren<QTabWidget *>()) {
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

class WindowFieldsTest : public roundtrip::RoundTripTest
{
protected:
  void Walk()
  {
    const TWindowContext c = Context();
    QStringList faults;
    QSet<const kwtest::TExpectedFieldFault *> met;
    for (const TWindowEntry &e : WalkOrder()) {
      if (!e.Suits(c))
        continue;
      QSet<QString> seen; // a row's dialog is the same window each time
      const bool opened = e.Open(c, [&](QWidget &w) {
        for (const kwtest::TFieldFault &ff : kwtest::FieldRuleFaults(&w, e.Name)) {
          if (const kwtest::TExpectedFieldFault *x =
                  kwtest::ExpectedFieldFault(ff.Rule, ff.Window + u' ' + ff.Field))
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
      // A window the round trip knows does not open as the program opens it.
      bool known = false;
      for (const roundtrip::TExpectedOpen &x : roundtrip::KExpectedOpen)
        known |= e.Name == QLatin1String(x.Window) && QLatin1String(x.Place) == u"(window)";
      if (!known) {
        EXPECT_TRUE(opened) << e.Name.toStdString() << ": " << LastWindowError().toStdString();
      }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    for (const kwtest::TExpectedFieldFault &x : kwtest::KExpectedFieldFaults)
      if (!QString::fromUtf8(x.Where).startsWith(QLatin1String("kwotix3/")) && !met.contains(&x))
        ADD_FAILURE() << x.Where << ' ' << x.Rule
                      << " keeps the rule now: take its row out of KExpectedFieldFaults";
  }
};

TEST_F(WindowFieldsTest, EveryCataloguedWindowKeepsTheFieldRules)
{
  Walk();
}

} // namespace
