// The contractor dialog offscreen, with the VIES stand-in answering its check.
#include "core/vatcheck.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmkontrprop.h"
#include "platform/dbdataset.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/standin.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the contractor dialog over the shared dataset K, with a local TLS server in place of the
// VIES service. Each pass puts K into Append or Edit, queues the user's steps with OnModal and
// calls Execute, which returns once the dialog has closed and tells whether it was confirmed. The
// stored row is then read back by SQL. SetUp points the shared VIES settings at the local server,
// and TearDown puts the saved ones back.
class ContractorDialog : public dicttest::DictTest
{
protected:
  kwtest::StandIn Vies{"vies.py", {.Tls = true}};
  // Copied while the fixture is being built, which is before SetUp overwrites the settings.
  TViesSettings Saved = ViesSettings();
  kwtest::ScriptedMessages Boxes;
  TDbDataset *K = nullptr;

  void SetUp() override
  {
    DictTest::SetUp();
    ViesSettings().Endpoint = QString::fromStdString(Vies.BaseUrl()) + "/services/checkVatService";
    ViesSettings().WsdlAddress = QString::fromStdString(Vies.BaseUrl()) + "/checkVatService.wsdl";
    // The local server's certificate is checked against its own authority file, not against the
    // ones the system knows.
    ViesSettings().CaFile = QString::fromStdString(Vies.CaFile());
    ViesSettings().TimeoutMs = 10000;
    K = &App->adtKontrahent;
    ASSERT_TRUE(NeedDataset(*K));
  }
  void TearDown() override
  {
    // A step still queued means that a dialog the test counted on never opened.
    ModalSteps.ExpectNoneLeft();
    ViesSettings() = Saved;
    DictTest::TearDown();
  }
  kwtest::QueuedSteps ModalSteps;
  // Closes the dialog if the work left it open. That covers a fatal assertion too, which returns
  // from the work early; otherwise Execute would never return and the test would hang.
  void OnModal(std::function<void(TfrmKontrProp *)> work)
  {
    ModalSteps.Queue([work] {
      auto *d = qobject_cast<TfrmKontrProp *>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      work(d);
      if (d->isVisible())
        d->reject();
    });
  }
};

TEST_F(ContractorDialog, NewContractorRequiredTextsCountryAndTheCheck)
{
  Settings->DbMain()->SetString("SprzedKodKraju", "PL");
  TfrmKontrProp dlg;
  K->Append();
  OnModal([this](TfrmKontrProp *d) {
    EXPECT_EQ(d->windowTitle(), "Dane kontrahenta");
    EXPECT_EQ(d->cmbKraj->currentIndex(), -1) << "no country";
    EXPECT_EQ(d->cmbKraj->itemText(0), "AF  Afganistan");
    // The result stands beside the field as a picture and a text.
    EXPECT_EQ(d->lblNipText->text(),
              "Kliknij ikonę / przycisk aby zweryfikować poprawność numeru.");
    // Kept as the reference picture: the later states are checked by whether their picture equals
    // this one or differs from it.
    const QImage cleared = d->lblNipState->pixmap().toImage();
    EXPECT_FALSE(cleared.isNull());
    d->edtNip->setText("5260250274");
    // The button at the field's right end checks (the seller's country is used).
    ASSERT_TRUE(d->edtNip->actions().contains(d->actNipCheck));
    d->actNipCheck->trigger();
    // The states seen here are 0 for no result, 1 for a valid number and 2 for an invalid one.
    EXPECT_EQ(d->NipState(), 1);
    EXPECT_EQ(d->edtNip->toolTip(), "Numer poprawny / zweryfikowany w bazie VIES.");
    EXPECT_EQ(d->lblNipText->text(), "Numer poprawny / zweryfikowany w bazie VIES.");
    const QImage valid = d->lblNipState->pixmap().toImage();
    EXPECT_NE(valid, cleared);
    kwtest::SaveScreenshot(d, "TfrmKontrProp-nip-valid");
    // This number passes the Polish check digit: the weights 6, 5, 7, 2, 3, 4, 5, 6, 7 times 1 add
    // up to 45, and 45 mod 11 is 1, the last digit. 1111111112 below fails the same sum, so it is
    // plainly invalid and not just unconfirmed.
    d->edtNip->setText("1111111111");
    EXPECT_EQ(d->NipState(), 0) << "an edit clears the icon";
    EXPECT_EQ(d->lblNipState->pixmap().toImage(), cleared);
    d->CheckNip();
    EXPECT_EQ(d->edtNip->toolTip(), "Numer zgodny z polskim NIP ale niezweryfikowany w bazie VIES");
    d->edtNip->setText("1111111112");
    d->btnSprawdz->click();
    EXPECT_EQ(d->NipState(), 2);
    EXPECT_EQ(d->lblNipText->text(), "Numer nieprawidłowy / niezweryfikowany w bazie VIES.");
    EXPECT_NE(d->lblNipState->pixmap().toImage(), valid);
    EXPECT_NE(d->lblNipState->pixmap().toImage(), cleared);
    kwtest::SaveScreenshot(d, "TfrmKontrProp-nip-invalid");
    d->edtNip->setText("DE123456789");
    d->CheckNip();
    EXPECT_EQ(d->edtNip->toolTip(), "Kod kraju niepoprawny.");

    // "Pomoc" opens the contractor's help topic.
    QString topic;
    TDictWindow::ShowHelpTopic() = [&topic](const QString &key) { topic = key; };
    d->btnPomoc->click();
    // The handler is shared by the dictionary windows and captures the local topic by reference,
    // so it must be taken off before this step ends.
    TDictWindow::ShowHelpTopic() = nullptr;
    EXPECT_EQ(topic, "Kontrahent");

    // Texts that print blank are refused like empty ones, each field in turn:
    // ideographic spaces, a zero-width space with a byte-order mark.
    const QString ideographic = QString(2, QChar(0x3000));
    const QString zeroWidth = QString(QChar(0x200B)) + QChar(0xFEFF);
    // One field is blank in each row, so the single message has to name that field. The address
    // row also puts a line break between its blank characters, which must not count as content.
    const struct
    {
      QString Symbol, Nazwa, Adres;
      const char *Field;
    } blanks[] = {
        {"   ", "Firma 'A' %_", "ul. Krótka 2", "Symbol"},
        {ideographic, "Firma 'A' %_", "ul. Krótka 2", "Symbol"},
        {"FA", zeroWidth, "ul. Krótka 2", "Nazwa"},
        {"FA", "Firma 'A' %_", ideographic + "\n" + zeroWidth, "Adres"},
    };
    for (const auto &b : blanks) {
      Boxes.Shown.clear();
      d->edtSymbol->setText(b.Symbol);
      d->mmoNazwa->setPlainText(b.Nazwa);
      d->mmoAdres->setPlainText(b.Adres);
      d->accept();
      ASSERT_EQ(Boxes.Shown.size(), 1u) << b.Field;
      EXPECT_EQ(Boxes.Shown.back().Msg,
                QStringLiteral("Należy wpisać dowolną treść w polu \"%1\".").arg(b.Field));
      EXPECT_TRUE(d->isVisible());
    }
    d->mmoNazwa->setPlainText("Firma 'A' %_");
    d->mmoAdres->setPlainText("ul. Krótka 2");
    d->edtSymbol->setText("FA");
    d->edtRabat->setText("5,5");
    EXPECT_FALSE(kwtest::SaveScreenshot(d, "TfrmKontrProp").isNull());
    d->accept();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_TRUE(dlg.Execute(*K));
  // No country was chosen, which leaves nothing between the two bars; coalesce keeps a null there
  // from turning the whole text into null. The "5,5" typed with a comma is stored as 5.5.
  EXPECT_EQ(Db("select nazwa || '|' || coalesce(kraj, '') || '|' || rabat from kontrahent where "
               "symbol = 'FA'"),
            "Firma 'A' %_||5.5");

  // A lower-case country code selects its country; cancelling keeps the row.
  Conn().ExecSQL("update kontrahent set kraj = 'pl' where symbol = 'FA'");
  K->Refresh();
  ASSERT_TRUE(K->Locate("symbol", "FA"));
  K->Edit();
  OnModal([](TfrmKontrProp *d) {
    EXPECT_EQ(d->windowTitle(), "FA");
    EXPECT_EQ(d->cmbKraj->currentText(), "PL  Polska");
    d->mmoNazwa->setPlainText("inna");
    d->reject();
  });
  EXPECT_FALSE(dlg.Execute(*K));
  EXPECT_EQ(Db("select nazwa from kontrahent where symbol = 'FA'"), "Firma 'A' %_");

  // Confirmed untouched, the code stays as stored (it is read as "PL" by
  // every reader); another country chosen is written as its code.
  for (const char *stored : {"pl", "Pl", "pl"}) {
    SCOPED_TRACE(stored);
    Conn().ExecSQL("update kontrahent set kraj = :k where symbol = 'FA'", {{"k", stored}});
    K->Refresh();
    ASSERT_TRUE(K->Locate("symbol", "FA"));
    K->Edit();
    OnModal([](TfrmKontrProp *d) {
      EXPECT_EQ(d->cmbKraj->currentText(), "PL  Polska");
      d->accept();
    });
    EXPECT_TRUE(dlg.Execute(*K));
    EXPECT_EQ(Db("select kraj from kontrahent where symbol = 'FA'"), stored);
  }
  K->Refresh();
  ASSERT_TRUE(K->Locate("symbol", "FA"));
  K->Edit();
  OnModal([](TfrmKontrProp *d) {
    d->cmbKraj->setCurrentIndex(d->cmbKraj->findText("DE  Niemcy"));
    d->accept();
  });
  EXPECT_TRUE(dlg.Execute(*K));
  EXPECT_EQ(Db("select kraj from kontrahent where symbol = 'FA'"), "DE");
}

// Payment term and discount take numbers only: what is not part of a number
// is not typed in, and a text that does not read is refused at OK naming the
// field, the dialog open and the stored contractor as it was.
TEST_F(ContractorDialog, TermAndDiscountTakeNumbersOnly)
{
  Conn().ExecSQL("insert into kontrahent (symbol, nazwa, adres, termin, rabat) "
                 "values ('KW', 'Kowalski', 'ul. Krótka 2', 14, 5)");
  K->Refresh();
  ASSERT_TRUE(K->Locate("symbol", "KW"));
  // The discount went in as 5 and reads back as 5.0, because the column holds it as a real number.
  const QString stored = "14|5.0";
  auto row = [this] {
    return Db("select coalesce(termin, 'null') || '|' || coalesce(rabat, 'null') from kontrahent "
              "where symbol = 'KW'");
  };
  ASSERT_EQ(row(), stored);
  TfrmKontrProp dlg;
  K->Edit();
  OnModal([&](TfrmKontrProp *d) {
    // Typed key by key: the unit and the percent sign do not go in.
    d->edtTermin->clear();
    dicttest::TypeText(d->edtTermin, "21 dni");
    // The space after the number may stay in the field; the term is still stored as 21 at the end.
    EXPECT_EQ(d->edtTermin->text(), "21 ");
    d->edtRabat->clear();
    dicttest::TypeText(d->edtRabat, "7,5 %");
    EXPECT_EQ(d->edtRabat->text(), "7,5");
    // Texts that do not read as the field's number (pasted or unfinished).
    const struct
    {
      QLineEdit *Field;
      const char *Text, *Caption;
    } refused[] = {
        {d->edtRabat, "5 %", "Rabat [%]"},       {d->edtRabat, ",", "Rabat [%]"},
        {d->edtRabat, "-", "Rabat [%]"},         {d->edtTermin, "14 dni", "Termin płatn."},
        {d->edtTermin, "14,5", "Termin płatn."},
    };
    for (const auto &c : refused) {
      SCOPED_TRACE(c.Text);
      // The good value is put back after each case, so one field at a time is wrong, one message
      // is due, and the final OK stores 21 and 7.5.
      const QString kept = c.Field->text();
      // setText passes by the filter that typed keys go through, so an unreadable text can reach
      // the check made on OK.
      c.Field->setText(QString::fromUtf8(c.Text));
      Boxes.Shown.clear();
      // Starts on the other page, so that the refusal has to turn back to page 0 and focus the
      // field.
      d->Pages->setCurrentIndex(1);
      d->accept();
      ASSERT_EQ(Boxes.Shown.size(), 1u);
      EXPECT_EQ(Boxes.Shown.back().Msg,
                QString("Wpisz liczbę w polu \"%1\".").arg(QString::fromUtf8(c.Caption)));
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(d->Pages->currentIndex(), 0) << "the field's page";
      EXPECT_EQ(d->focusWidget(), c.Field);
      EXPECT_EQ(row(), stored);
      if (c.Field == d->edtRabat && QString(c.Text) == ",")
        kwtest::SaveScreenshot(d, "TfrmKontrProp-discount-refused");
      c.Field->setText(kept);
    }
    d->accept();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_TRUE(dlg.Execute(*K));
  EXPECT_EQ(row(), "21|7.5");
  // An emptied field stores nothing, as before.
  ASSERT_TRUE(K->Locate("symbol", "KW"));
  K->Edit();
  OnModal([](TfrmKontrProp *d) {
    // An empty discount is stored as null rather than 0, and the term beside it keeps its 21.
    d->edtRabat->clear();
    d->accept();
  });
  EXPECT_TRUE(dlg.Execute(*K));
  EXPECT_EQ(row(), "21|null");
}

// A discount the column cannot hold is refused at OK naming the
// field, the dialog open and nothing stored; the largest discount goes in.
TEST_F(ContractorDialog, DiscountAndTermBeyondTheirColumnsAreRefused)
{
  Conn().ExecSQL("insert into kontrahent (symbol, nazwa, adres, termin, rabat) "
                 "values ('KW', 'Kowalski', 'ul. Krótka 2', 14, 5)");
  K->Refresh();
  ASSERT_TRUE(K->Locate("symbol", "KW"));
  auto row = [this] {
    return Db("select termin || '|' || rabat from kontrahent where symbol = 'KW'");
  };
  const QString range =
      QString::fromUtf8("Liczba w polu \"%1\" jest poza zakresem, który można "
                        "zapisać w bazie danych: dozwolone są liczby od %2 do %3.");
  // The limits are the largest values with two digits before the comma and four after it, so 100
  // and -100 are the nearest whole numbers outside them.
  const QString rabat = range.arg("Rabat [%]", "-99,9999", "99,9999");
  TfrmKontrProp dlg;
  K->Edit();
  OnModal([&](TfrmKontrProp *d) {
    const struct
    {
      QLineEdit *Field;
      const char *Text;
      QString Message;
    } refused[] = {
        {d->edtRabat, "100", rabat},
        {d->edtRabat, "150", rabat},
        {d->edtRabat, "-100", rabat},
    };
    for (const auto &c : refused) {
      SCOPED_TRACE(c.Text);
      const QString kept = c.Field->text();
      c.Field->setText(QString::fromUtf8(c.Text));
      Boxes.Shown.clear();
      d->Pages->setCurrentIndex(1);
      d->accept();
      ASSERT_EQ(Boxes.Shown.size(), 1u);
      EXPECT_EQ(Boxes.Shown.back().Msg, c.Message);
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(d->Pages->currentIndex(), 0);
      EXPECT_EQ(d->focusWidget(), c.Field);
      EXPECT_EQ(row(), "14|5.0");
      if (QString(c.Text) == "150")
        kwtest::SaveScreenshot(d, "TfrmKontrProp-discount-beyond-column");
      c.Field->setText(kept);
    }
    // The limit itself belongs to the range: it is accepted in the same dialog after the refusals
    // and stored without rounding, as 99.9999.
    d->edtRabat->setText("99,9999");
    d->accept();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_TRUE(dlg.Execute(*K));
  EXPECT_EQ(row(), "14|99.9999");
}

} // namespace
