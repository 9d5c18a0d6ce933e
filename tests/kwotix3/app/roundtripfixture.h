#pragma once

// The untouched round trip: the wired main window over a database and a
// document holding values at the edges of what the windows show (a column's
// full scale and extremes, values a window's list lacks, settings outside a
// dialog's ranges). Every catalogued window is opened on it as the program
// opens it and confirmed with no edit; every row, setting and document body
// element must read as before. What may differ is only in the table of the
// sites known to be open on this branch (KExpectedOpen).

#include "app/windowcatalogue.h"
#include "core/columnbounds.h"
#include "core/settings.h"
#include "core/ui/gridproperties.h"
#include "core/variablelist.h"
#include "documents/dokksefkorekta.h"
#include "documents/doknotaksiegowa.h"
#include "documents/doksprzedazy.h"
#include "documents/doktowarowy.h"
#include "documents/towary.h"
#include "docwindows/dokloader.h"
#include "kwotix3/app/expectedopen.h"
#include "kwotix3/einvoice/docpathstoreagain.h"
#include "masterdata/ui/frmstoragedok.h"
#include "platform/dbquery.h"
#include "platform/registry.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QXmlStreamReader>

#include <regex>
#include <set>
#include <tuple>

namespace roundtrip {

// Where each value lives → the value as text.
using TSnapshot = std::map<std::string, std::string>;

inline std::string Text(const QVariant &v)
{
  if (v.isNull())
    return "NULL";
  if (v.typeId() == QMetaType::QByteArray) {
    const QByteArray b = v.toByteArray();
    return "bytes:" + QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex().toStdString();
  }
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
    return QString::number(v.toDouble(), 'g', 17).toStdString();
  return v.toString().toStdString();
}

// The body's elements by path (siblings of a name numbered), attributes
// after '@', each as the stored text holds it: the reader gives the
// structure, the values are cut from the text itself, so a CR LF a reader
// folds into LF (or an attribute's line end it turns into a blank) still
// tells one body from another.
inline void AddBody(TSnapshot &S, const std::string &Prefix, const QString &Xml)
{
  static const QRegularExpression attribute(
      QStringLiteral(R"re(([A-Za-z_][\w:.-]*)\s*=\s*(?:"([^"]*)"|'([^']*)'))re"));
  QXmlStreamReader r(Xml);
  std::vector<std::string> path;
  std::vector<std::map<std::string, int>> seen{{}};
  qint64 at = 0, textStart = 0;
  while (!r.atEnd()) {
    r.readNext();
    const qint64 end = r.characterOffset();
    const QString raw = Xml.mid(at, end - at);
    at = end;
    if (r.isStartElement()) {
      textStart = end;
      const std::string n = r.name().toString().toStdString();
      const int k = seen.back()[n]++;
      path.push_back(k ? n + "[" + std::to_string(k) + "]" : n);
      seen.emplace_back();
      std::string p;
      for (const auto &e : path)
        p += "/" + e;
      const QString tag = raw.mid(raw.indexOf(u'<'));
      for (auto it = attribute.globalMatch(tag); it.hasNext();) {
        const auto m = it.next();
        S[Prefix + p + "@" + m.captured(1).toStdString()] =
            (m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3)).toStdString();
      }
    } else if (r.isEndElement()) {
      std::string p;
      for (const auto &e : path)
        p += "/" + e;
      // A leaf: its text as stored, up to its end tag ("<a/>" has none).
      if (seen.back().empty()) {
        const qint64 close = end > textStart ? Xml.lastIndexOf(u"</", end - 1) : textStart;
        S[Prefix + p] = Xml.mid(textStart, qMax<qint64>(0, close - textStart)).toStdString();
      }
      path.pop_back();
      seen.pop_back();
    }
  }
  if (r.hasError())
    S[Prefix + "(unreadable)"] = r.errorString().toStdString();
}

inline void AddList(TSnapshot &S, const std::string &Prefix, const TVariableList *L)
{
  if (!L)
    return;
  for (int i = 0; i < L->Count(); ++i) {
    // An empty item (one a window adds for its reads) holds nothing: it
    // reads as no item does.
    const TData &d = L->GetItem(i);
    if (d.IsEmpty())
      continue;
    S[Prefix + L->GetName(i).toStdString()] = d.GetAsString().toStdString();
  }
}

inline void AddRegistry(TSnapshot &S, TRegistryStore &R, const QString &Key)
{
  for (const QString &n : R.ValueNames(Key))
    if (auto v = R.ReadValue(Key, n))
      S["registry " + Key.toStdString() + ":" + n.toStdString()] =
          (v->Text + QString::number(v->Dword) + QString::fromLatin1(v->Bytes.toHex()))
              .toStdString();
  for (const QString &k : R.SubKeyNames(Key))
    AddRegistry(S, R, Key + u'\\' + k);
}

class RoundTripTest : public docpath::StoreAgainSteps<docpath::DocPathTest>
{
protected:
  // The firm, the dictionaries and the settings at their edges.
  void Seed(TDBSettings &Db) override
  {
    docpath::DocPathTest::Seed(Db);
    // Settings outside the settings dialog's ranges, a language past the
    // new-document dialog's list.
    Db.SetInteger("SprzedLogoWidth", 150);
    Db.SetInteger("DokTerminPlatnosci", 365);
    Db.SetInteger("NewDokJezyk", 9);
    Db.SetInteger("MailSMTPPort", 2525);
    // An export's remembered mark past its dialog's choices; its other
    // choices never made.
    Db.SetInteger("DefaultExportPrintMode", 7);
    Db.Save();
    auto exec = [this](const char *Sql) { Conn().ExecSQL(QString::fromUtf8(Sql)); };
    exec("insert into bank (nazwa, bank, konto) values ('Główny', 'Bank Spółdzielczy w Wąchocku', "
         "'PL61109010140000071219812874')");
    // A rate switched off.
    if (Conn().ExecSQLScalar("select count(*) from vat where stawka = 0.07").toInt() > 0)
      exec("update vat set enabled = 0 where stawka = 0.07");
    else
      exec("insert into vat (stawka, skrot, opis, enabled) values (0.07, '7%', 'wyłączona', 0)");
    // A numbering at 0 with a counter wider than 10 digits.
    exec("insert into numer (dok_typ, prefix, numer, size, sufix, reset_month, reset_year) "
         "values (30, 'FZ', 0, 12, '/%r', 0, 1)");
    // A contractor's term of a year, a discount at full scale, a country
    // the list lacks.
    exec("update kontrahent set termin = 365, rabat = 12.5, uwagi = 'stały', kraj = 'XQ' where "
         "symbol = 'ZIELONY'");
    // A price at four decimals, a stock at five, a net price at the column's
    // top; the goods' date empty.
    exec("insert into towar (symbol, nazwa, jm, ilosc, usluga, gtu, pkwiu) "
         "values ('SRUBA', 'Śruba M4', 'szt.', 1.33333, 0, 14, '25.94.11')");
    exec("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat, opis) "
         "select towar_id, 1.2345, 0, 'PLN', 0.23, 'hurt' from towar where symbol = 'SRUBA'");
    exec("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat, opis) "
         "select towar_id, 99999999.9999, 1, 'EUR', 0.07, 'góra' from towar where symbol = "
         "'SRUBA'");
    exec("insert into tow_nazwa (towar_id, jezyk, nazwa) select towar_id, 'EN', 'Screw M4' from "
         "towar where symbol = 'SRUBA'");
    // A group made years ago.
    exec("insert into grupa (nazwa, uwagi, data) values ('Stali klienci', '', '2019-05-06')");
    exec("insert into uwaga (symbol, tekst, typ) values ('U1', 'Dziękujemy za zakupy.', 0)");
    // A store with a stock of 1,33333 at a price of 1,2345 on a receipt.
    exec("insert into storage (symbol, name, currency, description, address, added, added_by) "
         "select 'MG', 'Magazyn główny', 'PLN', '', '', '2026-01-02 10:00:00', min(user_id) "
         "from `user`");
    exec("insert into storeprod (stor_id, prod_id, added, added_by, quantity, place, package, "
         "serialnum, comments) select s.stor_id, t.towar_id, '2026-01-02 10:00:00', s.added_by, "
         "1.33333, 'A1', '', '', '' from storage s, towar t where t.symbol = 'SRUBA'");
    exec("insert into storedoc (stor_id, kontr_id, numer, num_num, num_rok_mies, stordoc_type, "
         "datawyst, datawyk, currency, comments, added, added_by) select stor_id, NULL, 'PZ 0/26', "
         "0, "
         "202601, 1, '2026-01-02', '2026-01-02', 'PLN', '', '2026-01-02 10:00:00', added_by from "
         "storage");
    exec("insert into stordoc_item (stordoc_id, storprod_id, quantity, symbol, name, unit, "
         "currency, "
         "price, isbrutto, vatrate) select d.stordoc_id, p.storeprod_id, 1.33333, 'SRUBA', 'Śruba "
         "M4', 'szt.', 'PLN', 1.2345, 0, 0.23 from storedoc d, storeprod p");
    exec("insert into kontr_adr (kontr_id, nazwa, adres, kod, miejscowosc, kraj, nip, ukryty, "
         "added) select kontr_id, nazwa, adres, '00-950', 'Warszawa', 'XQ', nip, 0, "
         "'2026-01-02 10:00:00' from kontrahent where symbol = 'ZIELONY'");
    SeedEdges();
  }

  // A text as long as its column holds, counted in characters, its last one
  // past U+FFFF (two UTF-16 units).
  static QString AtLength(const char *Table, const char *Column)
  {
    const int n = ColumnLength(QLatin1String(Table), QLatin1String(Column));
    return QString(qMax(n, 2) - 1, u'ż') + QString::fromUtf8("\U0001F600");
  }

  // The data at its edges, a row of its own in every dictionary the walk
  // opens: NULL in every nullable text, CR LF in the texts of more lines,
  // empty codes and names, texts at their column's length, codes in lower
  // case or with a trailing blank as older data and imports hold them, a
  // date with a time, dates at their bounds.
  void SeedEdges()
  {
    auto exec = [this](const char *Sql, const TDbParams &P = {}) {
      Conn().ExecSQL(QString::fromUtf8(Sql), P);
    };
    const QString crlf = QStringLiteral("pierwsza linia\r\ndruga linia");
    exec("insert into bank (nazwa, bank, konto) values (:n, NULL, 'PL27114020040000300201355387')",
         {{"n", AtLength("bank", "nazwa")}});
    exec("insert into numer (dok_typ, prefix, numer, size, sufix, reset_month, reset_year, "
         "last_month, last_year, last_month_num) values (30, NULL, 3, 4, NULL, 0, 0, NULL, NULL, "
         "NULL)");
    exec("insert into numer (dok_typ, prefix, numer, size, sufix, reset_month, reset_year) "
         "values (30, :p, 4, 4, :s, 0, 0)",
         {{"p", AtLength("numer", "prefix")}, {"s", AtLength("numer", "sufix")}});
    exec("insert into uwaga (symbol, tekst, typ) values (NULL, :t, 0)", {{"t", crlf}});
    exec("insert into uwaga (symbol, tekst, typ) values (:s, 'Uwaga do końca kolumny', 1)",
         {{"s", AtLength("uwaga", "symbol")}});
    // A contractor of NULLs (a date as no date), a country in lower case;
    // one of texts at their length with an address of two lines.
    exec("insert into kontrahent (symbol, nazwa, adres, nip, osoba, telefon, fax, email, konto, "
         "stronawww, rabat, data, termin, uwagi, kraj) values ('PUSTY', 'Kontrahent bez danych', "
         "'ul. Krótka 1', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '1899-12-30', NULL, "
         "NULL, 'de')");
    exec("insert into kontrahent (symbol, nazwa, adres, nip, osoba, telefon, fax, rabat, termin, "
         "uwagi, kraj) values (:s, :n, :a, '5260250274', :o, :t, :f, 0, 14, :u, 'PL')",
         {{"s", AtLength("kontrahent", "symbol")},
          {"n", AtLength("kontrahent", "nazwa")},
          {"a", QStringLiteral("ul. Długa 1\r\n00-950 Warszawa")},
          {"o", AtLength("kontrahent", "osoba")},
          {"t", AtLength("kontrahent", "telefon")},
          {"f", AtLength("kontrahent", "fax")},
          {"u", crlf}});
    // A group without a name; one with a name at its length.
    exec("insert into grupa (nazwa, uwagi, data) values ('', NULL, '2020-02-29')");
    // A day whose local midnight some zones skip (America/Santiago).
    exec("insert into grupa (nazwa, uwagi, data) values (:n, :u, '2026-09-06')",
         {{"n", AtLength("grupa", "nazwa")}, {"u", crlf}});
    // Goods of NULLs with a name of two lines, a date with a time, a price
    // without a currency and one in lower case; goods of texts at their
    // length, a unit with a trailing blank, the last date.
    exec("insert into towar (symbol, nazwa, jm, ilosc, `limit`, usluga, gtu, pkwiu, data) "
         "values (NULL, :n, NULL, NULL, NULL, 0, 0, NULL, '2024-05-01 10:22:33')",
         {{"n", QStringLiteral("Kabel\r\nmiedziany")}});
    exec("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat, opis) "
         "select max(towar_id), 2.5, 0, '', 0.23, NULL from towar");
    exec("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat, opis) "
         "select max(towar_id), 0.5, 1, 'eur', 0.23, :o from towar",
         {{"o", AtLength("tow_cena", "opis")}});
    exec("insert into tow_nazwa (towar_id, jezyk, nazwa) select max(towar_id), 'EN', :n from "
         "towar",
         {{"n", QStringLiteral("Copper\r\ncable")}});
    exec("insert into towar (symbol, nazwa, jm, ilosc, usluga, gtu, pkwiu, data) values (:s, "
         "'Towar do końca kolumn', 'kg ', 2, 0, 0, :p, '9999-12-31')",
         {{"s", AtLength("towar", "symbol")}, {"p", AtLength("towar", "pkwiu")}});
    // Units, payment forms and a currency as older data holds them.
    exec("insert into jm (tekst) values ('kg ')");
    exec("insert into jm (tekst) values (:t)", {{"t", AtLength("jm", "tekst")}});
    // The translation of the payment form the document takes.
    exec("insert into formatplatnl (forma_id, jezyk, tekst) select forma_id, 'EN', 'bank transfer' "
         "from formaplatn f where tekst = 'przelew' and not exists (select 1 from formatplatnl l "
         "where l.forma_id = f.forma_id and l.jezyk = 'EN')");
    exec("insert into formaplatn (tekst) values ('gotówka ')");
    exec("insert into formaplatn (tekst) values (:t)", {{"t", AtLength("formaplatn", "tekst")}});
    // A currency code in lower case, of one the dictionary lacks in any
    // case (the server's keys ignore it).
    for (const char *code : {"gbp", "chf", "nok", "sek", "czk"})
      if (Conn()
              .ExecSQLScalar(QStringLiteral("select count(*) from waluta where "
                                            "upper(oznaczenie) = upper(:c)"),
                             {{"c", QLatin1String(code)}})
              .toInt() == 0) {
        if (Conn().ExecSQLScalar("select count(*) from waluta").toInt() > 0)
          exec("insert into waluta (oznaczenie, nazwa, symbol, format, negformat, thousandsep, "
               "decimalsep) select :c, 'waluta w małych literach', :s, format, negformat, "
               "thousandsep, decimalsep from waluta where oznaczenie = (select min(oznaczenie) "
               "from waluta)",
               {{"c", QLatin1String(code)}, {"s", AtLength("waluta", "symbol")}});
        break;
      }
    exec("insert into storage (symbol, name, currency, description, address, added, added_by) "
         "select 'MG2', :n, 'PLN', NULL, :a, '2026-01-02 10:00:00', min(user_id) from `user`",
         {{"n", AtLength("storage", "name")}, {"a", crlf}});
    // A receipt whose issuer fills its column.
    exec("insert into storedoc (stor_id, kontr_id, numer, num_num, num_rok_mies, stordoc_type, "
         "datawyst, datawyk, currency, comments, added, added_by, wystawil) select stor_id, NULL, "
         "'PZ 1/26', 1, 202601, 1, '2026-01-03', '2026-01-03', 'PLN', :c, '2026-01-03 10:00:00', "
         "added_by, :w from storage where symbol = 'MG'",
         {{"c", crlf}, {"w", AtLength("storedoc", "wystawil")}});
  }

  // What the fixture's own steps (the issuing) write over: put back before
  // the walk, which must find it as the data holds it.
  void KeepEdges()
  {
    Conn().ExecSQL(QStringLiteral("update kontrahent set kraj = 'XQ' where symbol = 'ZIELONY'"));
    // A remembered unit the list lacks and a remembered rate switched off,
    // for a new line.
    TRegSettings &forms = W->Startup().Settings().RegForms();
    forms.SetString(QStringLiteral("DefJM"), QStringLiteral("op."));
    forms.SetDouble(QStringLiteral("DefStawka"), 0.07);
    forms.Save();
    // A skin of a machine with more styles than this one.
    W->Startup().Settings().RegMain().SetInteger(QStringLiteral("SelectedSkinIndex"), 99);
    W->Startup().Settings().RegMain().Save();
  }

  void SetUp() override
  {
    // govlink on PATH, where the certificate window asks it for its list.
    std::filesystem::create_symlink(kwtest::ProgramPath("govlink"), Bin.path() / "govlink");
    qputenv("PATH", QByteArray(Bin.path().c_str()) + ":" + SavedPath);
    docpath::DocPathTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    // A stored invoice with a payment at the column's four decimals.
    TVrReportDokForm *issued = Issued(501);
    ASSERT_NE(issued, nullptr);
    Conn().ExecSQL("insert into payment (paymenttype_id, user_id, doc_id, added, amount, currency, "
                   "confirmed) select 1, min(user_id), :d, '2026-03-10 12:00:00', 12.3456, 'PLN', "
                   "NULL from `user`",
                   {{"d", issued->Dok()->ID()}});
    issued->Dok()->SetModified(false);
    MakeKindDocuments(*issued);
    // The new-document dialog of the issuing took its language; the stored
    // one past its list goes back.
    Db().SetInteger("NewDokJezyk", 9);
    Db().Save();
    qobject_cast<QMdiSubWindow *>(issued->parentWidget())->close();
    QCoreApplication::processEvents();
    // An accounting note with one position.
    NotaWindow = W->CreateFrmDok(50, 0);
    auto *nota = NotaWindow ? dynamic_cast<TDokNotaKsiegowa *>(NotaWindow->Dok()) : nullptr;
    ASSERT_NE(nota, nullptr);
    nota->Pozycje().NewPoz(QStringLiteral("Obciążenie za opóźnienie"), QString(), -1,
                           Currency::Parse(u"12.3456"), Currency::Parse(u"12.3456"));

    // The older settings record past the dialog's ranges.
    TSettings *old = ProgramSettings();
    ASSERT_NE(old, nullptr);
    old->FontSize = 20;
    old->ElementsDist = 30;
    old->DbfRestrInterval = 120;
    old->PageMargin[1] = 70;
    old->TerminPlatnosci = 365;
    // The laboratory billing export offered in the documents table.
    old->EnableKZBV_VDZI_XML_Export = true;
    KeepEdges();
    MakeDocument();
    // An invoice numbered by hand, as one of no numbering is.
    HandWindow = W->CreateFrmDok(501, -1);
    auto *hand = dynamic_cast<TVrReportDokForm *>(HandWindow);
    ASSERT_NE(hand, nullptr);
    FillBuyerFromContractor(*hand);
    hand->Sales()->SetNumer(QStringLiteral("FV ręczna 7/2026"));
    hand->Sales()->SetManualNum(true);
    hand->Sales()->SetNum_num(0);
    hand->Sales()->SetNum_size(0);
    hand->Sales()->SetNumerId(-1);
    hand->Dok()->SetModified(false);
    ASSERT_EQ(
        Conn()
            .ExecSQLScalar(QStringLiteral("select kraj from kontrahent where symbol = 'ZIELONY'"))
            .toString(),
        QStringLiteral("XQ"))
        << "the fixture's edge values hold until the walk";
  }

  // "Gotowe" on a document window, its question answered and the saved
  // dialog closed: whether it stored the document.
  bool Store(TVrReportDokForm &F)
  {
    OnModal([](QWidget *m) {
      if (auto *dlg = qobject_cast<TfrmMakeOut *>(m)) {
        dlg->Wait = [](int) {};
        dlg->btnClose->click();
      }
    });
    F.UpdateActions();
    F.actMakeOut->trigger();
    QCoreApplication::processEvents();
    return F.Dok()->Wystawiony();
  }

  // The document a window's action makes from the active one (a correction,
  // a settlement), of a kind of the family Kind tells.
  TVrReportDokForm *MadeFrom(TVrReportDokForm &F, QAction *TVrReportDokForm::*Action)
  {
    W->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(F.parentWidget()));
    F.UpdateActions();
    (F.*Action)->trigger();
    QCoreApplication::processEvents();
    auto *made = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
    return made != &F ? made : nullptr;
  }

  // A document of each kind family with a header of its own, stored as the
  // program stores it and left open in its window: the stored invoice's
  // correction with a reason of two lines, an advance of a part of the order
  // and its settlement, and a release of goods to a country in lower
  // case.
  void MakeKindDocuments(TVrReportDokForm &Invoice)
  {
    const QString crlf = QStringLiteral("pierwsza linia\r\ndruga linia");
    TVrReportDokForm *k = MadeFrom(Invoice, &TVrReportDokForm::actKorekta);
    ASSERT_NE(k, nullptr) << "the correction";
    auto *kor = dynamic_cast<TDokKSeFKorekta *>(k->Dok());
    ASSERT_NE(kor, nullptr);
    kor->SetPrzyczynaKorekty(crlf);
    kor->SetTypKorekty(tkDataKorekty);
    kor->Towary()[0]->SetIlosc(2);
    k->RefreshReport();
    EXPECT_TRUE(Store(*k)) << "the correction is stored";
    TVrReportDokForm *z = Issued(651, {}, [&](TDokSprzedazy &d) {
      dynamic_cast<TDokKSeFBase &>(d).SetWielkoscZaliczki(Currency::Parse(u"99.99"));
      d.SetUwagi(crlf);
    });
    ASSERT_NE(z, nullptr) << "the advance";
    TVrReportDokForm *r = MadeFrom(*z, &TVrReportDokForm::actRozliczenie);
    ASSERT_NE(r, nullptr) << "the settlement";
    EXPECT_TRUE(Store(*r)) << "the settlement is stored";
    TVrReportDokForm *wz = Issued(199, {}, [&](TDokSprzedazy &d) {
      d.Nabywca().SetCountryCode("de");
      d.SetUwagi(crlf);
    });
    ASSERT_NE(wz, nullptr) << "the release of goods";
    KindWindows = {{QStringLiteral("Korekta"), k},
                   {QStringLiteral("Zaliczkowa"), z},
                   {QStringLiteral("Rozliczeniowa"), r},
                   {QStringLiteral("WZ"), wz}};
    for (TCustomFrmDok *w : std::as_const(KindWindows)) {
      ASSERT_NE(w, nullptr);
      w->Dok()->SetModified(false);
    }
  }

  // An invoice with what the windows' lists lack, stored in a file and
  // opened from it as the program opens a file.
  void MakeDocument()
  {
    TCustomFrmDok *made = W->CreateFrmDok(501, -1); // not a group's template
    auto *f = dynamic_cast<TVrReportDokForm *>(made);
    ASSERT_NE(f, nullptr);
    TDokSprzedazy *s = f->Sales();
    ASSERT_NE(s, nullptr);
    FillBuyerFromContractor(*f);
    s->Nabywca().SetCountryCode("XQ");
    s->SetFormaPl(1, QStringLiteral("przelew"));
    s->SetJezyk(1); // printed in two languages
    s->SetNumerId(99999);
    s->SetNum_num(1);
    s->SetNum_size(12);
    s->SetKontoBankoweId(4321);
    s->SetKontoBankowe("PL27114020040000300201355387");
    s->SetKontoNazwaBanku(QStringLiteral("Bank spoza słownika"));
    s->SetKontoSWIFT("BREXPLPWXXX");
    s->SetWaluta("EUR");
    s->SetKurs(Currency::Parse(u"4.3012"));
    s->SetTabelaWalut(QString());
    s->SetDataWaluty(QDate(2026, 3, 2));
    s->SetDataWyst(QDate(2026, 3, 3));
    s->SetDataSprz(QDate(2026, 3, 3));
    s->SetTerminPlatnosci(QDate(2026, 3, 3).addDays(365));
    TTowar *t = s->Towary().NewTowar(
        "SRUBA", QStringLiteral("Śruba M4"), QStringLiteral("Screw M4"), "", "szt.", "", "25.94.11",
        -1, 1.33333, Currency::Parse(u"1.2345"), false, false, 14, Currency::Parse(u"0.07"),
        Currency(), 0, Currency(), "", "", QDate(), Currency(), false);
    ASSERT_NE(t, nullptr);
    // A line of two lines' name as a file keeps it, a unit in lower case
    // with a blank, no code; a line converted from a price in euro.
    ASSERT_NE(s->Towary().NewTowar("", QStringLiteral("Transport\r\nkrajowy"),
                                   QStringLiteral("Transport\r\ndomestic"), "", "kg ", "", "", -1,
                                   2.5, Currency::Parse(u"10"), false, true, 0,
                                   Currency::Parse(u"0.23"), Currency(), 0, Currency(), "", "",
                                   QDate(), Currency(), false),
              nullptr);
    ASSERT_NE(s->Towary().NewTowar("", QStringLiteral("Usługa w euro"), QString(), "", "szt.", "",
                                   "", -1, 1, Currency::Parse(u"4.3012"), false, true, 0,
                                   Currency::Parse(u"0.23"), Currency(), 0,
                                   Currency::Parse(u"4.3012"), "EUR", "042/A/NBP/2026",
                                   QDate(2026, 3, 2), Currency::Parse(u"1"), true),
              nullptr);
    // The seller's address of two lines.
    s->Sprzedawca().SetAddress(QStringLiteral("ul. Wąska 2\r\n00-001 Warszawa"));
    const QString file = QString::fromStdString((Tmp.path() / "FV-brzegi.kw3").string());
    f->SaveToFile(file);
    f->Dok()->SetModified(false);
    qobject_cast<QMdiSubWindow *>(f->parentWidget())->close();
    QCoreApplication::processEvents();
    DokFile = file;
    // The document as stored: the rate question is the walk's to answer.
    auto ask = std::exchange(TDokLoader::DefaultAskKurs(), nullptr);
    DokWindow = W->CreateFrmDok(file);
    TDokLoader::DefaultAskKurs() = ask;
    FileBody = DokWindow ? DokWindow->Dok()->SaveToString() : QString();
    ASSERT_NE(dynamic_cast<TVrReportDokForm *>(DokWindow), nullptr);
    QCoreApplication::processEvents();
  }

  void FillBuyerFromContractor(TVrReportDokForm &F)
  {
    TDbQuery q(&Conn());
    q.SetSQL("select * from kontrahent where kontr_id = :k");
    q.Bind("k", BuyerId).Open();
    QVariantMap row;
    for (int i = 0; i < q.FieldCount(); ++i)
      row.insert(q.FieldName(i), q.Field(i));
    F.FillBuyerFromContractor(row);
  }

  // Every row of every table (by its first column; the settings by name),
  // every setting held in memory and in the registry, and the open
  // document's body.
  TSnapshot Snapshot()
  {
    TSnapshot s;
    for (const QString &t : Conn().GetTableNames()) {
      TDbQuery q(&Conn());
      q.SetSQL("select * from " + t);
      q.Open();
      const bool settings = t.compare(Db().TableName(), Qt::CaseInsensitive) == 0;
      QSet<QString> dates;
      for (; !q.Eof(); q.Next()) {
        QString key = q.FieldName(0) + "=" + q.Field(0).toString();
        if (settings)
          for (int i = 0; i < q.FieldCount(); ++i)
            if (q.Field(i).typeId() == QMetaType::QString && q.FieldName(i) != u"value")
              key = q.Field(i).toString();
        for (int i = 0; i < q.FieldCount(); ++i) {
          const int type = q.Field(i).typeId();
          if (type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime)
            dates.insert(q.FieldName(i));
          s[(t + "." + q.FieldName(i) + " [" + key + "]").toStdString()] = Text(q.Field(i));
        }
      }
      // A date or a time as the column stores it: a reader of the column's
      // type would drop a time the date column holds.
      if (settings || q.FieldCount() == 0)
        continue;
      const QString id = q.FieldName(0);
      for (const QString &c : dates) {
        TDbQuery raw(&Conn());
        raw.SetSQL("select " + id + ", cast(`" + c + "` as char) from " + t);
        raw.Open();
        for (; !raw.Eof(); raw.Next())
          s[(t + "." + c + " [" + id + "=" + raw.Field(0).toString() + "]").toStdString()] =
              Text(raw.Field(1));
      }
    }
    AddList(s, "setting DbMain:", &Db());
    AddList(s, "setting RegMain:", &W->Startup().Settings().RegMain());
    AddList(s, "setting RegForms:", &W->Startup().Settings().RegForms());
    if (TSettings *old = ProgramSettings()) {
      old->SaveToRegistry();
      TRegistryStore::Default().Flush();
    }
    AddRegistry(s, TRegistryStore::Default(), QStringLiteral("Software"));
    if (DokWindow && DokWindow->Dok())
      AddBody(s, "body ", DokWindow->Dok()->SaveToString());
    if (NotaWindow && NotaWindow->Dok())
      AddBody(s, "note body ", NotaWindow->Dok()->SaveToString());
    if (HandWindow && HandWindow->Dok())
      AddBody(s, "hand body ", HandWindow->Dok()->SaveToString());
    for (auto it = KindWindows.cbegin(); it != KindWindows.cend(); ++it)
      if (it.value() && it.value()->Dok())
        AddBody(s, "kind body " + it.key().toStdString() + " ", it.value()->Dok()->SaveToString());
    return s;
  }

  // What a window keeps of where the user was (its place and size, the row,
  // filter, sort and panels it reopens on, the scale of the printout, the
  // last login): the program's memory of the screen, not stored data.
  static bool WindowState(const std::string &Place)
  {
    static const std::set<std::string> keys{
        "DefaultKontrID", "DefaultKontrIndexFields", "KontrTbrSearchShow", "DefaultTowarGroupID",
        "DefaultTowarID", "DefaultTowarIndexFields", "TowarPnlGroupsVisible", "TowarPnlGroupsWidth",
        "TowarTbrSearchShow", "DefaultStoreID", "DefaultStorDokID", "DefaultStorDokIndexFields",
        "StorDokItemsPnlHeight", "DefDokDaysIndex", "DefDokGridRowSize", "DefDokYearIndex",
        "DefaultDokFilter", "DefaultDokID", "DefaultDokSort", "DokTbrSearchShow", "DefDokScale",
        "DefDokScaleMode", "MaximizeDokForm", "LastUserId", "LastUserLoginDate",
        "DefKsefInvGridRowSize", "DefKsefInvID1", "DefKsefInvID2", "DefKsefInvID3",
        "DefKsefInvSort", "DefKsefInvType",
        // The folders the backup window offers next.
        "DefaultDbExportPath", "DefaultDbImportPath",
        // What opening the database again writes: the login and first-run marks.
        "NewDbFirstRun"};
    if (Place.rfind("user.loggedin ", 0) == 0)
      return true;
    std::string key;
    if (const auto open = Place.find(" ["); Place.rfind("settings.", 0) == 0 && open != Place.npos)
      key = Place.substr(open + 2, Place.size() - open - 3);
    else if (const auto colon = Place.rfind(':'); colon != Place.npos)
      key = Place.substr(colon + 1);
    if (keys.count(key))
      return true;
    // By the exact key and name: a window's place and size ("<class>Bounds"
    // of the forms' settings) and a grid's columns.
    static const std::regex bounds("T\\w+Bounds");
    if (Place.rfind("setting RegForms:", 0) == 0)
      return std::regex_match(key, bounds);
    if (Place.rfind("registry ", 0) != 0)
      return false;
    const auto colon = Place.rfind(':');
    const std::string path = Place.substr(9, colon - 9), name = Place.substr(colon + 1);
    if (path.size() > 6 && path.compare(path.size() - 6, 6, "\\Forms") == 0 &&
        std::regex_match(name, bounds))
      return true;
    return name == "Columns" && path.find(std::string(KGridLayoutsKey) + "\\") != std::string::npos;
  }

  // The walk's context: the documents, the note, a file, and, for the round
  // trip, the issuing of the document (its windows come last).
  TWindowContext Context(bool Issuing = false) const
  {
    TWindowContext c{W.get(), DokWindow};
    c.DokFile = DokFile;
    c.NotaWindow = NotaWindow;
    c.Issuing = Issuing;
    c.HandWindow = HandWindow;
    c.KindWindows = KindWindows;
    return c;
  }

  // The catalogue as the walk opens it: what stores the document last.
  static QList<TWindowEntry> WalkOrder()
  {
    QList<TWindowEntry> first, last;
    for (const TWindowEntry &e : WindowCatalogue())
      (e.Needs == u"issuing" ? last : first) << e;
    return first + last;
  }

  // Opens every window of the catalogue that the context suits, confirms
  // it untouched and fails for each difference it left.
  void WalkCatalogue()
  {
    const TWindowContext c = Context(true);
    std::set<std::pair<std::string, std::string>> used;
    for (const TWindowEntry &e : WalkOrder()) {
      if (!e.Suits(c))
        continue;
      SCOPED_TRACE(e.Name.toStdString());
      // Each window meets the remembered values at their edges, whatever
      // one before it wrote (and was failed for).
      KeepEdges();
      // What the program keeps in memory for its next save is stored first:
      // a window's OK that saves the settings saves only its own.
      Db().Save();
      W->Startup().Settings().RegMain().Save();
      TSnapshot before = Snapshot();
      const size_t boxes = Boxes.Shown.size();
      const QList<TCustomFrmDok *> windows = W->DocumentWindows();
      // Each page of the window looked at, as a user reads it, then OK.
      const bool opened = e.Open(c, [](QWidget &w) {
        for (QTabWidget *t : w.findChildren<QTabWidget *>()) {
          const int shown = t->currentIndex();
          for (int i = 0; i < t->count(); ++i)
            if (t->isTabEnabled(i))
              t->setCurrentIndex(i);
          t->setCurrentIndex(shown);
        }
        QCoreApplication::processEvents();
        return TWindowEnd::Confirm;
      });
      QCoreApplication::processEvents();
      // A window opening a file compares the document it made with the file.
      TSnapshot opening;
      if (e.Needs == u"file")
        for (TCustomFrmDok *w : W->DocumentWindows())
          if (!windows.contains(w)) {
            AddBody(before, "file body ", FileBody);
            AddBody(opening, "file body ", w->Dok()->SaveToString());
            w->Dok()->SetModified(false);
            if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
              sub->close();
            QCoreApplication::processEvents();
          }
      auto expectedAt = [&](const std::string &Head) {
        bool found = false;
        for (const TExpectedOpen &x : KExpectedOpen)
          if (e.Name == QLatin1String(x.Window) && Head == x.Place) {
            found = true;
            used.insert({x.Window, x.Place});
          }
        return found;
      };
      if (!opened || !LastWindowError().isEmpty())
        if (!expectedAt("(window)"))
          ADD_FAILURE() << e.Name.toStdString() << " did not open as the program opens it: "
                        << LastWindowError().toStdString();
      for (size_t i = boxes; i < Boxes.Shown.size(); ++i)
        if (!expectedAt("(asked)"))
          ADD_FAILURE() << e.Name.toStdString()
                        << " asked, untouched: " << Boxes.Shown[i].Msg.toStdString();
      TSnapshot after = Snapshot();
      after.insert(opening.begin(), opening.end());
      std::set<std::string> places;
      for (const auto &[k, v] : before)
        places.insert(k);
      for (const auto &[k, v] : after)
        places.insert(k);
      for (const std::string &p : places) {
        const auto b = before.find(p), a = after.find(p);
        const std::string vb = b == before.end() ? "(none)" : b->second;
        const std::string va = a == after.end() ? "(none)" : a->second;
        if (vb == va || WindowState(p))
          continue;
        bool job = false;
        for (const QString &j : e.Job)
          job |= p.rfind(j.toStdString(), 0) == 0;
        if (job)
          continue;
        if (!expectedAt(p.substr(0, p.find(" ["))))
          ADD_FAILURE() << "window " << e.Name.toStdString() << " opened and confirmed untouched "
                        << "changed " << p << ": " << vb << " -> " << va;
      }
    }
    for (const TExpectedOpen &x : KExpectedOpen)
      EXPECT_TRUE(used.count({x.Window, x.Place}))
          << "the site " << x.Site << " no longer changes " << x.Place << " in " << x.Window
          << ": take its row out of KExpectedOpen";
  }

  static std::string Money(Currency C) { return C.ToString().toStdString(); }

  // A warehouse document's line taken back into its editor ("Zmień...")
  // and saved untouched, twice in a row: each time the document is stored
  // with the line as it was held when taken back.
  void ExpectStorageLineStoredAsHeld()
  {
    const TWindowEntry *e = FindCatalogueWindow(QStringLiteral("TfrmStorageDok.Zmien"));
    ASSERT_NE(e, nullptr);
    for (int round = 0; round < 2; ++round) {
      std::vector<std::pair<std::string, std::string>> held;
      const bool opened = e->Open(Context(), [&](QWidget &w) {
        const TDokMagazynowy &d = *static_cast<TfrmStorageDok &>(w).Dok;
        const auto *t = static_cast<const TTowarMag *>(d.Towary()[0]);
        held = {{"quantity", Money(Currency::FromDouble(t->Ilosc()))},
                {"price", Money(t->Cena())},
                {"isbrutto", t->IsCenaBrutto() ? "1" : "0"},
                {"vatrate", Money(t->StawkaVat())},
                {"symbol", t->Symbol().toStdString()},
                {"name", t->GetNazwa(0).toStdString()},
                {"unit", t->GetJM(0).toStdString()},
                {"place", t->Place().toStdString()},
                {"package", t->Package().toStdString()},
                {"serialnum", t->SerialNum().toStdString()},
                {"made", t->ProdDate().toString(Qt::ISODate).toStdString()},
                {"expiry", t->TermDate().toString(Qt::ISODate).toStdString()}};
        return TWindowEnd::Confirm;
      });
      ASSERT_TRUE(opened && LastWindowError().isEmpty()) << LastWindowError().toStdString();
      ASSERT_FALSE(held.empty());
      TDbQuery q(&Conn());
      q.SetSQL("select i.quantity, i.price, i.isbrutto, i.vatrate, i.symbol, i.name, i.unit, "
               "p.place, p.package, p.serialnum, p.made, p.expiry from stordoc_item i join "
               "storeprod p on p.storeprod_id = i.storprod_id where i.stordoc_id = (select "
               "max(stordoc_id) from storedoc)");
      q.Open();
      ASSERT_FALSE(q.Eof()) << "the document is stored with its line";
      for (int i = 0; i < int(held.size()); ++i) {
        const QVariant v = q.Field(i);
        std::string stored;
        if (i < 4 && i != 2)
          stored = Money(Currency::FromDouble(v.toDouble()));
        else if (i == 2)
          stored = v.toBool() ? "1" : "0";
        else if (i >= 10)
          stored = v.toDate().toString(Qt::ISODate).toStdString();
        else
          stored = v.isNull() ? std::string() : v.toString().toStdString();
        EXPECT_EQ(stored, held[i].second) << held[i].first << ", round " << round;
      }
    }
  }

  void TearDown() override
  {
    // The walk leaves its documents as it found them; nothing asks to save.
    if (W)
      for (TCustomFrmDok *w : W->DocumentWindows())
        if (w->Dok())
          w->Dok()->SetModified(false);
    docpath::DocPathTest::TearDown();
    qputenv("PATH", SavedPath);
  }

  TCustomFrmDok *DokWindow = nullptr, *NotaWindow = nullptr, *HandWindow = nullptr;
  QMap<QString, TCustomFrmDok *> KindWindows;
  QString DokFile, FileBody;
  kwtest::TempDir Bin;
  QByteArray SavedPath = qgetenv("PATH");
};

} // namespace roundtrip
