// The common grid look on a real SQLite table: what its cells read.
#include "core/formatsettings.h"
#include "core/gridtext.h"
#include "core/ui/gridproperties.h"
#include "kwotix3/core/appdbfixture.h"
#include "platform/dbdataset.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QLocale>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

class GridLook : public apptest::AppDbTest
{
protected:
  TFormatSettings Saved = FormatSettings();
  void TearDown() override
  {
    FormatSettings() = Saved;
    AppDbTest::TearDown();
  }
};

TEST_F(GridLook, DatesTimesAndFractionsReadInTheProgramsFormats)
{
  Module->ADManagerOnStartup();
  TDbConnection &c = Module->MainADConnection;
  ASSERT_TRUE(c.Connected());
  c.ExecSQL("create table t_dates (id integer primary key, d date, dt datetime, n double)");
  c.ExecSQL("insert into t_dates values (1, '2026-04-02', '2026-04-02 07:05:09', 1234567.25)");
  TDbDataset ds("adtDates");
  ds.Connection = &c;
  ds.SQL = "select d, dt, n from t_dates";
  ds.Open();
  ds.DataSourceEnabled = true;
  TDbDatasetModel model(&ds);
  QTableView grid;
  grid.setModel(&model);
  SetGridProperties(&grid);

  const QLocale english(QLocale::English); // would spell the month out and group digits
  auto cell = [&](int col) {
    return static_cast<QStyledItemDelegate *>(grid.itemDelegate())
        ->displayText(model.data(model.index(0, col)), english);
  };
  EXPECT_EQ(cell(0), "2026-04-02");
  EXPECT_EQ(cell(1), "2026-04-02 07:05:09");
  FormatSettings().DecimalSeparator = u',';
  EXPECT_EQ(cell(2), "1234567,25") << "every digit, no exponent, the program's separator";
  c.ExecSQL("update t_dates set n = 12345.67");
  ds.Close();
  ds.Open();
  EXPECT_EQ(cell(2), "12345,67");

  FormatSettings().ShortDateFormat = "dd.MM.yyyy";
  EXPECT_EQ(cell(0), "02.04.2026") << "the format in force, not one taken at set-up";

  QAbstractItemDelegate *first = grid.itemDelegate();
  SetGridProperties(&grid);
  EXPECT_EQ(grid.itemDelegate(), first) << "set once per grid";
}

// What a cell shows is what the search box reads: the one function for
// both, at each side of its cases.
TEST_F(GridLook, GridValueTextIsWhatTheCellShows)
{
  FormatSettings().DecimalSeparator = u',';
  const QLocale c = QLocale::c();
  const struct
  {
    QVariant Value;
    QString Text;
  } cases[] = {
      {QDate(2026, 3, 5), "2026-03-05"},
      {QDateTime(QDate(2026, 3, 5), QTime(10, 20, 30)), "2026-03-05 10:20:30"},
      {QTime(7, 5, 9), "07:05:09"},
      {12.5, "12,5"},
      {-0.75, "-0,75"},
      {123.0, "123"},
      // Binary noise past the 15 digits a double keeps is no digit of a
      // stored value; every real decimal stays.
      {0.1 + 0.2, "0,3"},
      {10 - 0.1 - 0.2, "9,7"},
      {0.000001, "0,000001"},
      {1e15, "1000000000000000"},
      {1234567.8912345, "1234567,8912345"},
      {true, ""}, // a check box, no text
      {false, ""},
      {qlonglong(1234), "1234"},
      {int(-7), "-7"},
      {QString("Śruba 7.5"), "Śruba 7.5"},
      {QVariant(), ""},
  };
  TGridDelegate d;
  for (const auto &r : cases) {
    EXPECT_EQ(GridValueText(r.Value), r.Text) << r.Value.toString().toStdString();
    EXPECT_EQ(d.displayText(r.Value, c), r.Text) << r.Value.toString().toStdString();
  }
  // Whole numbers are the field's digits on a Polish desktop too, as
  // fractions are: a search for 123456 finds the row, a copy pastes as typed.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Polish));
  for (const auto &[value, text] : {std::pair{QVariant(qlonglong(123456)), "123456"},
                                    {QVariant(int(-12345)), "-12345"},
                                    {QVariant(12345.5), "12345,5"}}) {
    EXPECT_EQ(GridValueText(value), text);
    EXPECT_EQ(d.displayText(value, QLocale()), text);
  }
  QLocale::setDefault(before);
  // A cell draws one line; the text itself keeps its break.
  EXPECT_EQ(GridValueText(QString("a\nb")), "a\nb");
  EXPECT_EQ(d.displayText(QString("a\nb"), c), QString("a") + QChar::LineSeparator + "b");
}

// The headings that do not fit their columns.
QStringList CutHeadings(const QTableView &g)
{
  QStringList cut;
  const QHeaderView *h = g.horizontalHeader();
  for (int c = 0; c < h->count(); ++c)
    if (h->sectionSize(c) < h->sectionSizeHint(c))
      cut << g.model()->headerData(c, Qt::Horizontal).toString();
  return cut;
}

// Headings are never cut: not in an empty grid, not under long contents,
// not when a window gives its grid a new model (as each showing does).
TEST_F(GridLook, HeadingsAreNeverCut)
{
  const QString longHeading = QString("Typy identyfikatorów podmiotów trzecich ").repeated(3);
  auto model = [&](int rows) {
    auto *m = new QStandardItemModel(rows, 3);
    m->setHorizontalHeaderLabels({"Posiada załącznik", "ID", longHeading});
    for (int r = 0; r < rows; ++r) {
      m->setItem(r, 0, new QStandardItem(QString("bardzo długa treść ").repeated(10)));
      m->setItem(r, 1, new QStandardItem("1"));
      m->setItem(r, 2, new QStandardItem("x"));
    }
    return m;
  };
  QTableView grid;
  grid.resize(900, 300);
  grid.show();
  std::unique_ptr<QStandardItemModel> first(model(0));
  grid.setModel(first.get());
  SetGridProperties(&grid);
  EXPECT_EQ(CutHeadings(grid), QStringList()) << "no rows yet";
  const QHeaderView *h = grid.horizontalHeader();
  EXPECT_LT(h->sectionSize(1), 100) << "sized to its heading, not the default";

  first->appendRow({new QStandardItem(QString("bardzo długa treść ").repeated(10)),
                    new QStandardItem("1"), new QStandardItem("x")});
  EXPECT_EQ(CutHeadings(grid), QStringList());
  EXPECT_EQ(h->sectionSize(0), KMaxAutoColumnWidth) << "long contents within the bound";
  EXPECT_GT(h->sectionSize(2), KMaxAutoColumnWidth) << "a heading past it";

  // Shown again over a new model with rows.
  std::unique_ptr<QStandardItemModel> second(model(2));
  grid.setModel(second.get());
  SetGridProperties(&grid);
  EXPECT_EQ(CutHeadings(grid), QStringList());
  EXPECT_EQ(h->sectionSize(0), KMaxAutoColumnWidth);
}

} // namespace
