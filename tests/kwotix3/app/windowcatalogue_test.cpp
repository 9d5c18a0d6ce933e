// The catalogue knows every window class of kwotix3: each subclass of a Qt
// widget found in the sources, by any of its bases, is either catalogued or
// listed as showing no stored data, with a reason; no name of either list is
// stale.

#include "app/windowcatalogue.h"
#include "support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Class name → its bases, for every class of kwotix3's sources (a class
// may list several, on several lines).
QMap<QString, QStringList> DeclaredClasses()
{
  QMap<QString, QStringList> bases;
  const QString root = QString::fromStdString((kwtest::SourceDir() / "kwotix3").string());
  static const QRegularExpression decl(
      QStringLiteral(R"(\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:(?!:)\s*([^{;()]*)\{)"));
  static const QRegularExpression base(
      QStringLiteral(R"((?:^|,)\s*(?:(?:public|protected|private|virtual)\s+)*(?:\w+::)*(\w+))"));
  QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    for (auto m = decl.globalMatch(text); m.hasNext();) {
      const auto one = m.next();
      QStringList &of = bases[one.captured(1)];
      for (auto b = base.globalMatch(one.captured(2)); b.hasNext();)
        of << b.next().captured(1);
    }
  }
  return bases;
}

// The Qt classes a class of the sources may derive from: the widgets, and
// those that are none. A base of Qt in neither is a fault of the scan's own.
const QSet<QString> &QtWidgets()
{
  static const QSet<QString> s = [] {
    const QStringList l =
        QStringLiteral(
            "QWidget QDialog QMainWindow QFrame QLabel QTreeWidget QTreeView QTableView "
            "QTableWidget QListView QListWidget QTextBrowser QTextEdit QPlainTextEdit "
            "QDateTimeEdit QDateEdit QTimeEdit QLineEdit QComboBox QSpinBox QDoubleSpinBox "
            "QAbstractSpinBox QAbstractScrollArea QScrollArea QAbstractItemView QHeaderView "
            "QPushButton QToolButton QAbstractButton QCheckBox QRadioButton QGroupBox QTabWidget "
            "QTabBar QStackedWidget QSplitter QMenu QMenuBar QToolBar QStatusBar QProgressBar "
            "QMdiArea QMdiSubWindow QDockWidget QWizard QWizardPage QInputDialog QMessageBox "
            "QFileDialog QDialogButtonBox QCalendarWidget QSplashScreen QGraphicsView QToolBox "
            "QPrintPreviewWidget QPrintDialog QPrintPreviewDialog QSlider QScrollBar")
            .split(u' ');
    return QSet<QString>(l.begin(), l.end());
  }();
  return s;
}

const QSet<QString> &QtOthers()
{
  static const QSet<QString> s = [] {
    const QStringList l =
        QStringLiteral("QObject QStyledItemDelegate QItemDelegate QAbstractTableModel "
                       "QAbstractItemModel QAbstractListModel QSortFilterProxyModel QValidator "
                       "QList QStandardItemModel QSyntaxHighlighter QThread QRunnable QEvent "
                       "QProxyStyle QIODevice QNetworkAccessManager QException")
            .split(u' ');
    return QSet<QString>(l.begin(), l.end());
  }();
  return s;
}

// The windows among them: a subclass of any Qt widget, through any of the
// bases a class lists, directly or through other classes of the sources.
// Unknown: the Qt bases the scan cannot tell.
QSet<QString> WindowClasses(QSet<QString> *Unknown = nullptr)
{
  const QMap<QString, QStringList> bases = DeclaredClasses();
  QMap<QString, bool> widget;
  std::function<bool(const QString &, int)> isWidget = [&](const QString &c, int depth) {
    if (QtWidgets().contains(c))
      return true;
    if (depth > 10 || !bases.contains(c))
      return false;
    if (const auto k = widget.find(c); k != widget.end())
      return *k;
    bool w = false;
    for (const QString &b : bases.value(c))
      w |= isWidget(b, depth + 1);
    widget[c] = w;
    return w;
  };
  QSet<QString> windows;
  for (auto it = bases.begin(); it != bases.end(); ++it) {
    if (isWidget(it.key(), 0))
      windows.insert(it.key());
    if (Unknown)
      for (const QString &b : it.value())
        if (b.size() > 1 && b[0] == u'Q' && b[1].isUpper() && !QtWidgets().contains(b) &&
            !QtOthers().contains(b))
          Unknown->insert(b);
  }
  return windows;
}

TEST(WindowCatalogue, EveryWindowClassOfTheUiFoldersIsCataloguedOrSaysWhyNot)
{
  QSet<QString> unknown;
  const QSet<QString> found = WindowClasses(&unknown);
  EXPECT_TRUE(unknown.isEmpty())
      << "Qt bases the scan cannot tell a widget or not: "
      << QStringList(unknown.begin(), unknown.end()).join(u", ").toStdString();
  // The scan itself sees the windows it must (a dialog, a list window through
  // its base, a document window through two bases, widgets of Qt classes
  // other than the three, through a base of the project).
  for (const char *known :
       {"TfrmKontrProp", "TfrmKontrahenci", "TVrReportDokForm", "TTowGroupTree", "TDateEdit"})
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
        << c.toStdString() << " is a window class that the catalogue lacks";
  for (const QString &c : catalogued)
    // A dialog built without a class of its own is catalogued by Qt's.
    EXPECT_TRUE(found.contains(c) || QtWidgets().contains(c))
        << "catalogued, not a window class: " << c.toStdString();
  for (auto it = without.begin(); it != without.end(); ++it) {
    EXPECT_TRUE(found.contains(it.key()))
        << "listed, not a window class: " << it.key().toStdString();
    EXPECT_FALSE(catalogued.contains(it.key()))
        << "both catalogued and listed: " << it.key().toStdString();
    EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
  }
}

} // namespace
