// The KSeF invoice browser offscreen over a real database.
#include "core/appdatamodule.h"
#include "core/formatsettings.h"
#include "einvoice/ui/frmksefinvoices.h"
#include "kwotix3/einvoice/ksefinvoiceslist.h"
#include "kwotix3/einvoice/ksefmetadatafixture.h"
#include "platform/dbdataset.h"
#include "shell/ui/shellopen.h"
#include "support/privatekeyring.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "core/ui/frmtablecolumns.h"

#include <functional>

using namespace ksefclienttest;

namespace {

// Copies the entry texts in their order, so one comparison with a QStringList checks the wording,
// the order and the number of entries together.
QStringList Items(QComboBox *c)
{
  QStringList l;
  for (int i = 0; i < c->count(); ++i)
    l << c->itemText(i);
  return l;
}

// PeriodRange gets today as an argument, so the edges of months, quarters and leap years are
// tested without a window or the real clock.
TEST(KsefInvoicesPeriod, RangesFollowToday)
{
  // A year of 0 means none is picked, and an empty `from` means no lower limit. Period 2 steps
  // back a calendar month, not 30 days: from 31 March 2026 it lands on 28 February, while 30 days
  // would give 1 March. Period 4 in January reaches into December of the year before, and period 6
  // in February gives October to December of the year before. With period 0 and year 2025 the
  // whole of 2025 is taken, whatever today is.
  struct Case
  {
    int period, year;
    QDate today, from, to;
  } cases[] = {
      {0, 0, {2026, 3, 10}, {}, {2026, 3, 10}},
      {1, 0, {2026, 3, 10}, {2026, 3, 3}, {2026, 3, 10}},
      {2, 0, {2026, 3, 31}, {2026, 2, 28}, {2026, 3, 31}},
      {3, 0, {2026, 3, 10}, {2026, 3, 1}, {2026, 3, 10}},
      {4, 0, {2026, 3, 3}, {2026, 2, 1}, {2026, 2, 28}},
      {4, 0, {2026, 1, 15}, {2025, 12, 1}, {2025, 12, 31}},
      {4, 0, {2028, 3, 1}, {2028, 2, 1}, {2028, 2, 29}},
      {5, 0, {2026, 8, 20}, {2026, 7, 1}, {2026, 8, 20}},
      {6, 0, {2026, 2, 15}, {2025, 10, 1}, {2025, 12, 31}},
      {6, 0, {2026, 11, 30}, {2026, 7, 1}, {2026, 9, 30}},
      {0, 2025, {2026, 3, 10}, {2025, 1, 1}, {2025, 12, 31}},
  };
  for (const Case &c : cases) {
    const auto [from, to] = TfrmKsefInvoices::PeriodRange(c.period, c.year, c.today);
    // The loop goes on after a failed check, so the period and the day in the message tell which
    // case it was.
    EXPECT_EQ(from, c.from) << c.period << " " << c.today.toString().toStdString();
    EXPECT_EQ(to, c.to) << c.period << " " << c.today.toString().toStdString();
  }
}

// Fixture with the invoice window over the dataset App->qKsefInvoices. The window's outside
// contacts are replaced: the connection and the current date come from callbacks, and files to be
// opened are only recorded.
class KsefInvoices : public KsefClientTest
{
protected:
  // Parent of the window. It is declared before F so that it is destroyed after it; a QWidget
  // deletes its children, and F's unique_ptr would then delete the window a second time.
  QWidget Main;
  std::unique_ptr<TfrmKsefInvoices> F;
  // URLs caught by the hook, in order. The list is not cleared within a test, so its size counts
  // all openings so far.
  QList<QUrl> Opened;
  // The window's idea of today. The callback reads this member at each call, so a test moves the
  // date by assigning to it, even after the window is built.
  QDate Today{2026, 3, 10};

  void SetUp() override
  {
    KsefClientTest::SetUp();
    // When the base has skipped the test, the window is not built and F stays null. TearDown still
    // runs then, and both of its own steps work with a null F.
    if (IsSkipped())
      return;
    F = std::make_unique<TfrmKsefInvoices>(K, App->qKsefInvoices, &Main);
    F->Connection = [this] { return &C(); };
    F->Today = [this] { return Today; };
    // Returning true reports the URL as opened, so no outside viewer starts. The lambda holds this
    // fixture's address, and the hook outlives the fixture, so TearDown has to clear it.
    ShellOpenHook() = [this](const QUrl &u) {
      Opened << u;
      return true;
    };
  }
  void TearDown() override
  {
    ShellOpenHook() = nullptr;
    // The window goes before the base is torn down, because it was built on K and on App's
    // dataset.
    F.reset();
    KsefClientTest::TearDown();
  }
  // Writes a row straight into the table, past the service. Net equals gross and VAT is 0, and the
  // acquisition, invoicing and storage times are all 10:00 on the issue date; later checks of
  // amounts and date-times rely on this.
  void Add(const QString &ksef, const QString &number, const QDate &issued, double gross,
           const QString &type = "VAT", const QString &subject = "Subject1")
  {
    C().ExecSQL("insert into ksef_invoices (acquisition_date, buyer_identifier_type, currency, "
                "form_code_schema_version, form_code_system_code, form_code_value, gross_amount, "
                "has_attachment, invoice_hash, invoice_number, invoice_type, invoicing_date, "
                "invoicing_mode, is_self_invoicing, issue_date, ksef_number, net_amount, "
                "permanent_storage_date, seller_nip, vat_amount, subject_type) values (:t, 'Nip', "
                "'PLN', '1-0E', 'FA (3)', 'FA', :g, 0, 'aA==', :n, :ty, :t, 'Online', 0, :d, :k, "
                ":g, :t, '2222222222', 0, :s)",
                {{"t", QDateTime(issued, QTime(10, 0))},
                 {"g", gross},
                 {"n", number},
                 {"ty", type},
                 {"d", issued},
                 {"k", ksef},
                 {"s", subject}});
  }
  // The invoice numbers in the dataset's own order, so a comparison checks the filter and the
  // sorting at once.
  QStringList Numbers()
  {
    QStringList l;
    TDbDataset &q = F->Query();
    for (int i = 0; i < q.RecordCount(); ++i)
      l << q.FieldAt(i, "invoice_number").toString();
    return l;
  }
  QString Current() { return F->Query().Field("invoice_number").toString(); }
  // The grid's column of a field; -1 when it has none.
  int ColumnOf(const QString &Field) const
  {
    // The model is null while the grid has none; the test of m in the loop condition then ends the
    // search at once and gives -1.
    const auto *m = static_cast<const TDbDatasetModel *>(F->grKsefInvoices->model());
    for (int c = 0; m && c < m->columnCount(); ++c)
      if (m->ColumnField(c) == Field)
        return c;
    return -1;
  }
  // The headings that do not fit their columns.
  QStringList CutHeadings() const
  {
    QStringList cut;
    const QHeaderView *h = F->grKsefInvoices->horizontalHeader();
    // A section narrower than its size hint would show its heading shortened. Hidden sections have
    // 0 for both values and so are not reported.
    for (int c = 0; c < h->count(); ++c)
      if (h->sectionSize(c) < h->sectionSizeHint(c))
        cut << F->grKsefInvoices->model()->headerData(c, Qt::Horizontal).toString();
    return cut;
  }
  // Rows placed around 10 March 2026: two in March up to that day, one the day after, two in
  // February with one of them a negative correction, one from 2025, and one of the other subject
  // type. FV/2/03 and FV/3/03 share the amount 200, which gives the sort by amount a tie.
  void Seed()
  {
    Add("5265877635-20260203-010080DD2B5E-26", "FV/1/02", {2026, 2, 3}, 300);
    Add("5265877635-20260227-010080DD2B5E-27", "FK/1/02", {2026, 2, 27}, -50, "KOR");
    Add("5265877635-20260301-010080DD2B5E-28", "FV/1/03", {2026, 3, 1}, 100);
    Add("5265877635-20260309-010080DD2B5E-29", "FV/2/03", {2026, 3, 9}, 200);
    Add("5265877635-20260311-010080DD2B5E-30", "FV/3/03", {2026, 3, 11}, 200);
    Add("5265877635-20250505-010080DD2B5E-31", "FV/9/25", {2025, 5, 5}, 900);
    Add("5265877635-20260305-010080DD2B5E-32", "Z/1/03", {2026, 3, 5}, 10, "VAT", "Subject2");
  }
};

TEST_F(KsefInvoices, FiltersSortsAndRemembersTheRow)
{
  // The rows go in before show(), since the checks below read the years and invoices that showing
  // the window loads.
  Seed();
  F->show();
  EXPECT_EQ(F->windowTitle(), "Faktury w KSeF");
  EXPECT_EQ(Items(F->cmbSort), (QStringList{"Data wystawienia", "Numer faktury", "Kwota brutto",
                                            "Sprzedawca", "Nabywca", "Kolejność dodania"}));
  EXPECT_EQ(Items(F->cmbInvType),
            (QStringList{"<Wszystkie typy>", "Faktury VAT", "Korekty", "Zaliczkowe"}));
  EXPECT_EQ(Items(F->cmbDays),
            (QStringList{"<Wszystkie dni>", "Ostatnie 7 dni", "Ostatnie 30 dni", "Bieżący miesiąc",
                         "Poprzedni miesiąc", "Bieżący kwartał", "Poprzedni kwartał"}));
  // Five Subject1 rows are from 2026, yet the year is listed once, and the newer year comes first.
  EXPECT_EQ(Items(F->cmbYear), (QStringList{"<Wszystko>", "2026", "2025"}));
  // The 10th: the current month up to today, by issue date; the last row current.
  EXPECT_EQ(F->cmbDays->currentText(), "Bieżący miesiąc");
  // FV/3/03 is missing because it is dated the 11th, a day after today, and Z/1/03 because it
  // belongs to Subject2.
  EXPECT_EQ(Numbers(), (QStringList{"FV/1/03", "FV/2/03"}));
  EXPECT_EQ(Current(), "FV/2/03");
  EXPECT_EQ(CutHeadings(), QStringList());
  kwtest::SaveScreenshot(F.get(), "ksef_invoices");

  // Entry 2 is 2025. The year and the period exclude each other: picking a year puts the period
  // back to all days, and picking a period below puts the year back to all.
  F->cmbYear->setCurrentIndex(2);
  EXPECT_EQ(F->cmbDays->currentIndex(), 0);
  EXPECT_EQ(Numbers(), QStringList{"FV/9/25"});
  F->cmbDays->setCurrentIndex(6); // previous quarter: 2025-10-01 .. 2025-12-31
  EXPECT_EQ(F->cmbYear->currentText(), "<Wszystko>");
  EXPECT_TRUE(Numbers().isEmpty());
  F->cmbDays->setCurrentIndex(0);
  F->cmbSort->setCurrentIndex(2);
  // Ascending amounts: -50, 100, 200, 200, 300, 900. FV/3/03 is included although it is dated
  // after today, so the list with all days and no year has no upper date limit.
  EXPECT_EQ(Numbers(),
            (QStringList{"FK/1/02", "FV/1/03", "FV/2/03", "FV/3/03", "FV/1/02", "FV/9/25"}));
  F->cmbInvType->setCurrentIndex(2);
  EXPECT_EQ(Numbers(), QStringList{"FK/1/02"});
  F->cmbInvType->setCurrentIndex(0);

  // Copy takes the current cell.
  F->Query().Locate("invoice_number", "FV/1/02");
  // The step back follows the order on screen: sorted by amount, the row before FV/1/02 (300) is
  // FV/3/03 (200), although it was issued later.
  F->actNaviPrior->trigger();
  EXPECT_EQ(Current(), "FV/3/03");
  const QModelIndex cell = F->grKsefInvoices->currentIndex();
  ASSERT_TRUE(cell.isValid());
  // RecNo counts from 0 and so equals the grid row; other tests here use it directly as a model
  // row.
  EXPECT_EQ(cell.row(), F->Query().RecNo());
  F->actCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), cell.data().toString());
  EXPECT_FALSE(QApplication::clipboard()->text().isEmpty());

  // Closed on a row, reopened on it; the sort choice kept.
  F->btnClose->click();
  // Closing stores the id of the current row, not its position, so the row can be found again
  // after the filter or the order has changed.
  EXPECT_EQ(
      Db().GetInteger("DefKsefInvID1"),
      C().ExecSQLScalar("select id from ksef_invoices where invoice_number = 'FV/3/03'").toInt());
  // On 3 April the window opens on the previous month, while on 10 March it opened on the current
  // one. All of March is now in range, so FV/3/03 of the 11th appears, and the three rows stand in
  // the kept order by amount.
  Today = QDate(2026, 4, 3);
  F->show();
  EXPECT_EQ(F->cmbSort->currentIndex(), 2);
  EXPECT_EQ(F->cmbDays->currentText(), "Poprzedni miesiąc");
  EXPECT_EQ(Numbers(), (QStringList{"FV/1/03", "FV/2/03", "FV/3/03"}));
  EXPECT_EQ(Current(), "FV/3/03");
  EXPECT_EQ(CutHeadings(), QStringList()) << "shown again";
  kwtest::SaveScreenshot(F.get(), "ksef_invoices_again");
  F->btnClose->click();
  // The other side has its own rows and its own remembered row.
  F->SubjectType = "Subject2";
  F->show();
  EXPECT_EQ(Numbers(), QStringList{"Z/1/03"});
  F->btnClose->click();
  // Closing on a Subject2 row must leave the Subject1 key alone, so it still holds the id of
  // FV/3/03.
  EXPECT_EQ(
      Db().GetInteger("DefKsefInvID1"),
      C().ExecSQLScalar("select id from ksef_invoices where invoice_number = 'FV/3/03'").toInt());

  // The window's size comes back with it.
  F->show();
  F->resize(777, 555);
  F->btnClose->click();
  // Resized while closed, so the 777 by 555 seen after show() has to come from the stored size and
  // not from what the widget still had.
  F->resize(300, 300);
  F->show();
  EXPECT_EQ(F->size(), QSize(777, 555));
  F->btnClose->click();

  // The stored row height is held within 14 to 100.
  for (auto [stored, applied] : {std::pair{200, 100}, std::pair{5, 14}, std::pair{40, 40}}) {
    // Written while the window is closed, so each show() has to read the setting again and bring
    // it within the limits.
    Db().SetInteger("DefKsefInvGridRowSize", stored);
    F->show();
    EXPECT_EQ(F->grKsefInvoices->verticalHeader()->defaultSectionSize(), applied) << stored;
    F->btnClose->click();
  }
}

TEST_F(KsefInvoices, ShowsPolishHeadingsAndAmountsAsMoney)
{
  Seed();
  // Two amounts of the same day that need thousands separators. The larger has twelve significant
  // digits, so rounding or an exponent in the display would be noticed.
  Add("5265877635-20260308-010080DD2B5E-33", "FV/4/03", {2026, 3, 8}, 1234.5);
  Add("5265877635-20260308-010080DD2B5E-34", "FV/5/03", {2026, 3, 8}, 1234567890.12);
  F->show();
  const auto *m = static_cast<const TDbDatasetModel *>(F->grKsefInvoices->model());
  ASSERT_NE(m, nullptr);
  for (int c = 0; c < m->columnCount(); ++c) {
    const QString field = m->ColumnField(c);
    const QString heading = m->headerData(c, Qt::Horizontal).toString();
    // A column without a heading of its own would show its field name; the check for an underscore
    // also catches other raw database names.
    EXPECT_NE(heading, field);
    EXPECT_FALSE(heading.contains('_')) << heading.toStdString();
  }
  kwtest::SaveScreenshot(F.get(), "ksef_invoices_money");

  // ASSERT macros return nothing and so cannot be used in a lambda that returns an int. A missing
  // column is recorded as a failure and column 0 is used, so the test goes on.
  auto column = [&](const QString &field) {
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->ColumnField(c) == field)
        return c;
    ADD_FAILURE() << "no column " << field.toStdString();
    return 0;
  };
  // Besides giving the index, this makes the invoice the dataset's current row, because the row
  // number is taken from RecNo after Locate.
  auto cell = [&](const QString &number, const QString &field) {
    EXPECT_TRUE(F->Query().Locate("invoice_number", number)) << number.toStdString();
    return m->index(F->Query().RecNo(), column(field));
  };
  // The expected texts are put together from the program's own separators, so the test does not
  // depend on the locale. With a space and a comma, 1234.5 becomes "1 234,50".
  const TFormatSettings &fs = FormatSettings();
  const QString dec = fs.DecimalSeparator;
  const QString thousands = "1" + QString(fs.ThousandSeparator) + "234" + dec + "50";
  const QString sep(fs.ThousandSeparator);
  const QString billion = "1" + sep + "234" + sep + "567" + sep + "890" + dec + "12";
  // All days, because FV/1/02 and FK/1/02 are from February and the opening period would leave
  // them out.
  F->cmbDays->setCurrentIndex(0);
  struct Case
  {
    const char *Number, *Field;
    QString Text;
  } cases[] = {
      {"FV/1/02", "gross_amount", "300" + dec + "00"},
      {"FK/1/02", "gross_amount", "-50" + dec + "00"},
      {"FV/4/03", "gross_amount", thousands},
      {"FV/4/03", "net_amount", thousands},
      {"FV/4/03", "vat_amount", "0" + dec + "00"},
      {"FV/5/03", "gross_amount", billion},
  };
  for (const Case &c : cases)
    EXPECT_EQ(F->CellText(cell(c.Number, c.Field)), c.Text) << c.Number << " " << c.Field;
  // "&Kopiuj" takes the amount as shown.
  F->grKsefInvoices->setCurrentIndex(cell("FV/4/03", "gross_amount"));
  F->actCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), thousands);

  // The search box finds what the grid shows: the amount as money, the
  // date-time as the program writes it, the kind in words.
  F->actSearch->trigger();
  // FV/4/03 and FV/5/03 share the date-time, and the first of them is expected. FK/1/02 was issued
  // before FV/1/03, where each search begins, so a search must also reach rows that lie before the
  // current one.
  const struct
  {
    QString Text;
    const char *Found;
  } searches[] = {
      {thousands, "FV/4/03"},
      {billion, "FV/5/03"},
      {"2026-03-08 10:00:00", "FV/4/03"},
      {QString::fromUtf8("korygująca"), "FK/1/02"},
  };
  for (const auto &c : searches) {
    // Each search begins on a row that is none of the expected results, so a search that finds
    // nothing cannot pass on the hit of the round before.
    ASSERT_TRUE(F->Query().Locate("invoice_number", "FV/1/03"));
    F->edtSearch->setText(c.Text);
    F->actSearchNow->trigger();
    EXPECT_EQ(Current(), c.Found) << c.Text.toStdString();
  }
}

// A page from the service mixing every kind of buyer identifier, through
// govlink: a buyer without one lands and shows an empty tax number.
TEST_F(KsefInvoices, BuyersOfEveryIdentifierKindReachTheBrowser)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  PemLogin();
  // The buyer is raw JSON for the page; type and value are what the browser should then show. B4
  // leaves the value out and B5 sends null, and both must end as an empty text. B3 has no name at
  // all.
  struct Case
  {
    const char *ksef, *buyer, *type, *value;
  } cases[] = {
      {"B1", R"({"identifier": {"type": "Nip", "value": "5265877635"}, "name": "Firma"})", "Nip",
       "5265877635"},
      {"B2", R"({"identifier": {"type": "VatUe", "value": "DE123456789"}, "name": "GmbH"})",
       "VatUe", "DE123456789"},
      {"B3", R"({"identifier": {"type": "Other", "value": "US-77"}})", "Other", "US-77"},
      {"B4", R"({"identifier": {"type": "None"}, "name": "Export Inc."})", "None", ""},
      {"B5", R"({"identifier": {"type": "None", "value": null}, "name": null})", "None", ""},
  };
  std::string page;
  // Joins the invoices with commas, with none before the first. Each also gets a third subject of
  // type None, so a missing identifier is met outside the buyer as well.
  for (const Case &c : cases)
    page += std::string(page.empty() ? "" : ", ") +
            WireInvoice(c.ksef, "2026-03-05T10:00:00Z",
                        std::string(", \"issueDate\": \"2026-03-05\", \"buyer\": ") + c.buyer +
                            R"(, "thirdSubjects": [{"identifier": {"type": "None"}, "role": 2}])");
  Scenario("{\"metadataPages\": [{\"invoices\": [" + page + "]}]}");
  K.RefreshInvoicesMetadata(&C(), "Subject1");
  EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join("\n").toStdString();

  F->show();
  // All invoices are dated 5 March, inside the opening period of 1 to 10 March, so a lower count
  // means an invoice was lost and not filtered out.
  ASSERT_EQ(F->Query().RecordCount(), int(std::size(cases)));
  const auto *m = static_cast<const TDbDatasetModel *>(F->grKsefInvoices->model());
  int valueColumn = -1;
  for (int c = 0; c < m->columnCount(); ++c)
    if (m->ColumnField(c) == "buyer_identifier_value")
      valueColumn = c;
  ASSERT_GE(valueColumn, 0);
  for (const Case &c : cases) {
    ASSERT_TRUE(F->Query().Locate("ksef_number", c.ksef)) << c.ksef;
    EXPECT_EQ(F->Query().Field("buyer_identifier_type").toString(), c.type) << c.ksef;
    EXPECT_EQ(F->CellText(m->index(F->Query().RecNo(), valueColumn)), c.value) << c.ksef;
  }
  kwtest::SaveScreenshot(F.get(), "ksef_invoices_buyer_kinds");
}

TEST_F(KsefInvoices, OpensTheCachedXmlWithoutGovlinkAndTellsAFailedFetch)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  PemLogin();
  Seed();
  F->show();
  // FV/2/03 was downloaded before.
  F->Query().Locate("invoice_number", "FV/2/03");
  // The cached file is named after the KSeF number, here the one Seed gives FV/2/03. That name is
  // how the window finds it, so the two must stay the same.
  const fs::path cache = fs::path(PathTool().LocalAppData().toStdString()) / "invoices" /
                         "5265877635-20260309-010080DD2B5E-29.xml";
  fs::create_directories(cache.parent_path());
  fs::copy_file(kwtest::DataDir() / "govlink" / "fa3" / "minimal.xml", cache);
  // Emptied so that the command checks below count only what opening the documents runs, without
  // the start and the login.
  Log.clear();
  F->actOpenXML->trigger();
  EXPECT_TRUE(Commands().isEmpty()) << Commands().join("|").toStdString();
  ASSERT_EQ(Opened.size(), 1);
  EXPECT_EQ(Opened[0], QUrl::fromLocalFile(Q(cache)));

  // As PDF: rendered by govlink from the cached file, then opened.
  F->actOpenPDF->trigger();
  ASSERT_EQ(Opened.size(), 2) << Log.join("\n").toStdString();
  EXPECT_TRUE(Opened[1].toLocalFile().endsWith(".pdf")) << Opened[1].toString().toStdString();
  EXPECT_EQ(kwtest::ReadFile(Opened[1].toLocalFile().toStdString()).substr(0, 5), "%PDF-");
  // Opening the XML ran no command, so this single one is the rendering; a download would have
  // made it two.
  EXPECT_EQ(Commands().size(), 1);

  // Not in the service: the error, nothing opened.
  F->Query().Locate("invoice_number", "FV/1/03");
  Boxes->Shown.clear();
  F->actOpenPDF->trigger();
  ASSERT_EQ(Boxes->Shown.size(), 1u) << Log.join("\n").toStdString();
  EXPECT_TRUE(Boxes->Shown[0].Msg.startsWith("Dokument XML nie został pobrany. Błąd:\n"))
      << Boxes->Shown[0].Msg.toStdString();
  // The fixed beginning is 39 characters long with its line break, so more than 45 requires at
  // least seven characters of the actual error after it.
  EXPECT_GT(Boxes->Shown[0].Msg.size(), 45);
  EXPECT_EQ(Boxes->Shown[0].DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(Opened.size(), 2);
}

// The toolbar's Szczegóły, Szukaj and Kolumny (in the bar or its overflow
// menu) are enabled once the list is open, the first only with a row, and
// each does its work.
TEST_F(KsefInvoices, ToolbarShowsDetailsSearchesAndChoosesColumns)
{
  const QList<QAction *> tools = {F->actProperties, F->actSearch, F->actTableColumns};
  for (QAction *a : tools)
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString() << " before the list is open";
  Seed();
  F->show();
  QCoreApplication::processEvents();
  // This month till the 10th: FV/1/03 and FV/2/03.
  ASSERT_EQ(Numbers(), QStringList({"FV/1/03", "FV/2/03"}));
  auto *bar = F->findChild<QToolBar *>();
  ASSERT_NE(bar, nullptr);
  for (QAction *a : tools) {
    EXPECT_TRUE(bar->actions().contains(a)) << a->text().toStdString();
    EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  }
  kwtest::SaveScreenshot(F.get(), "ksef_invoices_toolbar");

  // Runs `act` on the modal window of class T once it is shown, while `run` runs.
  auto onModal = [](const std::function<void()> &run, const std::function<bool(QWidget *)> &act) {
    bool seen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (QWidget *m = QApplication::activeModalWidget(); m && m->isVisible() && act(m)) {
        seen = true;
        timer.stop();
      }
    });
    timer.start(20);
    run();
    return seen;
  };

  // Szukaj: Enter in the box finds the invoice; the window stays open.
  F->actSearch->trigger();
  ASSERT_TRUE(F->pnlSearch->isVisible());
  EXPECT_TRUE(F->edtSearch->hasFocus());
  // Starts on the other invoice, so that ending on FV/2/03 shows that the search moved the row.
  F->Query().Locate("invoice_number", "FV/1/03");
  F->edtSearch->setText("FV/2/03");
  QTest::keyClick(F->edtSearch, Qt::Key_Return);
  EXPECT_EQ(Current(), "FV/2/03");
  EXPECT_EQ(F->grKsefInvoices->currentIndex().row(), F->Query().RecNo());
  EXPECT_TRUE(F->isVisible());

  // Szczegóły: every column of the current invoice under its heading.
  QString number, gross, heading, stored, attachment;
  EXPECT_TRUE(onModal([&] { F->actProperties->trigger(); },
                      [&](QWidget *m) {
                        if (m->objectName() != "frmKsefInvoiceDetails")
                          return false;
                        kwtest::SaveScreenshot(m, "ksef_invoices_details");
                        auto *n = m->findChild<QLabel *>("lbl_invoice_number");
                        auto *g = m->findChild<QLabel *>("lbl_gross_amount");
                        if (auto *d = m->findChild<QLabel *>("lbl_permanent_storage_date"))
                          stored = d->text();
                        if (auto *a = m->findChild<QLabel *>("lbl_has_attachment"))
                          attachment = a->text();
                        if (n && g) {
                          number = n->text();
                          gross = g->text();
                          // The heading label has no name to look for, so it is reached through
                          // the form layout as the partner of the value label.
                          if (auto *l = qobject_cast<QLabel *>(
                                  m->findChild<QFormLayout *>()->labelForField(n)))
                            heading = l->text();
                        }
                        m->close();
                        return true;
                      }));
  EXPECT_EQ(number, "FV/2/03");
  EXPECT_EQ(gross, "200" + QString(FormatSettings().DecimalSeparator) + "00");
  EXPECT_EQ(heading, "Numer faktury:");
  EXPECT_EQ(stored, "2026-03-09 10:00:00");
  EXPECT_EQ(attachment, "Nie");

  // Kolumny: a column unticked leaves the grid.
  const int numberColumn = ColumnOf("invoice_number");
  ASSERT_GE(numberColumn, 0);
  ASSERT_FALSE(F->grKsefInvoices->isColumnHidden(numberColumn));
  EXPECT_TRUE(onModal([&] { F->actTableColumns->trigger(); },
                      [&](QWidget *w) {
                        auto *d = qobject_cast<TfrmTableColumns *>(w);
                        if (!d)
                          return false;
                        const auto items =
                            d->clbTableColumns->findItems("Numer faktury", Qt::MatchExactly);
                        // When the heading is not in the list, nothing is unticked but the dialog
                        // is still accepted. The test then fails on the hidden column instead of
                        // waiting on an open window.
                        if (!items.isEmpty())
                          items[0]->setCheckState(Qt::Unchecked);
                        d->accept();
                        return true;
                      }));
  // The column is hidden and not removed from the model, so the index found before the dialog
  // still refers to it.
  EXPECT_TRUE(F->grKsefInvoices->isColumnHidden(numberColumn));

  // No rows: no details; the search and the columns stay.
  F->cmbInvType->setCurrentIndex(3);
  ASSERT_TRUE(F->Query().IsEmpty());
  EXPECT_FALSE(F->actProperties->isEnabled());
  EXPECT_TRUE(F->actSearch->isEnabled());
  EXPECT_TRUE(F->actTableColumns->isEnabled());
}

// The service's kind codes, as stored, read in words in the list and in the
// details; "Zaliczkowe" still finds the advances.
TEST_F(KsefInvoices, KindInWordsInTheListAndTheDetails)
{
  Add("5265877635-20260302-010080DD2B5E-40", "FZ/1/03", {2026, 3, 2}, 500, "Zal");
  Add("5265877635-20260303-010080DD2B5E-41", "FKZ/1/03", {2026, 3, 3}, -100, "KorZal");
  Add("5265877635-20260304-010080DD2B5E-42", "FR/1/03", {2026, 3, 4}, 900, "Roz");
  Add("5265877635-20260305-010080DD2B5E-43", "FV/5/03", {2026, 3, 5}, 100, "Vat");
  // An unlisted code is expected to be shown as it is stored, not left blank. All five rows are
  // dated 2 to 6 March, so the opening period shows them.
  Add("5265877635-20260306-010080DD2B5E-44", "FX/1/03", {2026, 3, 6}, 100, "Nowy");
  F->show();
  QCoreApplication::processEvents();
  const auto *m = F->grKsefInvoices->model();
  const int kind = ColumnOf("invoice_type");
  ASSERT_GE(kind, 0);
  ASSERT_FALSE(F->grKsefInvoices->isColumnHidden(kind));
  const std::pair<const char *, const char *> cases[] = {
      {"FZ/1/03", "Zaliczkowa"},    {"FKZ/1/03", "Korygująca fakturę zaliczkową"},
      {"FR/1/03", "Rozliczeniowa"}, {"FV/5/03", "Podstawowa"},
      {"FX/1/03", "Nowy"}, // a code the program does not know yet
  };
  for (const auto &[number, words] : cases) {
    ASSERT_TRUE(F->Query().Locate("invoice_number", number)) << number;
    EXPECT_EQ(F->CellText(m->index(F->Query().RecNo(), kind)), QString::fromUtf8(words)) << number;
  }
  // Brings the kind column into view for the screenshot; the checks above do not need it.
  F->grKsefInvoices->scrollTo(m->index(0, kind));
  kwtest::SaveScreenshot(F.get(), "ksef_invoices_kind_in_words");

  // Szczegóły of the advance.
  ASSERT_TRUE(F->Query().Locate("invoice_number", "FZ/1/03"));
  QString shown;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget *d = QApplication::activeModalWidget();
    if (!d || d->objectName() != "frmKsefInvoiceDetails" || !d->isVisible())
      return;
    // Stopped before the work on the window, so that a further tick cannot run it a second time
    // while the screenshot is taken or the window closes.
    timer.stop();
    if (auto *l = d->findChild<QLabel *>("lbl_invoice_type"))
      shown = l->text();
    if (auto *l = d->findChild<QLabel *>("lbl_invoice_type"))
      d->findChild<QScrollArea *>()->ensureWidgetVisible(l);
    kwtest::SaveScreenshot(d, "ksef_invoices_details_kind");
    d->close();
  });
  timer.start(20);
  F->actProperties->trigger();
  EXPECT_EQ(shown, "Zaliczkowa");

  F->cmbInvType->setCurrentIndex(3);
  // FKZ/1/03, the correction of an advance, is left out: the filter does not count it among the
  // advances.
  EXPECT_EQ(Numbers(), QStringList{"FZ/1/03"});
}

// Every kind the service returns (its InvoiceType list) is found by one
// entry of the kind list: the corrections of advances and settlements under
// "Korekty", settlements and simplified invoices under "Faktury VAT"; a code
// stored in capitals by an older copy is found too.
TEST_F(KsefInvoices, KindFilterReachesEveryKindTheServiceReturns)
{
  // Each code is paired with its entry in the kind list: 1 for "Faktury VAT", 2 for "Korekty", 3
  // for "Zaliczkowe". The same number indexes `expected`, whose element 0 stays empty.
  const std::pair<const char *, int> kinds[] = {
      {"Vat", 1},    {"Zal", 3},      {"Kor", 2},    {"Roz", 1},      {"Upr", 1},
      {"KorZal", 2}, {"KorRoz", 2},   {"VatPef", 1}, {"VatPefSp", 1}, {"KorPef", 2},
      {"VatRr", 1},  {"KorVatRr", 2}, {"KOR", 2},
  };
  QStringList expected[4];
  int n = 0;
  for (const auto &[code, entry] : kinds) {
    ++n;
    // The running number keeps the rows apart even where codes differ only in case, as in "Kor/3"
    // and "KOR/13". In the KSeF number it is padded to two digits, so 3 becomes 03.
    const QString number = QString("%1/%2").arg(code).arg(n);
    Add(QString("5265877635-20260302-010080DD2B%1-40").arg(n, 2, 10, QChar('0')), number,
        {2026, 3, 2}, 100 + n, code);
    expected[entry] << number;
  }
  F->show();
  F->cmbDays->setCurrentIndex(0);
  // `expected` was filled in the order of adding, so this sort lets the lists be compared without
  // reordering.
  F->cmbSort->setCurrentIndex(5); // the order they were added
  for (int entry = 1; entry <= 3; ++entry) {
    F->cmbInvType->setCurrentIndex(entry);
    EXPECT_EQ(Numbers(), expected[entry]) << F->cmbInvType->currentText().toStdString();
    if (entry == 2)
      kwtest::SaveScreenshot(F.get(), "ksef_invoices_corrections");
  }
  F->cmbInvType->setCurrentIndex(0);
  // With no kind chosen all 13 rows are back: six under VAT, six corrections and one advance.
  EXPECT_EQ(Numbers().size(), n);
}

} // namespace

namespace {

using KsefInvoicesList = ksefinvoiceslist::KsefInvoicesListT<apptest::AppDbTest>;

// The steps of this test and the two after it are methods of the fixture template, which is used
// here with AppDbTest as its base and not with KsefClientTest. To change what they check, change
// the template, which affects its other uses too.
TEST_F(KsefInvoicesList, EachOrderReadBothWaysAndAroundARowIsTheWholeOrder)
{
  EachOrderReadBothWaysAndAroundARowIsTheWholeOrder();
}

TEST_F(KsefInvoicesList, OpensOnTheRememberedRowAndKeepsTheSelectionWhileScrolling)
{
  OpensOnTheRememberedRowAndKeepsTheSelectionWhileScrolling();
}

TEST_F(KsefInvoicesList, AnOlderDatabaseGetsTheIndexesOfTheOrders)
{
  AnOlderDatabaseGetsTheIndexesOfTheOrders();
}

} // namespace
