// The field rules a walk over a built window cannot see, checked in the
// sources of every window folder: no window formats a stored number with a
// function of its own, no text is read as a date but by the date field, no
// bare Qt date or time widget is made anywhere, no list is set from a lookup
// that makes "not found" an item of the list, and no editable line edit is
// read as a number without being named for the walk.
#include "support/fieldrulesexpected.h"
#include "support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

struct TSourceFault
{
  QString Rule, File;
  int Line;
  QString Text;
};

// A lookup giving an index: the list's own finds, a clamp, and every helper
// named for what it gives (an index or an item: StawkaToItemsIndex,
// SortItem, RoleIndex...), the widget's own current index aside.
const QRegularExpression KLookup(QStringLiteral(
    R"(\b(findData|findText|GetIndex|Clamp|qBound|IndexOf\w*|\w*To\w*Index|\w+Index|\w+Item)\s*\(\s*([^,)]*))"));

// Whether Text looks a value up in a way that gives an index ("not found"
// being -1 or a default), of a value that is not written in the code itself;
// Helpers: the file's own functions that do (a call to one is a lookup too).
bool LooksUp(const QString &Text, const QSet<QString> &Helpers = {})
{
  for (auto it = KLookup.globalMatch(Text); it.hasNext();) {
    const auto m = it.next();
    const QString name = m.captured(1);
    if (name == u"currentIndex" || name == u"setCurrentIndex" || name == u"modelIndex")
      continue;
    const QString first = m.captured(2).trimmed();
    if (!first.startsWith(QLatin1String("QStringLiteral(\"")) && !first.startsWith(u'"'))
      return true;
  }
  static const QRegularExpression call(QStringLiteral(R"(\b(\w+)\s*\(\s*([^,)]*))"));
  for (auto it = call.globalMatch(Text); it.hasNext();) {
    const auto m = it.next();
    const QString first = m.captured(2).trimmed();
    if (Helpers.contains(m.captured(1)) && !first.isEmpty() && !first.startsWith(u'"') &&
        !first.startsWith(QLatin1String("QStringLiteral(\"")))
      return true;
  }
  return false;
}

// The functions a file defines whose body looks a value up and gives what
// it found: a call to one of them feeds a list as the lookup does.
QSet<QString> LookupHelpers(const QStringList &Lines)
{
  static const QRegularExpression head(
      QStringLiteral(R"(^(?:static\s+|inline\s+)?(?:int|qsizetype)\s+(?:\w+::)?(\w+)\s*\([^;]*$)"));
  QSet<QString> helpers;
  for (int i = 0; i < Lines.size(); ++i) {
    const auto h = head.match(Lines[i]);
    if (!h.hasMatch())
      continue;
    for (int j = i + 1; j < Lines.size() && !Lines[j].startsWith(u'}'); ++j)
      if (Lines[j].contains(QLatin1String("return")) && LooksUp(Lines[j])) {
        helpers.insert(h.captured(1));
        break;
      }
  }
  return helpers;
}

QList<TSourceFault> Scan(const QString &Root, const QString &File, bool WindowFolder)
{
  QList<TSourceFault> faults;
  QFile f(Root + u'/' + File);
  if (!f.open(QIODevice::ReadOnly))
    return faults;
  const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
  const QSet<QString> helpers = LookupHelpers(lines);
  static const QRegularExpression bare(QStringLiteral(R"(\bnew\s+Q(Date|Time|DateTime)Edit\b)"));
  static const QRegularExpression ownFormat(
      QStringLiteral(R"(\b(MoneyText2|FloatToStrGeneral)\s*\()"));
  static const QRegularExpression dateText(
      QStringLiteral(R"(\b(TryStrToDate\w*|StrToDate\w*)\s*\()"));
  static const QRegularExpression select(QStringLiteral(R"(setCurrentIndex\s*\((.*)\)\s*;)"));
  static const QRegularExpression ident(QStringLiteral(R"(\b[A-Za-z_]\w*\b)"));
  static const QRegularExpression assign(QStringLiteral(R"(\b(\w+)\s*=(?!=)(.*))"));
  static const QRegularExpression arithmetic(QStringLiteral(R"(\w\s*[-+*/%]\s*\w)"));
  static const QRegularExpression guard(
      QStringLiteral(R"(^\s*if\s*\((?:[^;]*;)?\s*(\w+)\s*>=\s*0\s*\)\s*\{?\s*$)"));
  // The line edits the file names for the walk, and those it makes read-only.
  QSet<QString> named, readOnly;
  static const QRegularExpression naming(QStringLiteral(R"(\bNameField\w*\(\s*(\w+))"));
  static const QRegularExpression fixed(QStringLiteral(R"(\b(\w+)->setReadOnly\(\s*true\s*\))"));
  for (const QString &l : lines) {
    for (auto it = naming.globalMatch(l); it.hasNext();)
      named.insert(it.next().captured(1));
    for (auto it = fixed.globalMatch(l); it.hasNext();)
      readOnly.insert(it.next().captured(1));
  }
  static const QRegularExpression numberText(QStringLiteral(
      R"(\b(edt\w*)->text\(\)(?:\.trimmed\(\))?\.to(?:Int|UInt|Long|LongLong|Double|Float)\b|\bStrTo(?:Int|Float|Curr)\w*\(\s*(edt\w*)->text\(\))"));
  for (int i = 0; i < lines.size(); ++i) {
    const QString &l = lines[i];
    const auto add = [&](const char *rule) {
      faults.append({QString::fromLatin1(rule), File, i + 1, l.trimmed()});
    };
    if (l.trimmed().startsWith(QLatin1String("//")))
      continue;
    if (bare.match(l).hasMatch())
      add("date/time");
    if (!WindowFolder)
      continue;
    // The field helpers are where stored numbers are formatted.
    if (ownFormat.match(l).hasMatch() && !File.endsWith(QLatin1String("/numberfield.cpp")))
      add("own format");
    if (dateText.match(l).hasMatch())
      add("date text");
    // An editable line edit read as a number is named for the walk.
    for (auto it = numberText.globalMatch(l); it.hasNext();) {
      const auto m = it.next();
      const QString edit = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
      if (!named.contains(edit) && !readOnly.contains(edit))
        add("number text");
    }
    const auto m = select.match(l);
    if (!m.hasMatch())
      continue;
    const QString arg = m.captured(1);
    bool fault = LooksUp(arg, helpers) || arithmetic.match(arg).hasMatch();
    // A variable set from a lookup a few lines up.
    QSet<QString> ids;
    for (auto it = ident.globalMatch(arg); it.hasNext();)
      ids.insert(it.next().captured(0));
    for (int j = qMax(0, i - 8); j < i && !fault; ++j)
      if (const auto a = assign.match(lines[j]);
          a.hasMatch() && ids.contains(a.captured(1)) && LooksUp(a.captured(2), helpers))
        fault = true;
    // Only a found item selected: what is not found is dealt with apart.
    if (const auto g = guard.match(lines[i - 1 >= 0 ? i - 1 : 0]);
        fault && g.hasMatch() && arg.trimmed() == g.captured(1))
      fault = false;
    if (fault)
      add("list");
  }
  return faults;
}

TEST(FieldSources, EveryWindowSourceKeepsTheFieldRules)
{
  const QString root = QString::fromStdString(kwtest::SourceDir().string());
  QList<TSourceFault> faults;
  QDirIterator it(root + QStringLiteral("/kwotix3"), {QStringLiteral("*.cpp")}, QDir::Files,
                  QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = QDir(root).relativeFilePath(it.next());
    ++files;
    faults += Scan(root, path, path.contains(QLatin1String("/ui/")));
  }
  ASSERT_GT(files, 0) << "no sources under " << root.toStdString();
  QSet<const kwtest::TExpectedFieldFault *> met;
  for (const TSourceFault &f : faults) {
    if (const kwtest::TExpectedFieldFault *e = kwtest::ExpectedFieldFault(f.Rule, f.File)) {
      met.insert(e);
      continue;
    }
    ADD_FAILURE() << f.File.toStdString() << ':' << f.Line << ' ' << f.Rule.toStdString() << ": "
                  << f.Text.toStdString();
  }
  for (const kwtest::TExpectedFieldFault &e : kwtest::KExpectedFieldFaults)
    if (QString::fromUtf8(e.Where).startsWith(QLatin1String("kwotix3/")) && !met.contains(&e))
      ADD_FAILURE() << e.Where << ' ' << e.Rule
                    << " keeps the rule now: take its row out of KExpectedFieldFaults";
}

// The scan itself, on the kinds of line it is there for.
TEST(FieldSources, TheScanFindsEachKind)
{
  const QString dir = QDir::tempPath() + QStringLiteral("/fieldsources");
  QDir().mkpath(dir + QStringLiteral("/ui"));
  QFile f(dir + QStringLiteral("/ui/w.cpp"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"(  auto *t = new QTimeEdit(this);
  e->setText(FloatToStrGeneral(v));
  const auto d = TryStrToDateFixed(e->text());
  box->setCurrentIndex(qMax(0, box->findData(id)));
  const int i = box->findText(stored);
  box->setCurrentIndex(i >= 0 ? i : 0);
  box->setCurrentIndex(Value > 0 ? (Value + 1) / 2 : 0);
  box->setCurrentIndex(IndexOfCountryCode(QStringLiteral("PL"), lines));
  const int k = box->findText(stored);
  if (k >= 0)
    box->setCurrentIndex(k);
  const int m = box->findData(id);
  if (m >= 0) {
    box->setCurrentIndex(m);
  }
  // box->setCurrentIndex(box->findData(x));
  cmbStawkaVat->setCurrentIndex(TfrmStawki::StawkaToItemsIndex(cmbStawkaVat, Rate));
  cmbRola->setCurrentIndex(nab ? -1 : RoleIndex(Dok->Odbiorca().Rola()));
  box->setCurrentIndex(Lookup(stored));
  box->setCurrentIndex(box->currentIndex());
int Lookup(const QString &Code)
{
  return Box->findText(Code);
}
  const int port = edtPort->text().trimmed().toInt(&ok);
  const int id = edtID->text().toInt();
  const int days = edtDays->text().toInt();
  edtID->setReadOnly(true);
  NameFieldValue(edtDays, QStringLiteral("ustawienie:Dni"), 0, 365);
  if (const int item = SortItem(order); item >= 0)
    cmbSort->setCurrentIndex(item);
)");
  f.close();
  QStringList found;
  for (const TSourceFault &s : Scan(dir, QStringLiteral("ui/w.cpp"), true))
    found << QStringLiteral("%1 %2").arg(s.Line).arg(s.Rule);
  EXPECT_EQ(found, (QStringList{"1 date/time", "2 own format", "3 date text", "4 list", "6 list",
                                "7 list", "17 list", "18 list", "19 list", "25 number text"}));
  QDir(dir).removeRecursively();
}

} // namespace
