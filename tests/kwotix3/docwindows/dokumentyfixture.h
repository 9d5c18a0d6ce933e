/*
 * Test fixtures that start the real main window over a fresh database, seed it with buyers and
 * documents, and drive the documents table on top of it. Seeded documents go by small integer
 * labels: Ids maps each label to its database id, and the helpers turn labels into grid rows and
 * back. SetUp must run in its given order, because the settings and the connection come into reach
 * through the started main window. The derived fixture adds settings, shared search and payment
 * scenarios, and helpers that read colours from a picture of the grid. Tests change rows first and
 * call Show() afterwards, so that the table reads the changed data.
 */
#pragma once

// The main window wired with the document windows over a fresh database that
// holds the seed documents, and a documents table window on it.

#include "core/appdatamodule.h"
#include "core/datetimeconv.h"
#include "core/dbsettings.h"
#include "core/helpers.h"
#include "documents/langtexts.h"
#include "docwindows/ui/frmdokprop.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "docwindows/ui/vrreportdokform.h"
#include "kwotix3/docwindows/doklistfixture.h"
#include "kwotix3/shell/shelltest.h"
#include "masterdata/ui/frmpaymentprop.h"
#include "printing/ui/vrqprinter.h"
#include "shell/applog.h"
#include "shell/appstartup.h"
#include "shell/ui/frmmain.h"
#include "support/gridcell.h"
#include "support/onmodal.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include "core/settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTableView>
#include <QTimer>

namespace doklisttest {

class DokumentyTest : public kwtest::HomeTest
{
protected:
  // The windows' settings as they stood, put back for the tests after.
  std::function<TVariableList *()> FKeptDbSettings = TVrReportDokForm::DbSettings();
  void SetUp() override
  {
    // The windows are registered before the main window is built and started.
    RegisterDokWindows();
    W = std::make_unique<TfrmMain>();
    W->PrinterCountHook = [] { return 1; };
    kwtest::ShowAndWaitForStartup(*W);
    // Messages from startup are dropped here, so Messages() lists just what the test itself
    // caused.
    Boxes.Shown.clear();
    LoadLangFiles(QString::fromStdString((kwtest::SourceDir() / "kwotix3/resources/lang").string()),
                  QString::fromStdString((Home.data() / "lang").string()));
    SetLangTexts(0);
    ASSERT_NE(AppDataModule(), nullptr);
    ASSERT_TRUE(AppDataModule()->Connected());
    // The lambda holds this fixture's pointer, so it must not outlive the test; TearDown puts the
    // kept function back.
    TVrReportDokForm::DbSettings() = [this]() -> TVariableList * { return &Db(); };
    for (int k : {1, 2, 3})
      C().ExecSQL("insert into kontrahent (kontr_id, symbol, nazwa, adres, nip) values (:k, :s, "
                  ":n, 'Adres', :p)",
                  {{"k", k},
                   {"s", QString("K%1").arg(k)},
                   {"n", QString("Nabywca %1").arg(k)},
                   {"p", QString("52100000%1").arg(k)}});
    // Needs the three buyers inserted above. An id of -1 marks a document that was not stored, and
    // the test stops there.
    Ids = doklisttest::SeedDocuments(C(), AppDataModule());
    ASSERT_FALSE(Ids.values().contains(-1));
    Dok = std::make_unique<TfrmDokumenty2>(W.get());
    // A fixed day keeps anything reckoned from today the same on each run.
    Dok->Today = [] { return QDate(2026, 2, 10); };
    // Waits are noted down instead of slept through, so tests stay quick and can check the lengths
    // asked for.
    Dok->Wait = [this](int ms) { Waits << ms; };
  }
  void TearDown() override
  {
    // Dok was built with W as its parent, so it has to go first; otherwise W would delete a child
    // that the unique_ptr still owns.
    Dok.reset();
    // Clears the modified mark on documents still open, so that W is taken down with no unsaved
    // changes in them.
    for (QWidget *w : W->DocumentWindows())
      if (auto *d = qobject_cast<TCustomFrmDok *>(w); d && d->Dok())
        d->Dok()->SetModified(false);
    W.reset();
    TVrReportDokForm::DbSettings() = FKeptDbSettings;
  }
  TDbConnection &C() { return AppDataModule()->Connection(); }
  TDbConnection &Conn() { return C(); }
  int Count(const QString &from)
  {
    return C().ExecSQLScalar("select count(*) from " + from).toInt();
  }
  // Reached through W, so valid only between its startup and its reset in TearDown.
  TDBSettings &Db() { return *W->Startup().Settings().DbMain(); }
  // Shows the window without a modal loop.
  void Show()
  {
    Dok->setModal(false);
    Dok->show();
    QCoreApplication::processEvents();
  }
  // Labels in the order the dataset holds them; a row whose id was not seeded shows as -1.
  QList<int> Listed()
  {
    QList<int> r;
    for (int i = 0; i < Dok->qDokumenty.RecordCount(); ++i)
      r << Ids.key(Dok->qDokumenty.FieldAt(i, "dok_id").toInt(), -1);
    return r;
  }
  // The dataset row of a labelled document, or -1 when the current filter leaves it out.
  int RowOf(int label)
  {
    for (int i = 0; i < Dok->qDokumenty.RecordCount(); ++i)
      if (Dok->qDokumenty.FieldAt(i, "dok_id").toInt() == Ids.value(label))
        return i;
    return -1;
  }
  // Rows are added one by one to a cleared selection, and the dataset's cursor then goes to the
  // first label. The list must not be empty and its documents must be listed.
  void Select(QList<int> labels)
  {
    Dok->Grid->clearSelection();
    for (int l : labels)
      Dok->Grid->selectionModel()->select(Dok->Grid->model()->index(RowOf(l), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Dok->MoveTo(RowOf(labels.first()));
    Dok->UpdateActions();
  }
  // The model is cast without a check, so the grid must be showing a TDbDatasetModel. Gives -1 for
  // a field without a column.
  int Column(const QString &field)
  {
    auto *m = static_cast<TDbDatasetModel *>(Dok->Grid->model());
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->ColumnField(c) == field)
        return c;
    return -1;
  }
  QStringList Messages()
  {
    QStringList r;
    for (const auto &b : Boxes.Shown)
      r << b.Msg;
    return r;
  }

  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TfrmMain> W;
  std::unique_ptr<TfrmDokumenty2> Dok;
  QMap<int, int> Ids;
  // Milliseconds of each wait asked for, in order.
  QList<int> Waits;
};

// Shows everything stored, with KSeF on from 2026-02-01.
class DokActionsTest : public DokumentyTest
{
protected:
  // The base SetUp comes first because Db() needs the started main window. KSeF begins nine days
  // before the fixture's fixed today, so that day already falls under it.
  void SetUp() override
  {
    DokumentyTest::SetUp();
    Db().SetInteger("DefDokDaysIndex", 0);
    Db().SetInteger("DefDokYearIndex", 0);
    Db().SetInteger("DefaultDokSort", 7);
    Db().SetBoolean("KsefEnable", true);
    Db().SetDateTime("KsefProdStartDate", kwdt::FromQDate(QDate(2026, 2, 1)));
    Db().SetBoolean("SprzedVAT", true);
  }
  // The search box finds a row by what the grid shows: "Do zapłaty" as
  // "123,62" (and with its thousands), the issue date, the buyer's name
  // looked up, the number.
  void ExpectSearchFindsWhatTheGridShows()
  {
    // Amounts show in the format in force: the Polish one here.
    const TFormatSettings saved = FormatSettings();
    // These settings are shared by the whole program, hence the copy taken above and put back at
    // the end.
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u' ';
    SetRow(2, "dozaplaty = 123.62");
    SetRow(3, "pozdozapl = 12345.5");
    // The sale date is set a day off the 2025-09-30 searched for below, so that text can match the
    // issue date alone.
    SetRow(7, "datasprz = '2025-09-29'");
    Show();
    const struct
    {
      QString Text;
      int Found;
      const char *Label;
    } cases[] = {
        {"123,62", 2, "Znaleziono w polu Do zapłaty"},
        {"12 345,50", 3, "Znaleziono w polu Pozostało"}, // typed with a plain space
        {"nabywca 3", 7, "Znaleziono w polu Nazwa kontrahenta"},
        {"2025-09-30", 7, "Znaleziono w polu Data wystawienia"},
        {"par/1/", 7, "Znaleziono w polu Numer"},
    };
    Dok->actSearch->trigger();
    for (const auto &c : cases) {
      // Starts from a row other than the expected one, so a search that moves nowhere cannot pass.
      Dok->MoveTo(RowOf(c.Found == 9 ? 1 : 9));
      Dok->edtSearch->setText(c.Text);
      Dok->actSearchNow->trigger();
      EXPECT_EQ(Ids.key(Dok->qDokumenty.Field("dok_id").toInt(), -1), c.Found)
          << c.Text.toStdString();
      EXPECT_EQ(Dok->lblSearch->text(), QString::fromUtf8(c.Label)) << c.Text.toStdString();
    }
    Dok->close();
    FormatSettings() = saved;
  }

  // A payment added through its dialog in a document's details and then
  // confirmed there, with "," and with "." in force: the payments grid and
  // the details show its amount and what is left as the separator in force
  // writes them, and the documents table shows what is left and its search
  // finds it as shown, before and after the table is opened again.
  void ExpectPaymentsShownAndFoundAsStored()
  {
    const TFormatSettings saved = FormatSettings();
    FormatSettings().ThousandSeparator = u' ';
    kwtest::QueuedSteps steps;
    const struct
    {
      // Left is Due less the payment: 123,00 - 12,50 = 110,50 and 123.00 - 23.25 = 99.75.
      char16_t Separator;
      int Label;
      const char *Typed, *Shown, *Due, *Left;
    } cases[] = {{u',', 1, "12,5", "12,50", "123,00", "110,50"},
                 {u'.', 8, "23.25", "23.25", "123.00", "99.75"}};
    // Searches from document 9, which neither case expects, and joins the label found with the
    // message, as in "1 Znaleziono w polu Pozostało".
    const auto found = [this](const QString &Text) {
      Dok->MoveTo(RowOf(9));
      Dok->edtSearch->setText(Text);
      Dok->actSearchNow->trigger();
      return QStringLiteral("%1 %2")
          .arg(Ids.key(Dok->qDokumenty.Field("dok_id").toInt(), -1))
          .arg(Dok->lblSearch->text());
    };
    for (const auto &k : cases) {
      SCOPED_TRACE(k.Shown);
      FormatSettings().DecimalSeparator = QChar(k.Separator);
      const QString waluta = QStringLiteral(" PLN"),
                    hit = QStringLiteral("%1 Znaleziono w polu Pozostało").arg(k.Label);
      Show();
      Select({k.Label});
      TfrmDokProp &p = *Dok->DokProp;
      // The details work on the table's own dataset, whose cursor Select() has just placed on the
      // document.
      p.qDoks = &Dok->qDokumenty;
      p.show();
      // Queued before AddPayment(), which does not return until its dialog is closed.
      kwtest::OnModal<TfrmPaymentProp>(steps, [&](TfrmPaymentProp *d) {
        d->edtKwota->setText(QString::fromLatin1(k.Typed));
        d->cbxPotwierdzam->setChecked(false);
        d->mmoComments->setPlainText("Wpłata");
        d->accept();
      });
      p.AddPayment();
      // Beside the payment due that the issue recorded.
      const auto row = [&p] {
        return p.qPayment.Locate("comments", QString::fromUtf8("Wpłata")) ? p.qPayment.RecNo() : -1;
      };
      ASSERT_GE(row(), 0);
      EXPECT_EQ(kwtest::GridCellText(p.grdPayments, row(), "amount"), k.Shown) << "added";
      EXPECT_EQ(p.Values.value("pozdozapl")->text(), k.Due + waluta) << "not confirmed yet";
      p.grdPayments->setCurrentIndex(p.grdPayments->model()->index(row(), 0));
      // The answer has to be waiting before ConfirmPayment() asks its question.
      Boxes.Push(mrYes);
      p.ConfirmPayment();
      ASSERT_GE(row(), 0);
      EXPECT_FALSE(p.qPayment.IsNull("confirmed"));
      EXPECT_EQ(kwtest::GridCellText(p.grdPayments, row(), "amount"), k.Shown) << "confirmed";
      // Confirming lowers what is left, while the amount due stays whole.
      EXPECT_EQ(p.Values.value("dozaplaty")->text(), k.Due + waluta);
      EXPECT_EQ(p.Values.value("pozdozapl")->text(), k.Left + waluta);
      p.close();
      EXPECT_EQ(kwtest::GridCellText(Dok->Grid, RowOf(k.Label), "pozdozapl"), k.Left);
      if (!Dok->edtSearch->isVisible())
        Dok->actSearch->trigger();
      EXPECT_EQ(found(k.Left), hit);
      Dok->close();
      // Closing the dataset makes the next Show() read the row from the database, not from what
      // the details left in memory.
      Dok->qDokumenty.Close();
      Show();
      EXPECT_EQ(kwtest::GridCellText(Dok->Grid, RowOf(k.Label), "pozdozapl"), k.Left)
          << "as read from the table";
      if (!Dok->edtSearch->isVisible())
        Dok->actSearch->trigger();
      EXPECT_EQ(found(k.Left), hit);
      Dok->close();
    }
    // Fails if a queued dialog step never ran, which would mean a payment dialog did not open.
    steps.ExpectNoneLeft();
    FormatSettings() = saved;
  }
  // The assignments go into the SQL as they stand, so text values need their own quotes. An open
  // dataset is not read again.
  void SetRow(int label, const QString &assignments)
  {
    C().ExecSQL("update dokument set " + assignments + " where dok_id = :d", {{"d", Ids[label]}});
  }
  // Grabs the viewport without headers, so visualRect() coordinates fit the picture directly.
  // Cells scrolled out of view are not in it.
  QImage GridImage() { return Dok->Grid->viewport()->grab().toImage(); }
  // Samples two pixels in from the top left corner, to miss the cell's edge.
  QColor Background(const QImage &img, int label, const QString &field)
  {
    const QRect r = Dok->Grid->visualRect(Dok->Grid->model()->index(RowOf(label), Column(field)));
    return img.pixelColor(r.left() + 2, r.top() + 2);
  }
  // One strongly red pixel is enough. Pure red (255, 0, 0) counts, while a pink background such as
  // (255, 200, 200) does not, as its green and blue are too high.
  bool HasRedText(const QImage &img, int label, const QString &field)
  {
    const QRect r = Dok->Grid->visualRect(Dok->Grid->model()->index(RowOf(label), Column(field)));
    for (int x = r.left(); x <= r.right(); ++x)
      for (int y = r.top(); y <= r.bottom(); ++y) {
        const QColor c = img.pixelColor(x, y);
        if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
          return true;
      }
    return false;
  }
};

} // namespace doklisttest
