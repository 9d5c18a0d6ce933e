// The exchange-rate dialog, offscreen, against the national bank's stand-in.
#include "core/datetimeconv.h"
#include "core/formatsettings.h"
#include "core/pathtool.h"
#include "documents/doksprzedazy.h"
#include "masterdata/ui/frmkurs.h"
#include "support/datefield.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/silentserver.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Drives the exchange-rate dialog against a local TLS server standing in for the bank. The fixture
// points the shared bank settings at that server before each test and puts them back afterwards,
// and gives every test the same dialog and a euro document. Tests load the document, then let the
// dialog run modally while a queued callback types and presses a button, and compare what was
// stored. Others press the download button or fetch a rate without showing the dialog. Message
// boxes are collected, so a refusal can be read and an unexpected box noticed.
class RateDialog : public kwtest::HomeTest
{
protected:
  kwtest::StandIn Nbp{"nbp.py", {.Tls = true}};
  kwtest::ScriptedMessages Boxes;
  // Copied while the fixture is constructed, so before SetUp changes the shared settings; taken
  // any later it would keep the test server's address.
  TNbpSettings Saved = NbpSettings();
  TfrmKurs Dlg;
  // The second argument of FromParts counts ten-thousandths, so this is 4.1000. Rate and table
  // differ from what the server returns for the dates used below, so a download that changed
  // nothing would show.
  TDokKurs Dok{.Waluta = "EUR",
               .DataWyst = kwdt::FromQDate(QDate(2025, 12, 19)),
               .Kurs = Currency::FromParts(4, 1000),
               .TabelaWalut = "240/A/NBP/2025",
               .DataWaluty = kwdt::FromQDate(QDate(2025, 12, 11))};

  void SetUp() override
  {
    PathTool().RefreshPaths();
    NbpSettings().BaseUrl = QString::fromStdString(Nbp.BaseUrl());
    NbpSettings().CaFile = QString::fromStdString(Nbp.CaFile());
    Dlg.Client.OnLog = [](const QString &, const QString &) {};
  }
  // Also undoes what a single test sets on top, such as the other server and the short timeout of
  // the hanging-server test.
  void TearDown() override { NbpSettings() = Saved; }
};

TEST_F(RateDialog, ShowsAndStoresTheDocumentsRate)
{
  Dlg.LoadFromDocument(Dok);
  EXPECT_EQ(Dlg.lblWaluta->text(), "EUR");
  EXPECT_EQ(Dlg.edtKurs->text(), "4.1000");
  // The upper date comes from the document's issue date, the lower one from the date of its rate
  // table; the two differ here so that a swap would be caught.
  EXPECT_EQ(Dlg.dtpDataObowiazywania->date(), QDate(2025, 12, 19));
  EXPECT_EQ(Dlg.edtNumerTabeli->text(), "240/A/NBP/2025");
  EXPECT_EQ(Dlg.dtpDataPublikacji->date(), QDate(2025, 12, 11));
  Dlg.show();
  EXPECT_FALSE(kwtest::SaveScreenshot(&Dlg, "rate-dialog").isNull());
  Dlg.hide();

  // OK in the shown dialog stores the edited rate (either decimal separator).
  QTimer::singleShot(0, &Dlg, [this] {
    // Queued beforehand because the call below returns only after the dialog closes; the callback
    // runs inside the dialog's own event loop.
    Dlg.edtKurs->setText("4,2655");
    Dlg.btnOk->click();
  });
  ASSERT_TRUE(Dlg.UstawKursDokumentu(Dok));
  EXPECT_EQ(Dok.Kurs, Currency::FromParts(4, 2655));
  EXPECT_EQ(Dok.TabelaWalut, "240/A/NBP/2025");

  // A rate that is no number keeps the dialog open; cancel changes nothing.
  QTimer::singleShot(0, &Dlg, [this] {
    Dlg.edtKurs->setText("4.2x");
    Dlg.btnOk->click();
    EXPECT_TRUE(Dlg.isVisible());
    // The refused OK leaves the dialog running, so without this press the call below would never
    // return.
    Dlg.btnCancel->click();
  });
  EXPECT_FALSE(Dlg.UstawKursDokumentu(Dok));
  EXPECT_EQ(Dok.Kurs, Currency::FromParts(4, 2655));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtError);

  // With an empty table number the publication date passed in, 2020-01-01, is not shown either.
  Dlg.UstawKontrolki("USD", Currency::FromInt(4), QDate(2026, 1, 2), QDate(2020, 1, 1), "");
  EXPECT_EQ(Dlg.dtpDataPublikacji->date(), QDate::currentDate()) << "no table: today";
}

// The rate is shown as the program shows numbers, with the separator in
// force and all four decimals, and an OK without an edit keeps it.
TEST_F(RateDialog, TheRateIsShownWithTheProgramsSeparator)
{
  const QChar saved = FormatSettings().DecimalSeparator;
  // The separator is shared by the whole program, hence the copy above and the restore after the
  // loop.
  FormatSettings().DecimalSeparator = u',';
  const struct
  {
    Currency Rate;
    const char *Shown;
  } cases[] = {
      {Currency::FromParts(4, 1000), "4,1000"},
      {Currency::FromParts(0, 512), "0,0512"},
      {Currency::FromParts(12, 3456), "12,3456"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Shown);
    Dok.Kurs = c.Rate;
    Dlg.LoadFromDocument(Dok);
    EXPECT_EQ(Dlg.edtKurs->text(), c.Shown);
    QTimer::singleShot(0, &Dlg, [this] { Dlg.btnOk->click(); });
    ASSERT_TRUE(Dlg.UstawKursDokumentu(Dok));
    EXPECT_EQ(Dok.Kurs, c.Rate);
  }
  FormatSettings().DecimalSeparator = saved;
  EXPECT_TRUE(Boxes.Shown.empty());
}

// Without a table number the date field shows today; OK without an edit
// keeps the document's own date, an edit of the date or of the number
// writes what is shown.
TEST_F(RateDialog, TodayShownForWantOfATableIsNotWrittenUnasked)
{
  const QDate today = QDate::currentDate();
  const struct
  {
    // Edit picks the field the callback changes, with an empty text for none. Stored is the
    // document's date going in and Want the one expected after OK, both as day numbers where 0
    // means no date.
    const char *Edit;
    double Stored, Want;
  } cases[] = {
      {"", 0, 0},
      {"", 46000, 46000}, // a date kept without its number
      {"date", 0, kwdt::FromQDate(QDate(2026, 1, 5))},
      {"table", 0, kwdt::FromQDate(today)},
  };
  for (const auto &c : cases) {
    // A copy for each case, so a date written by one does not reach the next.
    TDokKurs d = Dok;
    d.TabelaWalut.clear();
    d.DataWaluty = c.Stored;
    QTimer::singleShot(0, &Dlg, [&] {
      EXPECT_EQ(Dlg.dtpDataPublikacji->date(), today) << c.Edit;
      if (QString(c.Edit) == "date")
        Dlg.dtpDataPublikacji->setDate(QDate(2026, 1, 5));
      else if (QString(c.Edit) == "table")
        Dlg.edtNumerTabeli->setText("001/A/NBP/2026");
      Dlg.btnOk->click();
    });
    ASSERT_TRUE(Dlg.UstawKursDokumentu(d)) << c.Edit;
    EXPECT_EQ(d.DataWaluty, c.Want) << c.Edit << " " << c.Stored;
  }
  // The line editor's converter reads the dialog's date the same way.
  Dlg.UstawKontrolki("USD", Currency::FromInt(4), QDate(2026, 1, 2), QDate(), "");
  EXPECT_EQ(Dlg.dtpDataPublikacji->date(), today);
  // The field shows today but the getter returns a null date: callers must ask the getter, not the
  // field, to learn whether a date was really given.
  EXPECT_EQ(Dlg.DataPublikacji(), QDate());
}

TEST_F(RateDialog, ARateOfZeroOrBelowIsRefused)
{
  // Zero is tried in both spellings, since "0,0000" is refused only after the comma has been read
  // as a decimal separator.
  for (const char *typed : {"0", "-4.2", "0,0000"}) {
    // The collected boxes belong to the fixture, so they are emptied to let each case count
    // exactly one.
    Boxes.Shown.clear();
    QTimer::singleShot(0, &Dlg, [&] {
      Dlg.edtKurs->setText(typed);
      Dlg.btnOk->click();
      EXPECT_TRUE(Dlg.isVisible()) << typed;
      Dlg.btnCancel->click();
    });
    EXPECT_FALSE(Dlg.UstawKursDokumentu(Dok)) << typed;
    ASSERT_EQ(Boxes.Shown.size(), 1u) << typed;
    EXPECT_EQ(Boxes.Shown[0].Msg, QString::fromUtf8("Kurs waluty musi być większy od zera."));
  }
  EXPECT_EQ(Dok.Kurs, Currency::FromParts(4, 1000));
}

TEST_F(RateDialog, TheButtonDownloadsForTheDateShown)
{
  Dlg.LoadFromDocument(Dok);
  // A Monday. The table expected is that of Friday the 19th, the last working day before it, and
  // not one of the day itself.
  Dlg.dtpDataObowiazywania->setDate(QDate(2025, 12, 22));
  Dlg.btnPobierz->click();
  EXPECT_EQ(Dlg.edtKurs->text(), "4.2094");
  EXPECT_EQ(Dlg.edtNumerTabeli->text(), "246/A/NBP/2025");
  EXPECT_EQ(Dlg.dtpDataPublikacji->date(), QDate(2025, 12, 19));
  EXPECT_TRUE(Dlg.btnPobierz->isEnabled());
  EXPECT_TRUE(Boxes.Shown.empty());

  // From here the server answers with status 400. The good download comes first so that the fields
  // hold fetched values a failure could damage.
  kwtest::WriteFile(Nbp.StateDir() / "scenario.json", R"({"all": 400})");
  Dlg.btnPobierz->click();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.contains("kod 400")) << Boxes.Shown[0].Msg.toStdString();
  EXPECT_EQ(Dlg.edtKurs->text(), "4.2094") << "a failure keeps the fields";
}

// A hanging server leaves the windows answering; "Przerwij" ends the wait.
TEST_F(RateDialog, AHangingServerCanBeLeftWithTheCancelButton)
{
  kwtest::SilentServer silent;
  NbpSettings().BaseUrl = silent.Url();
  // The limits below lean on this: the whole wait must end within 3 seconds and within 2.5 of the
  // press, so a download that merely ran into its timeout would not pass.
  NbpSettings().TimeoutMs = 3000;
  Dlg.LoadFromDocument(Dok);
  Dlg.show();
  // The callback only inspects the wait box; the press comes from the leaver, which records its
  // moment for the timing check.
  kwtest::WaitBoxLeaver leaver([this](QDialog *box) {
    EXPECT_TRUE(box->isModal());
    EXPECT_FALSE(Dlg.btnPobierz->isEnabled()) << "no second download meanwhile";
    kwtest::SaveScreenshot(box, "rate-dialog-waiting");
    auto *cancel = box->findChild<QPushButton *>("btnPrzerwij");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "&Przerwij");
  });
  const auto start = std::chrono::steady_clock::now();
  Dlg.btnPobierz->click();
  EXPECT_TRUE(leaver.Seen) << "the wait box never showed: the download blocked the window";
  if (leaver.Seen) {
    EXPECT_LT(std::chrono::steady_clock::now() - leaver.Pressed, std::chrono::milliseconds(2500));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3))
      << "the cancel did not end the wait";
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            QString::fromUtf8("Pobieranie kursu waluty z serwera NBP zostało przerwane."));
  EXPECT_EQ(Dlg.edtKurs->text(), "4.1000") << "the fields stay";
  EXPECT_TRUE(Dlg.btnPobierz->isEnabled());
  EXPECT_EQ(kwtest::VisibleWaitBox(), nullptr);
}

TEST_F(RateDialog, DownloadForADocumentWithoutTheDialog)
{
  // Zero as the date means the document's own issue date: Friday the 19th gives the table of
  // Thursday the 18th.
  ASSERT_TRUE(Dlg.UstawKursDokumentuTeraz(Dok, 0));
  EXPECT_EQ(Dok.Kurs, Currency::FromParts(4, 2076)) << "the issue date's working day before";
  EXPECT_EQ(Dok.TabelaWalut, "245/A/NBP/2025");
  EXPECT_EQ(Dok.DataWaluty, kwdt::FromQDate(QDate(2025, 12, 18)));
  EXPECT_FALSE(Dlg.isVisible());

  // Taken after the successful download, so the refusal is checked against the fetched rate and
  // table number.
  const TDokKurs before = Dok;
  Dok.Waluta = "PLN";
  EXPECT_FALSE(Dlg.UstawKursDokumentuTeraz(Dok, kwdt::FromQDate(QDate(2025, 12, 22))));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            QString::fromUtf8("Nie mogę pobrać kursu waluty o podanym oznaczeniu."));
  EXPECT_EQ(Dok.Kurs, before.Kurs);
  EXPECT_EQ(Dok.TabelaWalut, before.TabelaWalut);
}

TEST_F(RateDialog, TheRateOfASalesDocument)
{
  TDokSprzedazy d(501);
  d.SetWaluta("EUR");
  // A Monday. Going back skips the weekend of the 27th and 28th and the holidays from the 26th to
  // the 24th, which leaves Tuesday the 23rd.
  d.SetDataWyst(QDate(2025, 12, 29));
  ASSERT_TRUE(Dlg.UstawKursDokumentuTeraz(d, 0));
  EXPECT_EQ(d.Kurs(), Currency::FromParts(4, 2274)) << "over the Christmas days to the 23rd";
  EXPECT_EQ(d.TabelaWalut(), "248/A/NBP/2025");
  EXPECT_EQ(d.DataWaluty(), QDate(2025, 12, 23));

  QTimer::singleShot(0, &Dlg, [this] {
    EXPECT_EQ(Dlg.edtKurs->text(), "4.2274");
    Dlg.edtKurs->setText("4.3");
    Dlg.edtNumerTabeli->setText("1/A/NBP/2026");
    Dlg.btnOk->click();
  });
  ASSERT_TRUE(Dlg.UstawKursDokumentu(d));
  // The missing decimals are filled with zeros: "4.3" is 3000 ten-thousandths, not 3.
  EXPECT_EQ(d.Kurs(), Currency::FromParts(4, 3000));
  EXPECT_EQ(d.TabelaWalut(), "1/A/NBP/2026");
}

// Both dates are read as typed over them; OK stores the publication date typed.
TEST_F(RateDialog, DatesTypedOverTheShownOnesAreReadAsTyped)
{
  Dlg.LoadFromDocument(Dok);
  Dlg.show();
  kwtest::CheckTypedDates(Dlg.dtpDataObowiazywania, QString::fromUtf8("Data obowiązywania kursu"),
                          [this] { return Dlg.dtpDataObowiazywania->date(); });
  kwtest::CheckTypedDates(Dlg.dtpDataPublikacji, QString::fromUtf8("Data publikacji tabeli kursów"),
                          [this] { return Dlg.dtpDataPublikacji->date(); });
  // Hidden again because the call below opens the dialog itself, modally.
  Dlg.hide();
  QTimer::singleShot(0, &Dlg, [this] {
    // Enter in the field reads it, then presses the dialog's OK.
    kwtest::TypeDate(Dlg.dtpDataPublikacji, "2025-12-18");
    // Enter may already have closed the dialog through OK; a click is needed only if it is still
    // open.
    if (Dlg.isVisible())
      Dlg.btnOk->click();
  });
  ASSERT_TRUE(Dlg.UstawKursDokumentu(Dok));
  EXPECT_EQ(kwdt::ToQDate(Dok.DataWaluty), QDate(2025, 12, 18));
}

} // namespace

namespace {

// OK pressed at once after typing the table's date, by Alt+O (the field is
// never left) or by a click: the date stored is the one typed; a refused
// one stops OK, and Cancel then leaves the document as it was.
TEST_F(RateDialog, OkPressedRightAfterTypingADateTakesItOrStops)
{
  for (bool click : {false, true})
    for (const char *typed : {"2025-12-18", "2025-12-32"}) {
      SCOPED_TRACE(std::string(typed) + (click ? " click" : " Alt+O"));
      // The last character tells the two dates apart: 8 ends the 18th, while 2 ends the 32nd,
      // which no month has.
      const bool valid = typed[9] == '8';
      // Put back each round, as a valid round stores the 18th and a refused one must be seen to
      // keep the 11th.
      Dok.DataWaluty = kwdt::FromQDate(QDate(2025, 12, 11));
      kwtest::DateRefusals boxes;
      bool stayed = false;
      QTimer::singleShot(0, &Dlg, [&] {
        Dlg.activateWindow();
        // Keyboard focus and the Alt shortcut work only in the active window, so typing waits for
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dlg));
        Dlg.dtpDataPublikacji->setFocus();
        // With everything selected the typed text replaces the shown date instead of being mixed
        // into it.
        Dlg.dtpDataPublikacji->selectAll();
        QTest::keyClicks(Dlg.dtpDataPublikacji, typed);
        if (click)
          QTest::mouseClick(Dlg.btnOk, Qt::LeftButton);
        else
          QTest::keyClick(Dlg.dtpDataPublikacji, Qt::Key_O, Qt::AltModifier); // the focus's
        if (valid)
          return;
        // Read before events are processed again: the dialog is open, OK is not left looking
        // pressed, and the focus is still in the date field for correcting it.
        stayed = Dlg.isVisible() && !Dlg.btnOk->isDown() && Dlg.dtpDataPublikacji->hasFocus();
        QApplication::processEvents(); // the user's next click comes later
        QTest::mouseClick(Dlg.btnCancel, Qt::LeftButton);
      });
      const bool ok = Dlg.UstawKursDokumentu(Dok);
      EXPECT_EQ(ok, valid);
      EXPECT_EQ(kwdt::ToQDate(Dok.DataWaluty), valid ? QDate(2025, 12, 18) : QDate(2025, 12, 11));
      EXPECT_EQ(boxes.Shown.size(), valid ? 0 : 1) << boxes.Shown.join(u'\n').toStdString();
      if (!valid) {
        EXPECT_TRUE(stayed) << "OK went on with the date shown before";
      }
    }
}

} // namespace
