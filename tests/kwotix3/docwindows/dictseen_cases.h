#pragma once

// What issuing finds of the units and payment forms written between two
// stores, the same on both engines.
#include "documents/doksprzedazy.h"
#include "docwindows/dokstore.h"
#include "platform/dbconnection.h"

#include <gtest/gtest.h>

#include <functional>

namespace apptest {

// A unit and a payment form that another workstation, or this program by
// another way than issuing, writes between two stores are the ones the
// second store finds (in another letter case): neither is added again, and
// the payment is of that form. NewDok opens a document of one line with a
// payment due in the loader.
inline void
ExpectDictionaryRowsWrittenBetweenStoresSeen(TDbConnection &C, TDokStore &Store, TDokLoader &Loader,
                                             const std::function<TDokSprzedazy *()> &NewDok)
{
  TDbConnection other("other");
  other.SetConnDef(C.ConnDef());
  other.Open();
  const auto count = [&C](const char *Table, const QString &Upper) {
    return C
        .ExecSQLScalar(QStringLiteral("select count(*) from %1 where upper(tekst) = :t")
                           .arg(QLatin1String(Table)),
                       {{QStringLiteral("t"), Upper}})
        .toInt();
  };
  struct TCase
  {
    const char *Who;
    TDbConnection *Writer;
  };
  int n = 0;
  for (const TCase &c : {TCase{"another workstation", &other}, TCase{"this program", &C}}) {
    SCOPED_TRACE(c.Who);
    ASSERT_NE(NewDok(), nullptr);
    Store.AddDok(Loader); // reads the dictionaries
    const QString unit = QStringLiteral("Karton%1").arg(n), form = QStringLiteral("Czek %1").arg(n);
    ++n;
    c.Writer->ExecSQL(QStringLiteral("insert into jm (tekst) values (:t)"),
                      {{QStringLiteral("t"), unit.toUpper()}});
    c.Writer->ExecSQL(QStringLiteral("insert into formaplatn (tekst) values (:t)"),
                      {{QStringLiteral("t"), form.toUpper()}});
    const int formId =
        c.Writer->ExecSQLScalar(QStringLiteral("select max(forma_id) from formaplatn")).toInt();
    TDokSprzedazy *d = NewDok();
    ASSERT_NE(d, nullptr);
    d->SetFormaPl(1, form);
    d->Towary()[0]->SetJM(1, unit);
    Store.AddDok(Loader);
    EXPECT_EQ(count("jm", unit.toUpper()), 1);
    EXPECT_EQ(count("formaplatn", form.toUpper()), 1);
    EXPECT_EQ(
        C.ExecSQLScalar(QStringLiteral("select paymenttype_id from payment where doc_id = :d"),
                        {{QStringLiteral("d"), d->ID()}})
            .toInt(),
        formId);
  }
}

} // namespace apptest
