// Issuing an invoice bound for KSeF refuses, before its number is taken,
// what its FA(3) file would be refused for at sending: each limit of the
// exporter, in the real document window.
#include "docwindows/ui/frmdokset.h"
#include "kwotix3/einvoice/docpathfixture.h"
#include "printing/ui/vrpreview.h"
#include "shell/ui/messageboxpresenter.h"
#include "support/queuedsteps.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QTest>

namespace {

using namespace docpath;

// Tests here share one path: Invoice() builds a document that can be issued, the test changes it,
// the make-out action is triggered, and Stored() taken before and after shows whether a counter or
// the document table moved. Boxes records message boxes and answers them from its queue; other
// modal dialogs are answered through OnModal or ModalSteps.
class IssueLimitsTest : public DocPathTest
{
protected:
  void SetUp() override
  {
    DocPathTest::SetUp();
    // A failed ASSERT in the base SetUp() ends that function alone, so it has to be looked for
    // here before the database is used.
    if (HasFatalFailure())
      return;
    // KSeF on, as the settings set it; nothing here reaches the service.
    Db().SetBoolean("KsefEnable", true);
    Db().SetString("KsefEnvironment", "TEST");
  }

  // A complete invoice of today in a new window: the contractor, one line
  // at 23 %, paid by transfer.
  TVrReportDokForm *Invoice(bool Ksef = true, int Typ = 501, const char *Rate = "0.23")
  {
    TVrReportDokForm *f = NewDocument(Typ);
    // An ASSERT cannot stand in a function that returns a value, so a missing window goes back as
    // null and the caller asserts on it.
    if (!f)
      return nullptr;
    TKontrahent &n = f->Sales()->Nabywca();
    n.SetName(KBuyerName);
    n.SetAddress(KBuyerAddress);
    n.SetNIP(KBuyerNip);
    AddLine(*f, "BLAT", "Blat dębowy", 1, "100.00", Rate);
    TDokSprzedazy *d = f->Sales();
    d->Nabywca().SetCountryCode("PL");
    d->SetFormaPl(1, "przelew");
    // Ksef is what the test expects of the document and sets nothing. A test that passes false has
    // turned KsefEnable off before calling, since SetUp() turns it on.
    EXPECT_EQ(dynamic_cast<TDokKSeFBase *>(d)->IsFakturaKsef(), Ksef);
    return f;
  }

  // The numbering counters and what is stored: a refusal leaves them all.
  QString Stored()
  {
    QStringList s;
    TDbQuery q(&Conn());
    // The fixed order lets two results be compared as plain strings.
    q.SetSQL("select num_id, numer, last_month, last_year, last_month_num from numer "
             "order by num_id");
    for (q.Open(); !q.Eof(); q.Next())
      s << QStringLiteral("%1:%2:%3:%4:%5")
               .arg(q.Field(0).toString(), q.Field(1).toString(), q.Field(2).toString(),
                    q.Field(3).toString(), q.Field(4).toString());
    // The count catches a document saved without any counter moving.
    s << Conn().ExecSQLScalar("select count(*) from dokument").toString();
    return s.join(" | ");
  }
};

const QString KAsk = "Czy dokument jest już na pewno przygotowany i chcesz go teraz wystawić?";
// Ends the refusals of the type 501 rows in the limits test. The type 503 row and the
// missing-number refusal have complete texts of their own.
const QString KEnd = "\r\n\r\nDokument nie może być wystawiony.";

// One arg(Max) fills both places of %3, as arg() replaces each occurrence of the lowest marker
// left. Field arrives as UTF-8.
QString TooLong(const char *Field, int Now, int Max)
{
  return QStringLiteral("Pole \"%1\" jest zbyt długie: ma %2 znaków, a dopuszczalne jest %3. "
                        "Skróć je do %3 znaków.")
      .arg(QString::fromUtf8(Field))
      .arg(Now)
      .arg(Max);
}

// The length is in characters, not bytes: 3740 times "ą" is twice that in UTF-8, yet the refusal
// has to say 3740.
QString Text(int n, char16_t c = u'x')
{
  return QString(n, QChar(c));
}

// Each row gets a new window, spoils one thing in a complete invoice and triggers issuing. Exactly
// one box must appear: the refusal, or the question when the row expects no refusal. The question
// is answered with "no", so in both cases nothing may be stored.
TEST_F(IssueLimitsTest, EachFa3LimitRefusesBeforeTheQuestionAndTakesNoNumber)
{
  using TChange = std::function<void(TDokSprzedazy &)>;
  struct TRow
  {
    const char *Name;
    TChange Change;
    QString Expected; // the refusal before the question; empty: the question comes
    // The kind of document to open. The export row alone gives another one, 503, and the loop then
    // picks the export rate for its line.
    int Typ = 501;
  };
  // Negative rates are codes, not percentages; -1 is the exempt rate that the exemption basis row
  // puts on its line.
  const Currency zw = Currency::FromInt(-1);
  // Apart from the remarks of 3740 characters, the too-long rows go one character past the limit,
  // such as 513 against 512. A limit raised by one would let the text through and one lowered by
  // one would show another number in the message, so a shift either way fails the test.
  const std::vector<TRow> rows = {
      {"complete", [](TDokSprzedazy &) {}, ""},
      {"remarks at their limit", [](TDokSprzedazy &d) { d.SetUwagi(Text(3492)); }, ""},
      {"remarks of 3 740 characters", [](TDokSprzedazy &d) { d.SetUwagi(Text(3740, u'ą')); },
       TooLong("Uwagi końcowe", 3740, 3492)},
      {"seller information", [](TDokSprzedazy &d) { d.Sprzedawca().SetInfoText(Text(3483)); },
       TooLong("Informacja o sprzedawcy", 3483, 3482)},
      {"seller name", [](TDokSprzedazy &d) { d.Sprzedawca().SetName(Text(513)); },
       TooLong("Nazwa sprzedawcy", 513, 512)},
      {"seller address line",
       [](TDokSprzedazy &d) { d.Sprzedawca().SetAddress(Text(513) + "\r\n30-001 Kraków"); },
       "W adresie sprzedawcy jest zbyt dużo informacji. Linia adresu może mieć najwyżej 512 "
       "znaków: skróć adres sprzedawcy."},
      {"buyer name", [](TDokSprzedazy &d) { d.Nabywca().SetName(Text(513, u'ł')); },
       TooLong("Nazwa nabywcy", 513, 512)},
      {"buyer address line 1",
       [](TDokSprzedazy &d) { d.Nabywca().SetAddress(Text(513) + "\r\n00-950 Warszawa"); },
       TooLong("Adres nabywcy (linia 1)", 513, 512)},
      {"buyer address line 2",
       [](TDokSprzedazy &d) { d.Nabywca().SetAddress("ul. Polna 3\r\n" + Text(513)); },
       TooLong("Adres nabywcy (linia 2)", 513, 512)},
      {"buyer's EU VAT number",
       [](TDokSprzedazy &d) {
         // The country prefix is not counted: "DE1234567890123" has 15 characters, of which 13
         // digits are held against the limit of 12.
         d.Nabywca().SetCountryCode("DE");
         d.Nabywca().SetNIP("DE1234567890123");
       },
       TooLong("Numer VAT UE nabywcy", 13, 12)},
      {"buyer's tax number outside the EU",
       [](TDokSprzedazy &d) {
         // The country decides which limit applies: a buyer outside the EU has a different field
         // for the number, with room for 50 characters.
         d.Nabywca().SetCountryCode("US");
         d.Nabywca().SetNIP(Text(51, u'7'));
       },
       TooLong("Numer identyfikacyjny nabywcy", 51, 50)},
      {"recipient name",
       [](TDokSprzedazy &d) {
         // Invoice() sets no recipient, so the recipient rows build one, role included, and leave
         // one thing wrong in it.
         d.Odbiorca().SetName(Text(513));
         d.Odbiorca().SetCountryCode("PL");
         d.Odbiorca().SetRola(rp3Odbiorca);
       },
       TooLong("Nazwa odbiorcy", 513, 512)},
      {"recipient address",
       [](TDokSprzedazy &d) {
         // A short name keeps the name limit out of the way, so that the refusal is about the
         // address.
         d.Odbiorca().SetName("Magazyn");
         d.Odbiorca().SetAddress(Text(513));
         d.Odbiorca().SetCountryCode("PL");
         d.Odbiorca().SetRola(rp3Odbiorca);
       },
       TooLong("Adres odbiorcy (linia 1)", 513, 512)},
      {"recipient address without a country",
       [](TDokSprzedazy &d) {
         d.Odbiorca().SetName("Magazyn");
         d.Odbiorca().SetAddress("ul. Składowa 1");
         // The address is well within its limit; what is refused is an address without a country
         // code.
         d.Odbiorca().SetCountryCode("");
         d.Odbiorca().SetRola(rp3Odbiorca);
       },
       "Nie podano kodu kraju odbiorcy. Wybierz kraj w danych tego podmiotu."},
      {"place of issue", [](TDokSprzedazy &d) { d.SetMiejsceWyst(Text(257)); },
       TooLong("Miejsce wystawienia", 257, 256)},
      {"number typed by hand",
       [](TDokSprzedazy &d) {
         // This marks the number as set by hand. The loop clears the proposed number before it
         // applies the change, so the 257 characters put in here are still there at issuing.
         d.SetManualNum(true);
         d.SetNumer(Text(257, u'7'));
       },
       TooLong("Numer dokumentu", 257, 256)},
      {"goods-issue number", [](TDokSprzedazy &d) { d.Towary()[0]->SetWZ(Text(257)); },
       TooLong("Numer WZ", 257, 256)},
      {"exemption basis",
       [zw](TDokSprzedazy &d) {
         // The basis belongs to an exempt sale, so the line gets the exempt rate and the document
         // a kind of basis before the over-long text is set.
         d.Towary()[0]->SetStawkaVat(zw);
         d.SetRodzajPodstZwoln(rpzKrajowe);
         d.SetPodstawaZwoln(Text(257));
       },
       TooLong("Podstawa zwolnienia", 257, 256)},
      {"VAT remarks", [](TDokSprzedazy &d) { d.SetVatInfo(Text(257)); },
       TooLong("Uwagi do podatku VAT", 257, 256)},
      {"seller remarks", [](TDokSprzedazy &d) { d.SetUwagiSp(Text(257)); },
       TooLong("Adnotacje do danych sprzedawcy", 257, 256)},
      {"standing remark", [](TDokSprzedazy &d) { d.SetStalaUwaga(Text(257)); },
       TooLong("Stała uwaga", 257, 256)},
      {"issued by", [](TDokSprzedazy &d) { d.SetWystawil(Text(257)); },
       TooLong("Wystawił", 257, 256)},
      {"received by", [](TDokSprzedazy &d) { d.SetOdebral(Text(257)); },
       TooLong("Odebrał", 257, 256)},
      {"order number", [](TDokSprzedazy &d) { d.SetNumerZamow(Text(257)); },
       TooLong("Numer zamówienia", 257, 256)},
      {"line symbol", [](TDokSprzedazy &d) { d.Towary()[0]->SetSymbol(Text(51)); },
       TooLong("Indeks (symbol) pozycji 1", 51, 50)},
      {"line PKWiU", [](TDokSprzedazy &d) { d.Towary()[0]->SetPKWIU(Text(51)); },
       TooLong("PKWiU pozycji 1", 51, 50)},
      {"line unit", [](TDokSprzedazy &d) { d.Towary()[0]->SetJM(1, Text(257)); },
       TooLong("Jednostka miary pozycji 1", 257, 256)},
      {"payment form", [](TDokSprzedazy &d) { d.SetFormaPl(1, Text(257)); },
       TooLong("Forma płatności", 257, 256)},
      {"short bank account", [](TDokSprzedazy &d) { d.SetKontoBankowe("123456789"); },
       "Numer rachunku bankowego 1 jest za krótki. Dopuszczalne od 10 do 34 znaków. Sprawdź "
       "ustawienia kont bankowych (Tabele -> Konta bankowe) i załaduj ponownie do dokumentu."},
      {"bank name",
       [](TDokSprzedazy &d) {
         // The account has 26 digits, inside the 10 to 34 allowed, so the check gets as far as the
         // bank's name.
         d.SetKontoBankowe("12105014451000002276470461");
         d.SetKontoNazwaBanku(Text(257));
       },
       TooLong("Nazwa banku rachunku 1", 257, 256)},
      {"bank account description",
       [](TDokSprzedazy &d) {
         // An acceptable account is needed here too, or its own refusal would come instead of the
         // one for the description.
         d.SetKontoBankowe("12105014451000002276470461");
         d.SetKontoOpis(Text(257));
       },
       TooLong("Opis rachunku 1", 257, 256)},
      {"rate without an FA(3) field",
       [](TDokSprzedazy &d) { d.Towary()[0]->SetStawkaVat(Currency()); },
       "Nie znaleziono pasujących pól na dopisanie kwoty zależnej od stawki VAT (0%). Wybierz "
       "w pozycjach stawkę VAT właściwą dla tego rodzaju faktury i nabywcy."},
      // The document's own rule for an export, also before the question.
      {"export to a buyer in the EU", [](TDokSprzedazy &d) { d.Nabywca().SetCountryCode("DE"); },
       "Nabywca \"Hurtownia Zielony Liść S.A.\" jest z kraju Unii Europejskiej (kod kraju DE). "
       "Faktura eksportowa (stawka 0% EX) dotyczy tylko nabywcy spoza Unii Europejskiej. "
       "Dostawę do innego kraju UE dokumentuje faktura WDT.",
       503},
      // What the exporter lets through, the schema refuses.
      {"buyer's country unknown to FA(3)",
       [](TDokSprzedazy &d) { d.Nabywca().SetCountryCode("XX"); },
       "Pole \"KodKraju\" faktury nie jest zgodne ze schematem FA(3) i KSeF jej nie przyjmie. "
       "Popraw dane dokumentu w tym polu."},
      // A date the schema's range lacks is named as the window names it.
      {"sale date past the schema's range",
       [](TDokSprzedazy &d) { d.SetDataSprz(QDate(2051, 1, 1)); },
       "Pole \"Data sprzedaży\" faktury nie jest zgodne ze schematem FA(3) i KSeF jej nie "
       "przyjmie. Popraw dane dokumentu w tym polu."},
  };
  for (const TRow &r : rows) {
    SCOPED_TRACE(r.Name);
    // "-0.3" is the code of the 0 % export rate, which the type 503 document needs in place of 23
    // %.
    TVrReportDokForm *f = Invoice(true, r.Typ, r.Typ == 503 ? "-0.3" : "0.23");
    ASSERT_NE(f, nullptr);
    // No number proposed yet (as in a window opened before its type had a
    // scheme): the FA(3) check stands in one of the scheme's form, and
    // refused or not issued, the window shows its own again.
    f->Sales()->SetNumer(QString());
    f->Sales()->SetNumerId(-1);
    // Applied after the number is cleared; the other way round the row with a number typed by hand
    // would lose it.
    r.Change(*f->Sales());
    Refresh(*f);
    // Taken after the change and the refresh, so that a difference later can come from the issuing
    // alone.
    const QString before = Stored();
    const QString numer = f->Dok()->Numer();
    Boxes.Shown.clear();
    // Declines the question in the rows that reach it, so that these issue nothing either.
    Boxes.Push(mrNo);
    f->actMakeOut->trigger();
    EXPECT_EQ(f->Dok()->Numer(), numer);
    // One box, not two: a refusal has to replace the question, not precede it.
    ASSERT_EQ(Boxes.Shown.size(), 1u) << Boxes.Shown.back().Msg.toStdString();
    const TMessageDlgRequest &b = Boxes.Shown[0];
    if (r.Expected.isEmpty()) {
      EXPECT_EQ(b.Msg, KAsk);
    } else {
      EXPECT_EQ(b.Msg, r.Typ == 501 ? r.Expected + KEnd : r.Expected);
      EXPECT_EQ(b.DlgType, TMsgDlgType::mtWarning);
      // The name of the exporter's class must not get into what the user reads.
      EXPECT_FALSE(b.Msg.contains("KsefExporter")) << b.Msg.toStdString();
    }
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(f->Dok()->Wystawiony());
    // The modified mark is cleared before the window closes, and the next row starts without this
    // one's window.
    f->Dok()->SetModified(false);
    W->MdiArea()->closeAllSubWindows();
  }
}

// The refusal of the remarks from the issue, as the user sees it over the
// window.
TEST_F(IssueLimitsTest, TheRefusalOfLongRemarksOverTheWindow)
{
  TVrReportDokForm *f = Invoice();
  ASSERT_NE(f, nullptr);
  f->Sales()->SetUwagi(Text(3740, u'u'));
  Refresh(*f);
  // The real presenter stands in for the recording one, to have a true QMessageBox on the screen.
  // It lives on this stack, so Boxes has to be put back before the test ends.
  TMessageBoxPresenter real(W.get());
  MessageDlgs().SetPresenter(&real);
  QString shown;
  // Queued before the trigger, because the modal box keeps trigger() from returning until
  // something closes it. Without a box, shown stays empty and the comparison below fails.
  ModalSteps.Queue([&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
      return;
    shown = box->text();
    kwtest::SaveScreenshot(box, "issue-refused-long-remarks");
    WindowShot("issue-refused-long-remarks-window");
    // The box has to be closed one way or the other, or the test would hang in it.
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
      ok->click();
    else
      box->reject();
  });
  const QString before = Stored();
  f->actMakeOut->trigger();
  MessageDlgs().SetPresenter(&Boxes);
  EXPECT_TRUE(shown.startsWith("Pole \"Uwagi końcowe\" jest zbyt długie: ma 3740 znaków"))
      << shown.toStdString();
  EXPECT_EQ(Stored(), before);
  EXPECT_FALSE(f->Dok()->Wystawiony());
}

// After "Nie" to the question the window has the keyboard again: Ctrl+Enter
// asks again without a click first.
TEST_F(IssueLimitsTest, AfterNoCtrlEnterWorksWithoutAClick)
{
  // Undoes what SetUp() set, as this test is about the keyboard and not about KSeF.
  Db().SetBoolean("KsefEnable", false);
  TVrReportDokForm *f = Invoice(false);
  ASSERT_NE(f, nullptr);
  Refresh(*f);
  W->activateWindow();
  // Activation and focus come through the event loop, so they are waited for. While no window of
  // the program is active, focusWidget() would give null.
  ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == W.get(); }));
  f->vrPreview1->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([f] { return QApplication::focusWidget() == f->vrPreview1; }));
  // The question takes the keyboard as a box over the window does.
  Boxes.WhileShown = [this](const TMessageDlgRequest &r) {
    // The box is destroyed as the callback returns, and from then on the document window has to
    // get its keyboard back by itself.
    QMessageBox box(W.get());
    box.setText(r.Msg);
    box.show();
    box.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&box] { return QApplication::activeWindow() == &box; }));
  };
  Boxes.Shown.clear();
  Boxes.Push(mrNo);
  QTest::keyClick(f->vrPreview1, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, KAsk);
  Boxes.WhileShown = nullptr;
  // Lets the pending activation and focus events through before the state is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), W.get());
  EXPECT_EQ(W->MdiArea()->activeSubWindow(), f->parentWidget());
  QWidget *keys = QApplication::focusWidget();
  ASSERT_EQ(keys, f->vrPreview1) << (keys ? keys->metaObject()->className() : "no focus");

  Boxes.Push(mrYes);
  // Set before the key is sent: the answer "yes" brings up a modal TfrmMakeOut, and the key click
  // returns once that is closed.
  OnModal([](QWidget *m) {
    if (auto *dlg = qobject_cast<TfrmMakeOut *>(m))
      dlg->btnClose->click();
  });
  // The key goes to the widget found to have the focus, which is what a user pressing it without a
  // click would reach.
  QTest::keyClick(keys, Qt::Key_Return, Qt::ControlModifier);
  // Shown was not cleared in between, so this is the first question plus the second.
  EXPECT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_TRUE(f->Dok()->Wystawiony());
}

// A number typed by hand that is empty or blank is refused before the
// question, in and outside KSeF. A document without a scheme's counter (as
// one opened from an older file) has its number asked for as plain text,
// and OK takes what is there.
TEST_F(IssueLimitsTest, AnEmptyHandSetNumberIsRefusedBeforeTheQuestion)
{
  struct TRow
  {
    const char *Name;
    bool Ksef;
    QString Text;
  } rows[] = {{"empty, outside KSeF", false, ""}, {"blank, bound for KSeF", true, "   "}};
  for (const TRow &r : rows) {
    SCOPED_TRACE(r.Name);
    Db().SetBoolean("KsefEnable", r.Ksef);
    TVrReportDokForm *f = Invoice(r.Ksef);
    ASSERT_NE(f, nullptr);
    f->actOgolne->trigger();
    TfrmDokSet *d = DokSetDialog();
    ASSERT_NE(d, nullptr);
    // Zero in both fields makes the document one without a scheme's counter, which brings the
    // plain text prompt.
    f->Sales()->SetNum_num(0);
    f->Sales()->SetNum_size(0);
    ModalSeen = false;
    OnModal([&r](QWidget *m) {
      auto *in = qobject_cast<QInputDialog *>(m);
      // An unexpected dialog fails the test and is still rejected, so that the run does not stop
      // in it.
      if (!in) {
        ADD_FAILURE() << m->metaObject()->className();
        if (auto *other = qobject_cast<QDialog *>(m))
          other->reject();
        return;
      }
      in->setTextValue(r.Text);
      in->accept();
    });
    d->actPoprawNumer->trigger();
    EXPECT_TRUE(ModalSeen) << "the number prompt";
    d->close();
    EXPECT_TRUE(f->Sales()->ManualNum());
    // The prompt accepts the text as it is: the three blanks are kept untrimmed, and the refusal
    // comes at issuing.
    EXPECT_EQ(f->Sales()->Numer(), r.Text);
    Refresh(*f);
    const QString before = Stored();
    Boxes.Shown.clear();
    Boxes.Push(mrNo);
    f->actMakeOut->trigger();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Msg,
              "Nie podano poprawnego numeru. Dokument nie może być wystawiony.");
    EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtWarning);
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(f->Dok()->Wystawiony());
    f->Dok()->SetModified(false);
    W->MdiArea()->closeAllSubWindows();
  }
}

} // namespace
