#pragma once

// A payment form typed with blanks or another letter case, through the
// windows a user takes: issued with it, and paid with it in the document's
// details. Each finds the stored form; the form's bank account, term,
// paid-in-full flag and translation stay as the dictionary holds them.

#include "core/settings.h"
#include "docwindows/ui/frmdokprop.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "kwotix3/einvoice/docpathstoreagain.h"
#include "masterdata/formyplatn.h"
#include "masterdata/ui/frmpaymentprop.h"
#include "platform/dbquery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace docpath {

template <class Base> class PaymentFormSteps : public StoreAgainSteps<Base>
{
protected:
  // The forms and their translations as stored, one line a row.
  QString Forms()
  {
    QStringList rows;
    TDbQuery q(&this->Conn());
    q.SetSQL("select f.forma_id, f.tekst, f.bank_id, f.termin, f.zapl_cal, l.jezyk, l.tekst "
             "from formaplatn f left join formatplatnl l on l.forma_id = f.forma_id "
             "order by f.forma_id, l.jezyk");
    for (q.Open(); !q.Eof(); q.Next()) {
      QStringList r;
      for (int i = 0; i < 7; ++i)
        r << (q.Field(i).isNull() ? QStringLiteral("NULL") : q.Field(i).toString());
      rows << r.join('|');
    }
    return rows.join('\n');
  }
  int FormId(const char *Tekst)
  {
    return this->Conn()
        .ExecSQLScalar("select forma_id from formaplatn where tekst = :t", {{"t", Tekst}})
        .toInt();
  }

  // "Dodaj płatność..." in the details of document Id, opened from the
  // documents table, the form typed into the payment dialog.
  void PayInDetails(int Id, const QString &Typed, const char *Amount)
  {
    bool paid = false;
    this->ModalSeen = false;
    this->OnModal([&, Id](QWidget *m) {
      auto *t = qobject_cast<TfrmDokumenty2 *>(m);
      ASSERT_NE(t, nullptr) << m->metaObject()->className();
      t->cmbDni->setCurrentIndex(TDokListFilter::pThisMonth);
      ASSERT_TRUE(t->qDokumenty.Locate("dok_id", Id));
      t->Grid->selectRow(t->qDokumenty.RecNo());
      this->OnModal([&](QWidget *p) {
        auto *d = qobject_cast<TfrmDokProp *>(p);
        ASSERT_NE(d, nullptr) << p->metaObject()->className();
        this->OnModal([&](QWidget *pp) {
          auto *dlg = qobject_cast<TfrmPaymentProp *>(pp);
          ASSERT_NE(dlg, nullptr) << pp->metaObject()->className();
          dlg->cmbTypPlatn->setEditText(Typed);
          dlg->edtKwota->setText(QString::fromLatin1(Amount));
          dlg->cbxPotwierdzam->setChecked(true);
          for (QPushButton *b : dlg->findChildren<QPushButton *>())
            if (b->text() == "&OK") {
              paid = true;
              b->click();
            }
        });
        d->AddPayment();
        d->btnOK->click();
      });
      t->actProperties->trigger();
      t->reject();
    });
    this->Trigger("actTableDokumenty2");
    EXPECT_TRUE(paid) << Typed.toStdString();
  }

  void RunPaymentFormsTypedWithBlanks()
  {
    ProgramSettings()->AutoAddOther = true;
    // The dictionary's form with its own bank account, term, paid in full
    // and an English translation, as a user set them up.
    TDbQuery b(&this->Conn());
    b.SetSQL("insert into bank (nazwa, bank, konto) values ('Firmowe', 'Bank', '11 1111')");
    b.Execute();
    const qint64 bank = b.LastInsertId();
    this->Conn().ExecSQL("update formaplatn set bank_id = :b, termin = 21, zapl_cal = 1 "
                         "where tekst = 'przelew'",
                         {{"b", bank}});
    const int przelew = FormId("przelew");
    ASSERT_GT(przelew, 0);
    this->Conn().ExecSQL("delete from formatplatnl where forma_id = :f", {{"f", przelew}});
    this->Conn().ExecSQL(
        "insert into formatplatnl (forma_id, jezyk, tekst) values (:f, 'EN', 'bank transfer')",
        {{"f", przelew}});
    const QString stored = Forms();

    // Issued with the form in another case and a blank after it, and an
    // English translation of its own: the stored form is found and kept.
    TVrReportDokForm *f = this->Issued(501, {}, [](TDokSprzedazy &d) {
      d.SetFormaPl(1, "Przelew ");
      d.SetJezyk(3);
      d.SetFormaPl(2, "wire");
    });
    ASSERT_NE(f, nullptr);
    const int id = f->Dok()->ID();
    EXPECT_EQ(Forms(), stored) << "issuing";

    // Paid twice in the details, the form typed as users and pasting leave it.
    for (const QString &typed :
         {QStringLiteral("przelew "), QStringLiteral(" PRZELEW") + QChar(0x200B) + QChar(0xFEFF)}) {
      SCOPED_TRACE(typed.toStdString());
      PayInDetails(id, typed, "10");
      EXPECT_EQ(Forms(), stored);
    }
    EXPECT_EQ(this->Conn()
                  .ExecSQLScalar("select count(*) from payment where doc_id = :d and "
                                 "paymenttype_id = :f and amount = 10",
                                 {{"d", id}, {"f", przelew}})
                  .toInt(),
              2);

    // The translation is found by the same rule.
    EXPECT_EQ(TFormyPlatn().GetTranslation(" PRZELEW ", 3), "bank transfer");

    // A form the dictionary lacks is added once, whatever its blanks.
    PayInDetails(id, "karta ", "1");
    PayInDetails(id, "KARTA", "1");
    EXPECT_EQ(
        this->Conn().ExecSQLScalar("select count(*) from formaplatn where tekst = 'karta'").toInt(),
        1);
  }
};

} // namespace docpath
