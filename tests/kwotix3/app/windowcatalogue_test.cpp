// The catalogue knows every window class of the ui folders: each one found in
// the sources is either catalogued or listed as showing no stored data, with
// a reason; no name of either list is stale.

#include "app/windowcatalogue.h"
#include "support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Class name → its base, for every class of the ui folders' sources.
QMap<QString, QString> DeclaredClasses()
{
  QMap<QString, QString> bases;
  const QString root = QString::fromStdString((kwtest::SourceDir() / "kwotix3").string());
  static const QRegularExpression decl(
      QStringLiteral(R"(^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+))"),
      QRegularExpression::MultilineOption);
  QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!path.contains(QStringLiteral("/ui/")))
      continue;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    for (auto m = decl.globalMatch(text); m.hasNext();) {
      const auto one = m.next();
      bases.insert(one.captured(1), one.captured(2));
    }
  }
  return bases;
}

// The windows among them: a dialog, a widget or a main window, directly or
// through another class of the folders.
QSet<QString> WindowClasses()
{
  const QMap<QString, QString> bases = DeclaredClasses();
  static const QSet<QString> roots{QStringLiteral("QDialog"), QStringLiteral("QWidget"),
                                   QStringLiteral("QMainWindow")};
  QSet<QString> windows;
  for (auto it = bases.begin(); it != bases.end(); ++it) {
    QString b = it.value();
    for (int depth = 0; depth < 10 && !roots.contains(b) && bases.contains(b); ++depth)
      b = bases.value(b);
    if (roots.contains(b))
      windows.insert(it.key());
  }
  return windows;
}

TEST(WindowCatalogue, EveryWindowClassOfTheUiFoldersIsCataloguedOrSaysWhyNot)
{
  const QSet<QString> found = WindowClasses();
  // The scan itself sees the windows it must (a dialog, a list window through
  // its base, a document window through two bases).
  for (const char *known : {"TfrmKontrProp", "TfrmKontrahenci", "TVrReportDokForm"})
    ASSERT_TRUE(found.contains(QLatin1String(known))) << known;

  QSet<QString> catalogued, names;
  for (const TWindowEntry &e : WindowCatalogue()) {
    EXPECT_FALSE(names.contains(e.Name)) << "catalogued twice: " << e.Name.toStdString();
    names.insert(e.Name);
    catalogued.insert(e.Name.section(u'.', 0, 0));
    EXPECT_FALSE(e.Edits.isEmpty()) << e.Name.toStdString();
    EXPECT_TRUE(e.Open) << e.Name.toStdString();
  }
  const QMap<QString, QString> &without = WindowsWithoutStoredData();
  for (const QString &c : found)
    EXPECT_TRUE(catalogued.contains(c) || without.contains(c))
        << c.toStdString() << " is a window class of the ui folders that the catalogue lacks";
  for (const QString &c : catalogued)
    EXPECT_TRUE(found.contains(c)) << "catalogued, not a window class: " << c.toStdString();
  for (auto it = without.begin(); it != without.end(); ++it) {
    EXPECT_TRUE(found.contains(it.key()))
        << "listed, not a window class: " << it.key().toStdString();
    EXPECT_FALSE(catalogued.contains(it.key()))
        << "both catalogued and listed: " << it.key().toStdString();
    EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
  }
}

} // namespace
