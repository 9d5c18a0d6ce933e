#pragma once

// "Zapłacono całość" as the header dialog shows it is what issuing stores:
// while the amount due changes under the open dialog its paid amount follows,
// and the dialog, the document's row, its payments, its printout and its
// FA(3) agree; opened again from the documents table the stored body gives
// the same amounts. The same steps on SQLite and on the run's MariaDB server.

#include "kwotix3/docwindows/remainderwriters.h"
#include "kwotix3/einvoice/docpathstoreagain.h"

#include "docwindows/ui/frmdokprop.h"
#include "docwindows/ui/frmdokset.h"
#include "support/typekeys.h"

#include <QCheckBox>
#include <QLabel>

namespace docpath {

template <class Base> class PaidStateSteps : public StoreAgainSteps<Base>
{
protected:
  struct TCase
  {
    const char *Name;
    int DokTyp;
    // What the user does in the windows while the dialog is open.
    std::function<void(PaidStateSteps &, TVrReportDokForm &, TfrmDokSet &)> Change;
    // The amount due afterwards: as the dialog shows it, as the row and
    // the FA(3) keep it, as the printout prints it.
    const char *Shown, *Stored, *Printed;
  };

  // The paid state on the dialog's "Płatność" tab.
  static QString PaidShown(TfrmDokSet &D)
  {
    D.pgcMain->setCurrentWidget(D.tshPlatnosc);
    return QStringLiteral("%1, %2, %3")
        .arg(D.cbxZaplaconoA->isChecked() ? "ticked" : "cleared",
             D.edtZaplaconoA->isEnabled() ? "open" : "closed", D.edtZaplaconoA->text());
  }
  static QString Money(const QVariant &V)
  {
    return V.isNull() ? QStringLiteral("NULL") : Currency::FromDouble(V.toDouble()).ToString();
  }
  // The row's amount due and amount left.
  QString Row(int Id)
  {
    TDbQuery q(&this->Conn());
    q.SetSQL("select dozaplaty, pozdozapl from dokument where dok_id = :i");
    q.Bind("i", Id);
    q.Open();
    return q.Eof() ? QString() : Money(q.Field(0)) + " | " + Money(q.Field(1));
  }
  // Every payment of the document: its amount and whether it is confirmed.
  QString Payments(int Id)
  {
    QStringList rows;
    TDbQuery q(&this->Conn());
    q.SetSQL("select amount, confirmed from payment where doc_id = :i order by paym_id");
    q.Bind("i", Id);
    for (q.Open(); !q.Eof(); q.Next())
      rows << Money(q.Field(0)) + (q.Field(1).isNull() ? " expected" : " confirmed");
    return rows.join(", ");
  }
  // The printout's line that starts with Label, blanks folded.
  static QString Line(const QString &Pages, const QString &Label)
  {
    const qsizetype at = Pages.indexOf(Label);
    return at < 0 ? QString() : Pages.mid(at, Pages.indexOf(u'\n', at) - at).simplified();
  }
  // The header dialog of the active document window, shown.
  TfrmDokSet *Header(TVrReportDokForm &F)
  {
    F.actOgolne->trigger();
    TfrmDokSet *d = DokSetDialog();
    EXPECT_TRUE(d && d->isVisible() && d->Dok == F.Sales());
    return d && d->isVisible() ? d : nullptr;
  }

  void RunPaidStateAgreesEverywhere()
  {
    this->Db().SetBoolean("ItfAutoCloseMadeDok", false);
    // An advance of 492.00 on an order of 1 230.00 (1 000.00 net at 23 %),
    // its amount typed on the "Zaliczka" tab; an invoice of 1 230.00 to
    // which the line editor adds "Blat dębowy" at 100.00 net (123.00).
    const TCase cases[] = {
        {"advance", 651,
         [](PaidStateSteps &, TVrReportDokForm &, TfrmDokSet &D) {
           D.pgcMain->setCurrentWidget(D.tshZalRozl);
           kwtest::TypeAndLeave(D.edtWielkoscZaliczki, QStringLiteral("492,00"));
         },
         "492", "492", "492,00"},
        {"invoice", 501,
         [](PaidStateSteps &S, TVrReportDokForm &F, TfrmDokSet &) {
           S.AddLineFromCatalogue(F, QString::fromUtf8("blat dę"), "1");
         },
         "1353", "1353", "1 353,00"},
    };
    for (const TCase &c : cases) {
      SCOPED_TRACE(c.Name);
      TVrReportDokForm *f = this->NewDocument(c.DokTyp);
      ASSERT_NE(f, nullptr);
      this->FindBuyer(*f, "hurtownia ziel");
      f->Sales()->Nabywca().SetCountryCode("PL");
      f->Sales()->SetFormaPl(1, "przelew");
      Base::AddLine(*f, "REGAL", QStringLiteral("Regał dębowy"), 1, "1000.00", "0.23");
      Base::Refresh(*f);
      TfrmDokSet *d = Header(*f);
      ASSERT_NE(d, nullptr);
      d->pgcMain->setCurrentWidget(d->tshPlatnosc);
      if (!d->cbxZaplaconoA->isChecked())
        d->cbxZaplaconoA->click();
      c.Change(*this, *f, *d);
      const QString shown = QStringLiteral("ticked, closed, ") + c.Shown;
      EXPECT_EQ(PaidShown(*d), shown);
      kwtest::SaveScreenshot(d, std::string("docpath-paid-state-") + c.Name);

      ASSERT_TRUE(this->Gotowe(f, {mrYes}));
      const int id = f->Dok()->ID();
      const QString due = Currency::Parse(QString::fromLatin1(c.Stored)).ToString();
      EXPECT_EQ(Row(id), due + " | 0");
      EXPECT_EQ(Payments(id), due + " confirmed");
      Base::Refresh(*f);
      const QString pages = this->PagesText(*f);
      EXPECT_EQ(Line(pages, "Zapłacono:"), QStringLiteral("Zapłacono: %1 zł").arg(c.Printed))
          << pages.toStdString();
      EXPECT_EQ(Line(pages, "Pozostało do zapłaty:"), "Pozostało do zapłaty: 0,00 zł");
      const std::string fa3 = this->Fa3(*f);
      EXPECT_EQ(this->Fa3Field(fa3, "P_15"), QString::fromLatin1(c.Stored) + ".00");
      EXPECT_EQ(this->Fa3Field(fa3, "Zaplacono"), "1");

      // The stored body, opened from the documents table, with its amounts.
      TVrReportDokForm *g = this->Reopened(f);
      ASSERT_NE(g, nullptr);
      TDokSprzedazy &s = *g->Sales();
      EXPECT_EQ(s.DoZaplaty().ToString(), due);
      EXPECT_TRUE(s.ZaplaconoCalosc());
      EXPECT_EQ(s.Zaplacono().ToString(), due);
      TfrmDokSet *back = Header(*g);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(PaidShown(*back), shown);
      back->close();
      qobject_cast<QMdiSubWindow *>(g->parentWidget())->close();
      QCoreApplication::processEvents();
    }
  }

  // What the documents table says of a stored document: its "Pozostało" in
  // the details window, its days past the term, whether "Niezapłacone"
  // lists it.
  QString Listed(int Id)
  {
    QString details, overdue;
    bool unpaid = true;
    this->Db().SetInteger("DefDokDaysIndex", TDokListFilter::pAll);
    this->OnModal([&](QWidget *m) {
      auto *t = qobject_cast<TfrmDokumenty2 *>(m);
      ASSERT_NE(t, nullptr) << m->metaObject()->className();
      ASSERT_TRUE(t->qDokumenty.Locate("dok_id", Id));
      t->Grid->selectRow(t->qDokumenty.RecNo());
      const QVariant days = t->qDokumenty.Field("C_poterminie");
      overdue = days.isNull() ? QStringLiteral("in term") : days.toString() + " days late";
      this->OnModal([&](QWidget *p) {
        auto *d = qobject_cast<TfrmDokProp *>(p);
        ASSERT_NE(d, nullptr) << p->metaObject()->className();
        // Whichever decimal separator the fixture's formats give.
        details = d->Values.value("pozdozapl")->text().replace(u'.', u',');
        d->btnOK->click();
      });
      t->actProperties->trigger();
      t->cmbNabywcy->setCurrentIndex(TDokListFilter::bUnpaid);
      unpaid = t->qDokumenty.Locate("dok_id", Id);
      // The table keeps its filter for the next showing.
      t->cmbNabywcy->setCurrentIndex(TDokListFilter::bAll);
      t->reject();
    });
    this->Trigger("actTableDokumenty2");
    return details + " | " + overdue + " | " + (unpaid ? "unpaid" : "not unpaid");
  }

  // An invoice of 123.00 (100.00 net at 23 %) with two confirmed payments of
  // 61.4978 as older data holds them, the row's remainder as the older
  // writer left it (0.0044; the server holds 0.00) and its term long past:
  // 0.0044 is 0.00 to the grosz, so the table, the details window, the
  // printout and the row say nothing is left, and storing it again twice
  // from its window records no payment.
  void RunPaymentsOfFourDecimals()
  {
    TVrReportDokForm *f =
        this->Issued(501, {}, [](TDokSprzedazy &D) { D.SetZaplaconoCalosc(false); });
    ASSERT_NE(f, nullptr);
    const int id = f->Dok()->ID();
    qobject_cast<QMdiSubWindow *>(f->parentWidget())->close();
    QCoreApplication::processEvents();
    TDbConnection &c = this->Conn();
    remaindertest::InsertOlderPayments(c, id, true);
    c.ExecSQL("update dokument set pozdozapl = 0.0044, termin = :t where dok_id = :d",
              {{"t", QDate(2026, 1, 19)}, {"d", id}});
    const QString payments = "123 expected, 61.4978 confirmed, 61.4978 confirmed";
    EXPECT_EQ(Payments(id), payments);
    EXPECT_EQ(Listed(id), "0,00 PLN | in term | not unpaid") << "as stored";

    for (const char *remark : {"Pierwsza zmiana", "Druga zmiana"}) {
      SCOPED_TRACE(remark);
      TVrReportDokForm *g = this->Opened(id);
      ASSERT_NE(g, nullptr);
      g->Sales()->SetUwagi(QString::fromUtf8(remark));
      g->Dok()->SetModified(true);
      ASSERT_TRUE(this->Gotowe(g, {mrYes}));
      EXPECT_EQ(Row(id), "123 | 0");
      EXPECT_EQ(Payments(id), payments) << "no payment added";
      TVrReportDokForm *h = this->IsOpen(g) ? g : this->Opened(id);
      ASSERT_NE(h, nullptr);
      Base::Refresh(*h);
      const QString pages = this->PagesText(*h);
      EXPECT_EQ(Line(pages, "Zapłacono:"), "Zapłacono: 123,00 zł") << pages.toStdString();
      EXPECT_EQ(Line(pages, "Pozostało do zapłaty:"), "Pozostało do zapłaty: 0,00 zł");
      h->Dok()->SetModified(false);
      qobject_cast<QMdiSubWindow *>(h->parentWidget())->close();
      QCoreApplication::processEvents();
      EXPECT_EQ(Listed(id), "0,00 PLN | in term | not unpaid");
    }
  }
};

} // namespace docpath
