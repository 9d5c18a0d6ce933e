#pragma once

// The dictionary dialogs over texts as older data and other programs store
// them: at their column's length with the last character past U+FFFF (one
// UTF-16 unit more than the length), NULL, empty, with CR LF line breaks, a
// date with a time, a number longer than the field used to take. Opened and
// confirmed untouched, every column of the row stays as stored; a text one
// character past its column typed into a field is refused naming the field,
// the dialog staying open, and nothing is stored.
#include "core/appdatamodule.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmbanki.h"
#include "masterdata/ui/frmgrupy.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmkontrprop.h"
#include "masterdata/ui/frmnumery.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmstorageprop.h"
#include "masterdata/ui/frmtowcena.h"
#include "masterdata/ui/frmtowprop.h"
#include "masterdata/ui/frmuwagi.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/frmwaluty.h"
#include "masterdata/walutytable.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "platform/sqlquote.h"
#include "support/onmodal.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace storedtexts {

// Count characters, the last past U+FFFF: Count + 1 UTF-16 units.
inline QString AtLength(int Count)
{
  return QString(Count - 1, QChar(u'ż')) + QString::fromUcs4(U"\U0001F600", 1);
}

// The row's columns as stored, a NULL named so.
inline QStringList StoredRow(TDbConnection &c, const QString &Table, const QString &Where,
                             const QStringList &Columns)
{
  QStringList row;
  for (const QString &col : Columns) {
    const QVariant v = c.ExecSQLScalar(
        QStringLiteral("select %1 from %2 where %3").arg(DbQuoteIdentifier(col), Table, Where));
    row << col + u'=' + (v.isNull() ? QStringLiteral("NULL") : u'[' + v.toString() + u']');
  }
  return row;
}

// A text field of the dialog: the column it edits, the caption its refusal
// names, the characters the column holds; Typed: whether one past is typed
// (a field whose own check refuses such a text first is left out).
struct TField
{
  const char *Column;
  const char *Caption;
  int Length;
  QLineEdit *(*Of)(QDialog *);
  bool Typed = true;
};

// The field member M of dialog class D.
template <class D, QLineEdit *D::*M> QLineEdit *Member(QDialog *d)
{
  return static_cast<D *>(d)->*M;
}

// Types the text key by key, as a user does.
inline void TypeInto(QLineEdit *e, const QString &Text)
{
  e->clear();
  for (QChar ch : Text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(e, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(e, &release);
  }
}

// One dictionary row under test: where it is, the columns compared, the
// fields checked, and how its dialog is opened through its window (Open
// runs Work on the shown dialog); Ok confirms the dialog.
struct TCase
{
  const char *Name;
  QString Table, Where;
  QStringList Columns;
  std::vector<TField> Fields;
  std::function<void(kwtest::QueuedSteps &, std::function<void(QDialog *)>)> Open;
  std::function<void(QDialog *)> Ok = [](QDialog *d) { d->accept(); };
};

inline QString Last(const kwtest::ScriptedMessages &Boxes)
{
  return Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg;
}

inline void Check(TDbConnection &c, const TCase &k)
{
  SCOPED_TRACE(k.Name);
  kwtest::ScriptedMessages boxes;
  const QStringList stored = StoredRow(c, k.Table, k.Where, k.Columns);
  {
    kwtest::QueuedSteps steps;
    k.Open(steps, [&](QDialog *d) {
      for (const TField &f : k.Fields) {
        QLineEdit *e = f.Of(d);
        const QString whole =
            c.ExecSQLScalar(QStringLiteral("select %1 from %2 where %3")
                                .arg(DbQuoteIdentifier(QLatin1String(f.Column)), k.Table, k.Where))
                .toString();
        EXPECT_EQ(e->text(), whole) << f.Column << ": shown whole";
      }
      EXPECT_FALSE(
          kwtest::SaveScreenshot(
              d,
              "storedtexts-" +
                  QString(k.Where).replace(QRegularExpression("[^A-Za-z0-9]+"), "-").toStdString())
              .isNull());
      k.Ok(d);
      EXPECT_FALSE(d->isVisible()) << Last(boxes).toStdString();
    });
  }
  EXPECT_EQ(StoredRow(c, k.Table, k.Where, k.Columns), stored) << "confirmed untouched";
  EXPECT_TRUE(boxes.Shown.empty()) << Last(boxes).toStdString();
  kwtest::QueuedSteps steps;
  k.Open(steps, [&](QDialog *d) {
    for (const TField &f : k.Fields) {
      if (!f.Typed)
        continue;
      QLineEdit *e = f.Of(d);
      const QString shown = e->text();
      TypeInto(e, QString(f.Length + 1, u'x'));
      EXPECT_EQ(e->text().size(), f.Length + 1) << f.Column << ": typed whole";
      boxes.Shown.clear();
      k.Ok(d);
      EXPECT_TRUE(d->isVisible()) << f.Column;
      EXPECT_TRUE(Last(boxes).contains(
          QString::fromUtf8("Tekst w polu \"%1\" jest za długi").arg(QString::fromUtf8(f.Caption))))
          << f.Column << ": " << Last(boxes).toStdString();
      // Typed back as it was, in one go as an input method gives it.
      e->selectAll();
      QKeyEvent back(QEvent::KeyPress, 0, Qt::NoModifier, shown);
      QApplication::sendEvent(e, &back);
      EXPECT_EQ(e->text(), shown) << f.Column;
    }
    d->reject();
  });
  EXPECT_EQ(StoredRow(c, k.Table, k.Where, k.Columns), stored) << "nothing stored when refused";
}

// Runs Work on the next modal dialog of class D.
template <class D>
void Modal(kwtest::QueuedSteps &Steps, const std::function<void(QDialog *)> &Work)
{
  kwtest::OnModal<D>(Steps, [Work](D *d) { Work(d); });
}

// Opens dialog D of the dictionary window Win on its row Key = Id, as
// "Edytuj" does, with Work run on the dialog.
template <class D>
void EditInWindow(TDictWindow &Win, const char *Key, const QVariant &Id, kwtest::QueuedSteps &Steps,
                  const std::function<void(QDialog *)> &Work)
{
  Win.show();
  Win.Dataset()->Refresh();
  ASSERT_TRUE(Win.Dataset()->Locate(QLatin1String(Key), Id));
  Win.SelectCurrent();
  Modal<D>(Steps, Work);
  Win.actEdit->trigger();
}

// Puts Rows into editing on its row Key = Id, as a window does before it
// opens its dialog on it.
inline bool EditRow(TDbDataset &Rows, const char *Key, qint64 Id)
{
  if (!NeedDataset(Rows))
    return false;
  Rows.Refresh();
  if (!Rows.Locate(QLatin1String(Key), Id))
    return false;
  Rows.Edit();
  return true;
}

inline qint64 LastId(TDbConnection &c, const char *Table, const char *Key)
{
  return c
      .ExecSQLScalar(
          QStringLiteral("select max(%1) from %2").arg(QLatin1String(Key), QLatin1String(Table)))
      .toLongLong();
}

inline QString Where(const char *Key, qint64 Id)
{
  return QStringLiteral("%1 = %2").arg(QLatin1String(Key)).arg(Id);
}

// Every dictionary dialog; Sqlite: the engine keeps a date with its time.
inline void ExpectDictionaryTextsKept(TDbConnection &c, TAppDataModule &App, bool Sqlite)
{
  const QString crlf = QStringLiteral("pierwszy wiersz\r\ndrugi wiersz");
  std::vector<TCase> cases;

  c.ExecSQL("insert into bank (nazwa, konto, bank, swift, opis) values (:n, :k, :b, :s, :o)",
            {{"n", AtLength(40)},
             {"k", AtLength(100)},
             {"b", AtLength(100)},
             {"s", AtLength(20)},
             {"o", AtLength(100)}});
  const qint64 bank = LastId(c, "bank", "bank_id");
  cases.push_back(
      {"bank",
       "bank",
       Where("bank_id", bank),
       {"nazwa", "konto", "bank", "swift", "opis"},
       {{"nazwa", "Nazwa konta", 40, &Member<TfrmBankProp, &TfrmBankProp::edtNazwa>},
        {"konto", "Numer rachunku", 100, &Member<TfrmBankProp, &TfrmBankProp::edtKonto>},
        {"bank", "Nazwa banku", 100, &Member<TfrmBankProp, &TfrmBankProp::edtBank>},
        {"swift", "Kod SWIFT", 20, &Member<TfrmBankProp, &TfrmBankProp::edtSwift>, false},
        {"opis", "Opis konta", 100, &Member<TfrmBankProp, &TfrmBankProp::edtOpis>}},
       [bank](kwtest::QueuedSteps &s, std::function<void(QDialog *)> w) {
         TfrmBanki win;
         EditInWindow<TfrmBankProp>(win, "bank_id", bank, s, w);
       }});

  c.ExecSQL("insert into waluta (oznaczenie, nazwa, symbol, format, negformat, thousandsep, "
            "decimalsep) values ('XQZ', :n, :s, 0, 1, :t, ',')",
            {{"n", AtLength(50)}, {"s", AtLength(40)}, {"t", AtLength(1)}});
  cases.push_back(
      {"waluta",
       "waluta",
       "oznaczenie = 'XQZ'",
       {"oznaczenie", "nazwa", "symbol", "format", "negformat", "thousandsep", "decimalsep"},
       {{"nazwa", "Nazwa", 50, &Member<TfrmWalProp, &TfrmWalProp::edtNazwa>},
        {"symbol", "Symbol waluty (przy kwotach)", 40,
         &Member<TfrmWalProp, &TfrmWalProp::edtSymbol>},
        {"thousandsep", "Separator grupowania", 1,
         &Member<TfrmWalProp, &TfrmWalProp::edtThousandSep>, false}},
       [&c](kwtest::QueuedSteps &s, std::function<void(QDialog *)> w) {
         TWalutyTable table(&c);
         table.Open();
         TfrmWaluty win;
         win.SetTable(&table);
         win.show();
         ASSERT_GE(table.Locate("XQZ"), 0);
         Modal<TfrmWalProp>(s, w);
         win.btnEdytuj->click();
       },
       [](QDialog *d) { static_cast<TfrmWalProp *>(d)->btnOk->click(); }});

  c.ExecSQL("insert into storage (symbol, name, currency, description, address, added_by) "
            "values (:s, :n, 'PLN', :d, NULL, 1)",
            {{"s", AtLength(8)}, {"n", AtLength(100)}, {"d", crlf}});
  const qint64 store = LastId(c, "storage", "stor_id");
  cases.push_back({"storage",
                   "storage",
                   Where("stor_id", store),
                   {"symbol", "name", "currency", "description", "address", "added", "added_by"},
                   {{"symbol", "Symbol", 8, &Member<TfrmStorageProp, &TfrmStorageProp::edtSymbol>},
                    {"name", "Nazwa", 100, &Member<TfrmStorageProp, &TfrmStorageProp::edtName>}},
                   [&App, store](kwtest::QueuedSteps &s, std::function<void(QDialog *)> w) {
                     // As the warehouse window edits a store: the row is stored on OK.
                     TDbDataset &d = App.adtStorage;
                     ASSERT_TRUE(EditRow(d, "stor_id", store));
                     TfrmStorageProp dlg;
                     Modal<TfrmStorageProp>(s, w);
                     if (dlg.Execute(d))
                       d.Post();
                     else
                       d.Cancel();
                   }});

  // A group stored with an empty name, one with a name at its length.
  c.ExecSQL("insert into grupa (nazwa, uwagi, data) values ('', :u, :d)",
            {{"u", crlf}, {"d", Sqlite ? "2024-05-01 10:22:33" : "2024-05-01"}});
  const qint64 unnamed = LastId(c, "grupa", "grupa_id");
  c.ExecSQL("insert into grupa (nazwa, uwagi, data) values (:n, NULL, '2024-05-02')",
            {{"n", AtLength(100)}});
  const qint64 named = LastId(c, "grupa", "grupa_id");
  for (const auto &[id, fields] :
       {std::pair{unnamed, std::vector<TField>{}},
        std::pair{named, std::vector<TField>{{"nazwa", "Nazwa", 100,
                                              &Member<TfrmGrupaProp, &TfrmGrupaProp::edtNazwa>}}}})
    cases.push_back({"grupa",
                     "grupa",
                     Where("grupa_id", id),
                     {"nazwa", "uwagi", "data"},
                     fields,
                     [id](kwtest::QueuedSteps &s, std::function<void(QDialog *)> w) {
                       TfrmGrupy win(nullptr, nullptr);
                       EditInWindow<TfrmGrupaProp>(win, "grupa_id", id, s, w);
                     }});

  c.ExecSQL("insert into vat (stawka, skrot, opis, enabled) values (0.1234, :s, :o, 1)",
            {{"s", AtLength(5)}, {"o", AtLength(40)}});
  cases.push_back(
      {"vat",
       "vat",
       "stawka = 0.1234",
       {"stawka", "skrot", "opis", "enabled"},
       {{"skrot", "Skrótowy opis stawki", 5, &Member<TfrmStawProp, &TfrmStawProp::edtSkrot>},
        {"opis", "Pełny opis stawki", 40, &Member<TfrmStawProp, &TfrmStawProp::edtOpis>}},
       [](kwtest::QueuedSteps &s, std::function<void(QDialog *)> w) {
         TfrmStawki win;
         EditInWindow<TfrmStawProp>(win, "skrot", AtLength(5), s, w);
       }});

  c.ExecSQL("insert into numer (symbol, opis, dok_typ, prefix, numer, size, sufix, reset_month, "
            "reset_year) values (:s, :o, 30, :p, 7, 4, :x, 0, 0)",
            {{"s", AtLength(40)}, {"o", crlf}, {"p", AtLength(30)}, {"x", AtLength(30)}});
  const qint64 numer = LastId(c, "numer", "num_id");
  cases.push_back({"numer",
                   "numer",
                   Where("num_id", numer),
                   {"symbol", "opis", "prefix", "numer", "size", "sufix", "last_month", "last_year",
                    "last_month_num"},
                   {{"symbol", "Symbol", 40, &Member<TfrmNumProp, &TfrmNumProp::edtSymbol>},
                    {"prefix", "Przedrostek", 30, &Member<TfrmNumProp, &TfrmNumProp::edtPrefix>},
                    {"sufix", "Przyrostek", 30, &Member<TfrmNumProp, &TfrmNumProp::edtSufix>}},
                   [numer](kwtest::QueuedSteps &s, std::function<void(QDialog *)> w) {
                     TfrmNumery win;
                     EditInWindow<TfrmNumProp>(win, "num_id", numer, s, w);
                   }});

  c.ExecSQL("insert into uwaga (symbol, tekst, typ) values (:s, :t, 1)",
            {{"s", AtLength(40)}, {"t", crlf}});
  const qint64 uwaga = LastId(c, "uwaga", "uwaga_id");
  cases.push_back({"uwaga",
                   "uwaga",
                   Where("uwaga_id", uwaga),
                   {"symbol", "tekst", "typ"},
                   {{"symbol", "Symbol", 40, &Member<TfrmUwagiProp, &TfrmUwagiProp::edtSymbol>}},
                   [uwaga](kwtest::QueuedSteps &s, std::function<void(QDialog *)> w) {
                     TfrmUwagi win;
                     EditInWindow<TfrmUwagiProp>(win, "uwaga_id", uwaga, s, w);
                   }});

  // Goods with NULL texts, a CR LF name and a date with its time; goods
  // with texts at their length, and a price of it stored without a currency.
  c.ExecSQL("insert into towar (symbol, nazwa, jm, pkwiu, data) values (NULL, :n, NULL, NULL, :d)",
            {{"n", crlf}, {"d", Sqlite ? "2024-05-01 10:22:33" : "2024-05-01"}});
  const qint64 bare = LastId(c, "towar", "towar_id");
  c.ExecSQL("insert into towar (symbol, nazwa, jm, pkwiu, data) values (:s, :n, :j, :p, NULL)",
            {{"s", AtLength(20)}, {"n", AtLength(300)}, {"j", AtLength(30)}, {"p", AtLength(15)}});
  const qint64 full = LastId(c, "towar", "towar_id");
  c.ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat, opis) values "
            "(:t, 10, 0, '', 0.23, :o)",
            {{"t", full}, {"o", AtLength(100)}});
  const qint64 cena = LastId(c, "tow_cena", "cena_id");
  auto goods = std::make_shared<TDbDataset>("qGoods");
  goods->Connection = &c;
  goods->SQL = "select *, ilosc as _quantity from towar where ukryty = 0 order by towar_id";
  goods->UpdateTable = "towar";
  goods->KeyFields = {"towar_id"};
  goods->Open();
  const QStringList towar = {"symbol", "nazwa", "jm", "pkwiu", "ilosc", "limit", "data", "gtu"};
  for (const auto &[id, fields] :
       {std::pair{bare, std::vector<TField>{}},
        std::pair{full,
                  std::vector<TField>{
                      {"symbol", "Symbol", 20, &Member<TfrmTowProp, &TfrmTowProp::edtSymbol>},
                      {"jm", "Jednostka miary", 30,
                       [](QDialog *d) { return static_cast<TfrmTowProp *>(d)->cmbJm->lineEdit(); }},
                      {"pkwiu", "PKWIU", 15, &Member<TfrmTowProp, &TfrmTowProp::edtPkwiu>}}}})
    cases.push_back({"towar", "towar", Where("towar_id", id), towar, fields,
                     [goods, id](kwtest::QueuedSteps &s, std::function<void(QDialog *)> w) {
                       ASSERT_TRUE(EditRow(*goods, "towar_id", id));
                       TfrmTowProp dlg;
                       dlg.qTowar = goods.get();
                       Modal<TfrmTowProp>(s, w);
                       dlg.Execute();
                     }});
  cases.push_back(
      {"tow_cena",
       "tow_cena",
       Where("cena_id", cena),
       {"towar_id", "cena", "jestbrutto", "waluta", "stawkavat", "opis"},
       {{"opis", "Opis lub uwagi do tej ceny", 100, &Member<TfrmTowCena, &TfrmTowCena::edtOpis>}},
       [&App, goods, full, cena](kwtest::QueuedSteps &s, std::function<void(QDialog *)> w) {
         goods->Refresh();
         ASSERT_TRUE(goods->Locate("towar_id", full));
         TDbDataset &ceny = App.adtTowCena;
         ceny.SetMaster(goods.get(), "towar_id", "towar_id");
         ASSERT_TRUE(EditRow(ceny, "cena_id", cena));
         TfrmTowCena dlg;
         Modal<TfrmTowCena>(s, w);
         dlg.Execute(ceny, *goods);
         ceny.SetMaster(nullptr, "", "");
       }});

  c.ExecSQL("insert into kontrahent (symbol, nazwa, adres, nip, osoba, telefon, fax, email, "
            "konto, stronawww, termin, uwagi, kraj) values (:s, :n, :a, :nip, :o, :t, :f, :e, "
            ":k, :w, 1234567, NULL, 'PL')",
            {{"s", AtLength(30)},
             {"n", AtLength(200)},
             {"a", QStringLiteral("ul. Długa 1\r\n00-001 Wieś")},
             {"nip", AtLength(20)},
             {"o", AtLength(50)},
             {"t", AtLength(50)},
             {"f", AtLength(50)},
             {"e", AtLength(70)},
             {"k", AtLength(50)},
             {"w", AtLength(70)}});
  const qint64 kontr = LastId(c, "kontrahent", "kontr_id");
  cases.push_back(
      {"kontrahent",
       "kontrahent",
       Where("kontr_id", kontr),
       {"symbol", "nazwa", "adres", "nip", "osoba", "telefon", "fax", "email", "konto", "stronawww",
        "rabat", "termin", "uwagi", "kraj"},
       {{"symbol", "Symbol", 30, &Member<TfrmKontrProp, &TfrmKontrProp::edtSymbol>},
        {"nip", "Identyfikator podatkowy (NIP)", 20,
         &Member<TfrmKontrProp, &TfrmKontrProp::edtNip>},
        {"osoba", "Osoba kontaktowa", 50, &Member<TfrmKontrProp, &TfrmKontrProp::edtOsoba>},
        {"telefon", "Telefon", 50, &Member<TfrmKontrProp, &TfrmKontrProp::edtTelefon>},
        {"fax", "Fax", 50, &Member<TfrmKontrProp, &TfrmKontrProp::edtFax>},
        {"email", "E-mail", 70, &Member<TfrmKontrProp, &TfrmKontrProp::edtEmail>},
        {"konto", "Nr rachunku bankowego", 50, &Member<TfrmKontrProp, &TfrmKontrProp::edtKonto>},
        {"stronawww", "Strona WWW", 70, &Member<TfrmKontrProp, &TfrmKontrProp::edtWww>}},
       [&App, kontr](kwtest::QueuedSteps &s, std::function<void(QDialog *)> w) {
         TDbDataset &k = App.adtKontrahent;
         ASSERT_TRUE(EditRow(k, "kontr_id", kontr));
         TfrmKontrProp dlg;
         Modal<TfrmKontrProp>(s, w);
         dlg.Execute(k);
       }});

  // Twice in a row: what the first OK kept, the second keeps too.
  for (int round = 0; round < 2; ++round)
    for (const TCase &k : cases) {
      SCOPED_TRACE(round);
      Check(c, k);
    }
}

} // namespace storedtexts
