/*
 * Drives a document window as a user would: it is made from a type number, a file, a stream or
 * another document, then edited, refreshed, printed, closed and searched for a buyer. The fixture
 * opens the application's database and points the window class's static settings and action hooks
 * at itself, so a window reads the settings a test writes and reports the actions it runs. Edits
 * go to the document the window holds, and the tests mostly call the timer handlers directly
 * instead of waiting for a tick. An answer to a message box must be queued before the call that
 * shows it.
 */
#include "core/anydacmodule.h"
#include "core/formatsettings.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"
#include "docwindows/dokprintsources.h"
#include "docwindows/ui/vrreportdokform.h"
#include "kwotix3/printing/reportfixture.h"
#include "printing/documentprintlayout.h"
#include "platform/dbquery.h"
#include "printing/ui/vrpreview.h"
#include "printing/ui/vrqprinter.h"
#include "printing/vrreport.h"
#include "shell/appstartup.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The two hooks are static members of the window class and outlast one test, while their lambdas
// capture this fixture. The constructor fills them and the destructor has to replace them, or the
// next window would call into a destroyed object.
class DokFormTest : public kwtest::HomeTest
{
protected:
  // The seller's data is written here, before a window exists, because a new document takes its
  // seller from these settings.
  DokFormTest()
  {
    S = std::make_unique<TAppStartup>();
    EXPECT_TRUE(S->OpenDatabase());
    SetLangTexts(0);
    // The list is looked up through Db() on each call, so the hook needs S alive but holds no
    // pointer of its own to the settings.
    TVrReportDokForm::DbSettings() = [this]() -> TVariableList * { return &Db(); };
    Db().SetString("SprzedNazwa", "Sprzedawca Testowy");
    Db().SetString("SprzedAdres", "ul. Długa 1, Kraków");
    Db().SetString("SprzedKodKraju", "PL");
    TVrReportDokForm::ActionHandler() = [this](TVrReportDokForm &, const QString &n) { Ran << n; };
  }
  ~DokFormTest() override
  {
    // The destructor body runs before the members are destroyed, so the hooks are gone before S
    // is. DbSettings gets a function that returns null, not an empty one, so that it can still be
    // called.
    TVrReportDokForm::ActionHandler() = {};
    TVrReportDokForm::DbSettings() = [] { return nullptr; };
  }
  TVariableList &Db() { return *S->Settings().DbMain(); }
  // The caller owns the window. A grup of -1 means no contractor group; any window made with one
  // carries the group number in its caption. The window is shown because showing it applies the
  // stored scale and leaves a prepared printout behind.
  std::unique_ptr<TVrReportDokForm> Shown(int typ, int grup = -1)
  {
    std::unique_ptr<TVrReportDokForm> w(TVrReportDokForm::CreateNew(typ, grup));
    w->show();
    return w;
  }
  std::unique_ptr<TAppStartup> S;
  kwtest::ScriptedMessages Boxes;
  // The names of the actions the window asked for, in order; the handler only records them.
  QStringList Ran;
};

TEST_F(DokFormTest, MadeFromEachSourceWithItsCaption)
{
  auto w = Shown(501);
  ASSERT_NE(w->Dok(), nullptr);
  EXPECT_EQ(w->Dok()->DokTyp(), 501);
  EXPECT_EQ(w->windowTitle(), w->Dok()->DokCaption());
  EXPECT_EQ(w->vrReport1->Title, w->Dok()->DokCaptionNumberFirst());
  EXPECT_EQ(w->Sales()->Sprzedawca().Name(), "Sprzedawca Testowy");
  EXPECT_GE(w->PagesCount(), 1);
  w->resize(700, 900);
  const QImage shot = kwtest::SaveScreenshot(w.get(), "dokform-501");
  EXPECT_FALSE(shot.isNull());

  // Made for group 7, the same kind of document says in its caption that it is a pattern for that
  // group.
  auto g = Shown(501, 7);
  EXPECT_TRUE(g->windowTitle().endsWith(" - wzorzec dla grupy kontrahentów 7"))
      << g->windowTitle().toStdString();

  // The kind asked for wins over the kind of the source: a 501 document gives a 503 one.
  std::unique_ptr<TVrReportDokForm> sim(TVrReportDokForm::CreateSimilar(*w->Dok(), 503));
  EXPECT_EQ(sim->Dok()->DokTyp(), 503);

  kwtest::TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "d.kw3").string());
  // The number is set before saving, so finding it after the reload shows that the content travels
  // through the file and not just the kind.
  w->Sales()->SetNumer("FV 1/2026");
  w->SaveToFile(file);
  std::unique_ptr<TVrReportDokForm> f(TVrReportDokForm::CreateFromFile(file));
  EXPECT_EQ(f->Sales()->Numer(), "FV 1/2026");
  // QBuffer reads from the array it is pointed at, so blob must outlive buf.
  QByteArray blob = w->DokLoader().SaveToBlob();
  QBuffer buf(&blob);
  buf.open(QIODevice::ReadOnly);
  std::unique_ptr<TVrReportDokForm> b(TVrReportDokForm::CreateFromStream(buf));
  EXPECT_EQ(b->Dok()->DokTyp(), 501);
  EXPECT_THROW(TVrReportDokForm::CreateNew(22, -1), std::exception) << "an older kind";
}

TEST_F(DokFormTest, AnEditIsPreparedOnceOnTheNextTickWithoutANewLayout)
{
  auto w = Shown(501);
  int prepares = 0;
  // The report calls OnBeginDoc each time it is prepared, which makes it a counter of
  // preparations.
  w->vrReport1->OnBeginDoc = [&] { ++prepares; };
  // The band count and the address of the first band are kept to show later that the same layout
  // was prepared again, not built anew.
  const int bands = w->vrReport1->Bands().Count();
  const TvrBand *first = w->vrReport1->Bands().Items(0);
  w->tmrDokTimer();
  EXPECT_EQ(prepares, 0) << "nothing changed since it was shown";
  w->Sales()->Nabywca().SetName("Nabywca Nowy");
  w->Sales()->SetNumer("FV 2/2026");
  // Two edits were made before this tick, and it prepares the report once for both. The second
  // tick finds nothing changed, so the count stays at 1.
  w->tmrDokTimer();
  w->tmrDokTimer();
  EXPECT_EQ(prepares, 1);
  EXPECT_EQ(w->vrReport1->Bands().Count(), bands);
  EXPECT_EQ(w->vrReport1->Bands().Items(0), first);
  EXPECT_EQ(w->tmrDok->interval(), 500);
  EXPECT_TRUE(w->tmrDok->isActive());
}

// The window prepares its printout again after each edit, placing the lines
// that did not change as they were: the pages must be a fresh printout's.
TEST_F(DokFormTest, AnEditedLineShowsAsInAFreshPrintout)
{
  auto w = Shown(501);
  TDokSprzedazy &d = *w->Sales();
  // Forty lines are enough to spill onto a second page, which the check below relies on. The
  // values vary from line to line: i % 3 + 1 gives 2, 3, 1 and so on, and the rates alternate
  // between 0.23 and 0.08.
  for (int i = 1; i <= 40; ++i)
    d.Towary().NewTowar("S", QStringLiteral("Towar nr %1").arg(i), "", "", "szt.", "", "", -1,
                        i % 3 + 1, Currency::Parse(QStringLiteral("12.5")), false, false, 0,
                        Currency::Parse(QString::fromLatin1(i % 2 ? "0.23" : "0.08")), Currency(), 0, Currency(), "",
                        "", QDate(), Currency(), false);
  w->tmrDokTimer();
  ASSERT_GE(w->PagesCount(), 2);
  auto copyOf = [&](const QString &text) { return CopyWithText(*w->vrReport1, text); };
  // The address of the placed copy is remembered and later only compared. Equal addresses mean the
  // copy was reused, not made again with the same text.
  const TvrView *line9 = copyOf("Towar nr 9");
  ASSERT_TRUE(line9);

  d.Towary().Items(4)->SetIlosc(17);
  d.Towary().Items(30)->SetNazwa(1, "Towar przemianowany");
  w->tmrDokTimer();
  EXPECT_EQ(copyOf("Towar nr 9"), line9) << "an unchanged line is placed again as it was";
  EXPECT_TRUE(copyOf("Towar przemianowany"));
  EXPECT_TRUE(copyOf("17"));

  // The owner deletes the fresh report as its child, and it is declared before the sources, so it
  // is still there when they are destroyed.
  QObject owner;
  auto *fresh = new TvrReport(&owner);
  // Both reports need the same size, or the pages could break in different places and the
  // comparison would mean nothing.
  fresh->Width = w->vrReport1->Width;
  fresh->Height = w->vrReport1->Height;
  TDokPrintSources sources(owner, [&] { return w->Dok(); });
  sources.Bind(*fresh);
  BuildDocumentPrintLayout(fresh, &d, d.OdCenBrutto());
  // The currency format is global state, so it must be set to the document's currency before the
  // report is prepared and its amounts are turned into text.
  ChangeLocales(d.Waluta());
  fresh->PrepareReport();
  EXPECT_TRUE(SamePages(PagesDump(*w->vrReport1), PagesDump(*fresh)));
  w->resize(700, 900);
  EXPECT_FALSE(kwtest::SaveScreenshot(w.get(), "dokform-501-edited").isNull());
}

// A failing preparation leaves the złoty's format in force and tells the
// user once, however many ticks follow, until a change brings it back.
TEST_F(DokFormTest, FailingRefreshRestoresTheCurrencyAndShowsOnce)
{
  auto w = Shown(501);
  ChangeLocales("PLN");
  // Taken right after the switch to PLN, as the value that each failed preparation must leave
  // behind.
  const QString pln = FormatSettings().CurrencyString;
  // With a document in EUR the preparation has another format to put in force, so there is
  // something to restore when it fails.
  w->Sales()->SetWaluta("EUR");
  w->vrReport1->OnBeginDoc = [] { throw Exception("Zepsuty układ"); };
  // Each round changes the number, because a tick without an edit prepares nothing. All four ticks
  // therefore fail, yet only one box may appear.
  for (int i = 0; i < 4; ++i) {
    w->Sales()->SetNumer(QString("FV %1").arg(i));
    w->tmrDokTimer();
  }
  EXPECT_EQ(FormatSettings().CurrencyString, pln);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.contains("Zepsuty układ"));
  // Called directly, RefreshReport lets the exception through to its caller after restoring the
  // format; turning it into a message box is the timer handler's part.
  EXPECT_THROW(w->RefreshReport(), Exception);
  EXPECT_EQ(FormatSettings().CurrencyString, pln);
  // Working again, a later failure is told again.
  w->vrReport1->OnBeginDoc = {};
  // The edit makes the next tick prepare the report, and its success is what allows a later
  // failure to be shown again.
  w->Sales()->SetNumer("FV 9");
  w->tmrDokTimer();
  w->vrReport1->OnBeginDoc = [] { throw Exception("Zepsuty układ"); };
  w->Sales()->SetNumer("FV 10");
  w->tmrDokTimer();
  EXPECT_EQ(Boxes.Shown.size(), 2u);
}

TEST_F(DokFormTest, CloseAsksForAModifiedDocument)
{
  auto w = Shown(501);
  EXPECT_TRUE(w->CloseQuery()) << "not modified";
  w->Sales()->SetNumer("FV 3/2026");
  ASSERT_TRUE(w->Dok()->Modified());
  // The queued answer is used up by the next box, so each CloseQuery that asks needs its own Push.
  Boxes.Push(mrNo);
  EXPECT_FALSE(w->CloseQuery());
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "W dokumencie " + w->windowTitle() +
                                    " zostały wykonane zmiany.\r\nCzy na pewno chcesz zamknąć "
                                    "dokument?");
  Boxes.Push(mrYes);
  EXPECT_TRUE(w->CloseQuery());
  // Issued: whether to store the change; "Anuluj" stays, "Nie" closes
  // without it ("Tak" runs through the wired window's tests).
  w->Dok()->SetIDHard(12);
  Boxes.Push(mrCancel);
  EXPECT_FALSE(w->CloseQuery());
  Boxes.Push(mrNo);
  EXPECT_TRUE(w->CloseQuery());
  // Two boxes came from the first question and two from the one for an issued document, so index 2
  // is the first box shown after the document got its IDHard.
  ASSERT_EQ(Boxes.Shown.size(), 4u);
  EXPECT_EQ(Boxes.Shown[2].Msg, "W wystawionym dokumencie " + w->windowTitle() +
                                    " zostały wykonane zmiany.\r\nCzy zapisać zmiany w "
                                    "dokumencie?");
  EXPECT_EQ(Boxes.Shown[2].Buttons,
            (TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}));
  // Clearing the modified flag is enough to close without a question, even for an issued document.
  w->Dok()->SetModified(false);
  EXPECT_TRUE(w->CloseQuery());
  EXPECT_EQ(Boxes.Shown.size(), 4u) << "not modified";
}

TEST_F(DokFormTest, ActionsEnabledByKind)
{
  // Ksef is the expected state of both actSimilar and actKsefShowXml; the other three actions are
  // expected to be enabled for each kind in the table.
  struct Case
  {
    int Typ;
    bool Ksef;
  } cases[] = {{501, true}, {651, true}, {550, true}, {10, false}, {50, false}, {1, false}};
  for (const Case &c : cases) {
    auto w = Shown(c.Typ);
    w->UpdateActions();
    EXPECT_TRUE(w->actOgolne->isEnabled()) << c.Typ;
    EXPECT_TRUE(w->actDokSettings->isEnabled()) << c.Typ;
    EXPECT_TRUE(w->actMakeOut->isEnabled()) << c.Typ;
    EXPECT_EQ(w->actSimilar->isEnabled(), c.Ksef) << c.Typ;
    EXPECT_EQ(w->actKsefShowXml->isEnabled(), c.Ksef) << c.Typ;
  }
  // The window is a temporary that lives to the end of the full expression, long enough for its
  // shortcut to be read.
  EXPECT_EQ(Shown(501)->actMakeOut->shortcut(), QKeySequence("Ctrl+Return"));
}

// A right click on the preview pops up the document's menu.
TEST_F(DokFormTest, PreviewMenuOnRightClick)
{
  auto w = Shown(501);
  w->resize(700, 900);
  // The event carries the same point twice, in the preview's own coordinates and in screen
  // coordinates. sendEvent handles it before returning, so the menu is already open on the next
  // line.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(100, 100),
                          w->vrPreview1->mapToGlobal(QPoint(100, 100)));
  QCoreApplication::sendEvent(w->vrPreview1, &click);
  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu, w->bsSkinPopupMenu1);
  // Separators have no text of their own to compare, so they are written as "-" and the groups are
  // checked along with the order.
  QStringList items;
  for (QAction *a : menu->actions())
    items << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(items, (QStringList{"&Dane dokumentu", "D&odaj towar", "&Towary", "&Gotowe", "-",
                                "Utwórz podobny", "&Blankiet wpłaty", "&Wyślij pocztą e-mail", "-",
                                "&Korekta", "-", "&Ustawienia dokumentu", "KSeF: Pokaż XML",
                                "KSeF: Testuj XML"}));
  // value(0) gives null for an empty menu, so a missing entry fails the check instead of reading
  // out of range.
  EXPECT_EQ(w->mnuSimilar->actions().value(0), w->actSimilar);
  kwtest::SaveScreenshot(menu, "dokform-menu");
  // An open popup would remain the application's active popup, so it is closed before the test
  // ends.
  menu->close();
}

// The stored mode (and, with no mode, the stored zoom) is put on the preview
// when the window is shown; every change made in the preview is stored back.
TEST_F(DokFormTest, PreviewTakesAndKeepsTheStoredScale)
{
  const struct
  {
    int stored;
    TvrScaleMode mode;
  } cases[] = {// an unknown mode leaves the page width the window is made with
               {1, mdPageWidth},
               {2, mdOnePage},
               {3, mdTwoPages},
               {7, mdPageWidth}};
  for (const auto &c : cases) {
    // The setting has to be stored before the window is made, because it is applied when the
    // window is shown.
    Db().SetInteger("DefDokScaleMode", c.stored);
    auto w = Shown(501);
    EXPECT_EQ(w->vrPreview1->Mode(), c.mode) << c.stored;
  }

  // Mode 0 stands for no mode, the one case in which the stored zoom counts.
  Db().SetInteger("DefDokScaleMode", 0);
  Db().SetDouble("DefDokScale", 1.5);
  auto w = Shown(501);
  TvrPreview *pv = w->vrPreview1;
  // The report holds its preview as a TvrPreviewLink, so the pointer is converted to that base
  // before the two are compared.
  EXPECT_EQ(w->vrReport1->Preview(), static_cast<TvrPreviewLink *>(pv));
  EXPECT_EQ(pv->Mode(), mdNone);
  EXPECT_DOUBLE_EQ(pv->Scale(), 1.5);
  EXPECT_EQ(pv->Page(), 1);
  EXPECT_GE(pv->AllPages(), 1);

  pv->TwoPagesMode();
  EXPECT_EQ(Db().GetInteger("DefDokScaleMode"), 3);
  // Setting a zoom by hand leaves the two-page mode, so two settings change: the stored mode goes
  // from 3 to 0 and the zoom becomes 0.75.
  pv->SetScale(0.75);
  EXPECT_EQ(Db().GetInteger("DefDokScaleMode"), 0);
  EXPECT_DOUBLE_EQ(Db().GetDouble("DefDokScale"), 0.75);
  pv->PageWidthMode();
  EXPECT_EQ(Db().GetInteger("DefDokScaleMode"), 1);
}

TEST_F(DokFormTest, DoubleClickChoosesBySetting)
{
  auto w = Shown(501);
  const char *expected[] = {"actDodajTowar", "actTowary", "actOgolne"};
  // The value 3 has no action assigned and must run nothing. The check on v below also keeps
  // expected[3] from being read past the end of the array.
  for (int v = 0; v <= 3; ++v) {
    Ran.clear();
    Db().SetInteger("ItfDocDblClick", v);
    w->PreviewDblClick();
    EXPECT_EQ(Ran, v < 3 ? QStringList{expected[v]} : QStringList{}) << v;
  }
}

// The title is read back from the finished PDF with pdfinfo, once for print mode 0 and once for
// mode 2, so the pdfinfo program must be installed.
TEST_F(DokFormTest, PrintedInModeZeroIsTitledOriginal)
{
  kwtest::TempDir dir;
  auto w = Shown(501);
  w->Sales()->SetNumer("FV 5/2026");
  for (int mode : {0, 2}) {
    const std::string pdf = (dir.path() / ("m" + std::to_string(mode) + ".pdf")).string();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    // The printer is registered globally but lives only for this round of the loop, so it has to
    // be taken out again before it goes out of scope.
    vrUseQPrinter(&printer);
    w->Dok()->SetPrintMode(mode);
    EXPECT_TRUE(w->PrintReport({}, 1));
    vrUseQPrinter(nullptr);
    const auto r = kwtest::RunProcess({"pdfinfo", pdf});
    const std::string title = w->Dok()->DokCaptionNumberFirst().toStdString();
    const auto at = r.Output.find("Title:");
    ASSERT_NE(at, std::string::npos) << r.Output;
    // "Title:" is 6 characters long. With the label at 0 and the line break at 20, this takes the
    // 14 characters from position 6. If there were no line break, substr would stop at the end of
    // the output.
    const std::string line = r.Output.substr(at + 6, r.Output.find('\n', at) - at - 6);
    EXPECT_EQ(QString::fromStdString(line).trimmed().toStdString(),
              title + (mode == 0 ? " oryginał" : ""));
  }
  EXPECT_TRUE(w->Dok()->Printed());
}

TEST_F(DokFormTest, BuyerSearch)
{
  TDbConnection &c = AnyDacModule()->MainADConnection;
  // The values are bound as parameters, so the apostrophe in a name needs no escaping. The three
  // terms, 14, 0 and -3, stand for the three ways a buyer's term acts on the due date.
  auto add = [&](const QString &sym, const QString &nazwa, const QVariant &termin) {
    TDbQuery q(&c);
    q.SetSQL("INSERT INTO kontrahent (symbol, nazwa, adres, nip, rabat, termin) "
             "VALUES (:s, :n, 'Adres', '123', 5, :t)");
    q.Bind("s", sym).Bind("n", nazwa).Bind("t", termin);
    q.Execute();
  };
  add("ALFA", "Alfa 100% Sp. z o.o.", 14);
  add("BETA", "Beta_x Łódź", 0);
  add("GAMMA", "Gamma O'Brien", -3);
  auto w = Shown(501);
  // With this issue date, a term of 14 days gives 15 March as the due date and replaces the 5
  // March set below.
  w->Sales()->SetDataWyst(QDate(2026, 3, 1));
  w->Sales()->SetTerminPlatnosci(QDate(2026, 3, 5));
  w->actNabywca->trigger();
  w->edtNabywca->setText("al");
  // The search timer starts only from the third character on.
  EXPECT_FALSE(w->tmrAutoSearch->isActive()) << "two characters";
  w->edtNabywca->setText("alf");
  EXPECT_TRUE(w->tmrAutoSearch->isActive());
  EXPECT_EQ(w->tmrAutoSearch->interval(), 200);
  // The tick is called directly, so the test does not wait the 200 ms.
  w->SearchTick();
  EXPECT_EQ(w->Sales()->Nabywca().Name(), "Alfa 100% Sp. z o.o.");
  EXPECT_EQ(w->Sales()->TerminPlatnosci(), QDate(2026, 3, 15));
  EXPECT_TRUE(w->actNext->isEnabled());

  // Literal: % and _ and a quote match only themselves.
  const auto names = [](const QList<QVariantMap> &l) {
    QStringList n;
    for (const auto &r : l)
      n << r.value("nazwa").toString();
    return n;
  };
  // As a LIKE pattern "0%" would match a 0 with anything after it; here the percent sign itself
  // has to be in the name.
  EXPECT_EQ(names(TVrReportDokForm::FindContractors("0%")), QStringList{"Alfa 100% Sp. z o.o."});
  EXPECT_EQ(names(TVrReportDokForm::FindContractors("a_x")), QStringList{"Beta_x Łódź"});
  // Case is ignored for Polish letters too, not just for ASCII.
  EXPECT_EQ(names(TVrReportDokForm::FindContractors("ŁÓDŹ")), QStringList{"Beta_x Łódź"});
  EXPECT_EQ(names(TVrReportDokForm::FindContractors("o'b")), QStringList{"Gamma O'Brien"});
  EXPECT_TRUE(TVrReportDokForm::FindContractors("%%%").isEmpty());
  // A number also finds that id; "1" is in no text here.
  const auto one = TVrReportDokForm::FindContractors("1");
  EXPECT_TRUE(names(one).contains("Alfa 100% Sp. z o.o."));

  // "a" is in every name: Next walks them and wraps.
  const auto all = TVrReportDokForm::FindContractors("a");
  ASSERT_EQ(all.size(), 3);
  // The word occurs in no name, but it is the address of all three contractors, so the address is
  // searched as well.
  w->edtNabywca->setText("adres");
  w->SearchTick();
  QStringList walked{w->Sales()->Nabywca().Name()};
  for (int i = 0; i < 4; ++i) {
    w->actNext->trigger();
    walked << w->Sales()->Nabywca().Name();
  }
  EXPECT_EQ(walked, (QStringList{"Alfa 100% Sp. z o.o.", "Beta_x Łódź", "Gamma O'Brien",
                                 "Alfa 100% Sp. z o.o.", "Beta_x Łódź"}));
  EXPECT_TRUE(w->actNext->isEnabled());
  w->actNext->trigger(); // back on Gamma, then a fresh search starts from the first again
  // QLineEdit signals no change when it is given the text it already has, so the text passes
  // through another value to start a new search.
  w->edtNabywca->setText("adresx");
  w->edtNabywca->setText("adres");
  w->SearchTick();
  EXPECT_EQ(w->Sales()->Nabywca().Name(), "Alfa 100% Sp. z o.o.");
  w->edtNabywca->setText("aaa");
  w->edtNabywca->setText("  a");
  w->SearchTick();
  EXPECT_EQ(w->Sales()->Nabywca().Name(), "Alfa 100% Sp. z o.o.") << "no hit leaves the buyer";

  // A term of 0 clears the due date; a negative one keeps it with a term of 0.
  w->edtNabywca->setText("beta");
  w->SearchTick();
  EXPECT_EQ(w->Sales()->Nabywca().Name(), "Beta_x Łódź");
  EXPECT_FALSE(w->Sales()->TerminPlatnosci().isValid());
  w->NextBuyer();
  EXPECT_EQ(w->Sales()->Nabywca().Name(), "Beta_x Łódź") << "one hit: Next stays on it";
  // The search for "beta" cleared the due date, so it is set again; otherwise nothing would show
  // that a negative term keeps it.
  w->Sales()->SetTerminPlatnosci(QDate(2026, 3, 5));
  w->edtNabywca->setText("gamma");
  w->SearchTick();
  EXPECT_EQ(w->Sales()->TerminPlatnosci(), QDate(2026, 3, 5));
  // The stored -3 reaches the document as 0.
  EXPECT_EQ(w->Sales()->Nabywca().Termin(), 0);
  EXPECT_EQ(w->Sales()->Nabywca().Rabat(), Currency::FromInt(5));
}

// Two windows are opened under the old seller name and only v counts as issued, through its
// IDHard. After the setting changes, both are told to update, but only w may take the new name.
TEST_F(DokFormTest, IssuedDocumentKeepsItsSeller)
{
  auto w = Shown(501);
  auto v = Shown(501);
  v->Dok()->SetIDHard(3);
  Db().SetString("SprzedNazwa", "Nowa Nazwa");
  w->UpdateSettings();
  v->UpdateSettings();
  EXPECT_EQ(w->Sales()->Sprzedawca().Name(), "Nowa Nazwa");
  EXPECT_EQ(v->Sales()->Sprzedawca().Name(), "Sprzedawca Testowy");
}

} // namespace
