#pragma once

// The KSeF invoice browser over more rows than a screen holds, the same
// cases on every engine: each order read by scrolling both ways and opened
// around a row gives the rows of one whole ORDER BY, ties and NULLs
// included; a filter; the selected row kept while rows are read around it.
#include "core/appdataupdater.h"
#include "einvoice/ui/frmksefinvoices.h"
#include "kwotix3/einvoice/ksefclientfixture.h"
#include "platform/dbdataset.h"
#include "support/queryplan.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <memory>

namespace ksefinvoiceslist {

template <class Base> class KsefInvoicesListT : public ksefclienttest::KsefClientTestT<Base>
{
protected:
  using Fixture = ksefclienttest::KsefClientTestT<Base>;
  using Fixture::C;
  using Fixture::Db;
  using Fixture::K;
  QWidget Main;
  std::unique_ptr<TfrmKsefInvoices> F;
  static constexpr int KRows = 330;

  void SetUp() override
  {
    Fixture::SetUp();
    if (this->IsSkipped())
      return;
    F = std::make_unique<TfrmKsefInvoices>(K, this->App->qKsefInvoices, &Main);
    F->Connection = [this] { return &C(); };
    F->Today = [] { return QDate(2026, 3, 10); };
    // Ties in every order (four issue dates, forty numbers in two letter
    // cases, seven amounts, five sellers), buyers without an identifier,
    // every tenth row the other side's.
    C().StartTransaction();
    static const char *const kinds[] = {"Vat", "Kor", "Zal", "KorZal", "VAT"};
    for (int i = 0; i < KRows; ++i)
      C().ExecSQL(
          "insert into ksef_invoices (acquisition_date, buyer_identifier_type, "
          "buyer_identifier_value, currency, form_code_schema_version, form_code_system_code, "
          "form_code_value, gross_amount, has_attachment, invoice_hash, invoice_number, "
          "invoice_type, invoicing_date, invoicing_mode, is_self_invoicing, issue_date, "
          "ksef_number, net_amount, permanent_storage_date, seller_nip, vat_amount, subject_type) "
          "values (:t, 'Nip', :b, 'PLN', '1-0E', 'FA (3)', 'FA', :g, 0, 'aA==', :n, :ty, :t, "
          "'Online', 0, :d, :k, :g, :t, :s, 0, :side)",
          {{"t", QDateTime(QDate(2026, 3, 1), QTime(10, 0))},
           {"b", i % 6 == 0 ? QVariant(QMetaType::fromType<QString>())
                            : QVariant(QString("B%1").arg(i % 9))},
           {"g", (i % 7) * 100.5 - 200},
           {"n", QString(i % 3 == 0 ? "FV/%1" : "fv/%1").arg(i % 40)},
           {"ty", kinds[i % 5]},
           {"d", QDate(2026, 3, 1 + i % 4)},
           {"k", QString("5265877635-20260301-%1-26").arg(i, 12, 10, QChar('0'))},
           {"s", QString("%1").arg(i % 5, 10, 10, QChar('0'))},
           {"side", i % 10 == 9 ? "Subject2" : "Subject1"}});
    C().Commit();
  }
  void TearDown() override
  {
    C().OnTrace = nullptr;
    F.reset();
    Fixture::TearDown();
  }

  // The ids of one whole read of the side's rows, in the order given.
  QList<int> Whole(const QString &Order, const QString &Where = {})
  {
    QList<int> ids;
    TDbQuery q(&C());
    q.SetSQL("select id from ksef_invoices where subject_type = 'Subject1'" + Where + " order by " +
             Order);
    for (q.Open(); !q.Eof(); q.Next())
      ids << q.Field(0).toInt();
    return ids;
  }
  QList<int> Held()
  {
    QList<int> ids;
    for (int i = 0; i < F->Query().RecordCount(); ++i)
      ids << F->Query().FieldAt(i, "id").toInt();
    return ids;
  }
  int Current() { return F->Query().Field("id").toInt(); }
  // The grid scrolled to its end, or to its top, until no more is read.
  void Scroll(bool Down)
  {
    QScrollBar *bar = F->grKsefInvoices->verticalScrollBar();
    const auto to = [&](int v) {
      bar->setValue(v);
      QCoreApplication::processEvents();
    };
    for (int i = 0; i < 200; ++i) {
      QCoreApplication::processEvents();
      const bool done = Down ? F->Query().AllFetched() : F->Query().AllFetchedBefore();
      // Moved off the edge and back, as a wheel does.
      to(Down ? bar->maximum() - 1 : bar->minimum() + 1);
      to(Down ? bar->maximum() : bar->minimum());
      if (done)
        break;
    }
  }
  // The id of the row at the grid's top or bottom edge.
  int RowAtEdge(bool Bottom)
  {
    QTableView *g = F->grKsefInvoices;
    const int row = g->rowAt(Bottom ? g->viewport()->height() - 2 : 1);
    return row < 0 ? -1 : F->Query().FieldAt(row, "id").toInt();
  }
  // The id in the grid's one selected row.
  int Selected()
  {
    const QModelIndexList rows = F->grKsefInvoices->selectionModel()->selectedRows();
    return rows.size() == 1 ? F->Query().FieldAt(rows[0].row(), "id").toInt() : -1;
  }

  // The lines of SQLite's plan of a statement that sort all it finds
  // (MariaDB's plans follow the values and the rows counted, which a plan
  // of a statement's text does not have).
  QStringList Sorts(const QString &Sql)
  {
    QStringList found;
    if (C().Dialect() != TSqlDialect::SQLite)
      return found;
    TDbQuery q(&C());
    q.SetSQL("EXPLAIN QUERY PLAN " + Sql);
    for (const QString &p : q.ParamNames())
      q.Bind(p, QVariant());
    for (q.Open(); !q.Eof(); q.Next())
      if (q.Field("detail").toString().contains("TEMP B-TREE"))
        found << q.Field("detail").toString();
    return found;
  }

  void EachOrderReadBothWaysAndAroundARowIsTheWholeOrder()
  {
    F->show();
    // The orders as the list names them, rows equal in them by their adding.
    const char *const orders[] = {"issue_date, invoice_number, id",
                                  "invoice_number, id",
                                  "gross_amount, id",
                                  "seller_nip, invoice_number, id",
                                  "buyer_identifier_value, invoice_number, id",
                                  "id"};
    QStringList run;
    C().OnTrace = [&run](TDbConnection &, const QString &sql) {
      if (sql.startsWith("SELECT * FROM ksef_invoices") && !run.contains(sql))
        run << sql;
    };
    for (int sort = 0; sort < 6; ++sort) {
      SCOPED_TRACE(orders[sort]);
      const QList<int> whole = Whole(orders[sort]);
      ASSERT_EQ(whole.size(), KRows - KRows / 10);
      // Opened in this order with no row to return to: on the last row,
      // reading a screen; scrolled up to the first.
      F->btnClose->click();
      Db().SetInteger("DefKsefInvSort", sort);
      Db().SetInteger("DefKsefInvID1", 0);
      F->show();
      F->cmbDays->setCurrentIndex(0);
      QCoreApplication::processEvents();
      EXPECT_LT(F->Query().RecordCount(), whole.size()) << "a screen, not every row";
      EXPECT_EQ(Current(), whole.last());
      EXPECT_EQ(RowAtEdge(true), whole.last());
      Scroll(false);
      EXPECT_EQ(Held(), whole) << "scrolled up";
      EXPECT_EQ(RowAtEdge(false), whole.first()) << "the first row shown at the top";

      // Read again around a row in the middle, read on both ways.
      ASSERT_TRUE(F->Query().Locate("id", whole[whole.size() / 2 + 1]));
      F->RefreshQuery();
      EXPECT_EQ(Current(), whole[whole.size() / 2 + 1]);
      EXPECT_LT(F->Query().RecordCount(), whole.size());
      Scroll(false);
      Scroll(true);
      EXPECT_EQ(Held(), whole) << "around a row";

      // "Pierwszy" from there: the start read, then scrolled to the end.
      F->RefreshQuery();
      F->actNaviFirst->trigger();
      EXPECT_LT(F->Query().RecordCount(), whole.size());
      EXPECT_EQ(Current(), whole.first());
      Scroll(true);
      EXPECT_EQ(Held(), whole) << "scrolled down";
      EXPECT_EQ(RowAtEdge(true), whole.last()) << "the last row shown at the end";
    }
    C().OnTrace = nullptr;
    // Every order is read through its index: no statement reads the table
    // whole, and over every day none sorts what it finds on SQLite (within a
    // period the engine may take the period's rows by their date and sort
    // them).
    ASSERT_GT(run.size(), 12);
    for (const QString &sql : run) {
      EXPECT_EQ(kwtest::TableScans(C(), sql), QStringList()) << sql.toStdString();
      if (!sql.contains("issue_date>=:date_from") || sql.contains("ORDER BY issue_date"))
        EXPECT_EQ(Sorts(sql), QStringList()) << sql.toStdString();
    }
    // A filter: corrections of this month, by buyer.
    F->cmbSort->setCurrentIndex(4);
    F->cmbDays->setCurrentIndex(3);
    F->cmbInvType->setCurrentIndex(2);
    F->actNaviLast->trigger();
    Scroll(false);
    EXPECT_EQ(Held(),
              Whole(orders[4], " and issue_date >= '2026-03-01' and issue_date <= "
                               "'2026-03-10' and upper(invoice_type) in ('KOR', 'KORZAL')"));
  }

  void OpensOnTheRememberedRowAndKeepsTheSelectionWhileScrolling()
  {
    const QList<int> whole = Whole("issue_date, invoice_number, id");
    const int remembered = whole[whole.size() / 3];
    Db().SetInteger("DefKsefInvSort", 0);
    Db().SetInteger("DefKsefInvID1", remembered);
    F->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Current(), remembered);
    EXPECT_LT(F->Query().RecordCount(), whole.size()) << "read around the row only";

    // Another row chosen in the grid stays chosen while the rows above and
    // below are read.
    const int column = F->grKsefInvoices->currentIndex().column();
    F->grKsefInvoices->setCurrentIndex(
        F->grKsefInvoices->model()->index(F->Query().RecNo() + 2, column));
    const int chosen = Current();
    ASSERT_EQ(chosen, whole[whole.size() / 3 + 2]);
    ASSERT_EQ(Selected(), chosen);
    for (bool down : {false, true}) {
      SCOPED_TRACE(down ? "down" : "up");
      Scroll(down);
      EXPECT_EQ(Selected(), chosen);
      EXPECT_EQ(Current(), chosen);
      EXPECT_EQ(F->grKsefInvoices->currentIndex().row(), F->Query().RecNo());
    }
    EXPECT_EQ(Held(), whole);
    // What acts on the selected row acts on it: the copy, the next row, the
    // row kept at closing.
    F->actCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), F->CellText(F->grKsefInvoices->currentIndex()));
    F->actNaviNext->trigger();
    EXPECT_EQ(Current(), whole[whole.size() / 3 + 3]);
    F->btnClose->click();
    EXPECT_EQ(Db().GetInteger("DefKsefInvID1"), whole[whole.size() / 3 + 3]);
  }

  // A database made before the browser's indexes gets them when opened,
  // and opening it again leaves them as they are.
  void AnOlderDatabaseGetsTheIndexesOfTheOrders()
  {
    const bool sqlite = C().Dialect() == TSqlDialect::SQLite;
    const QStringList names = {"idx_ksef_invoices_list_issue_date",
                               "idx_ksef_invoices_list_invoice_number",
                               "idx_ksef_invoices_list_gross_amount",
                               "idx_ksef_invoices_list_seller_nip", "idx_ksef_invoices_list_buyer"};
    auto present = [&] {
      QStringList found;
      for (const QString &n : names)
        if (C().ExecSQLScalar(sqlite ? "select count(*) from sqlite_master where type = 'index' "
                                       "and name = :n"
                                     : "select count(*) from information_schema.STATISTICS "
                                       "where TABLE_SCHEMA = DATABASE() and INDEX_NAME = :n",
                              {{"n", n}})
                .toInt() > 0)
          found << n;
      return found;
    };
    EXPECT_EQ(present(), names) << "a new database";
    for (const QString &n : names)
      C().ExecSQL(sqlite ? "drop index " + n : "alter table ksef_invoices drop index " + n);
    ASSERT_EQ(present(), QStringList());
    for (int i = 0; i < 2; ++i) {
      QStringList log;
      TAppDataUpdater::AddKsefListIndexes(C(), sqlite, [&log](const QString &t) { log << t; });
      EXPECT_EQ(present(), names);
      EXPECT_EQ(log.size(), i == 0 ? names.size() : 0) << log.join("\n").toStdString();
    }
  }
};

} // namespace ksefinvoiceslist
