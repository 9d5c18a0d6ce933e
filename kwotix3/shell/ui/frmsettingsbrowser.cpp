/*
 * Shows the settings manager's three variable lists as name and value tables, and lets one
 * variable at a time be edited or deleted. A click remembers the page and the variable's name, and
 * editing or deleting looks the variable up again by that name, since the table rows are thrown
 * away on each refill. For an edit the inspector lends the item's address to a single reused
 * dialog, which loads its inputs from it and writes them back on OK. The tables are then refilled
 * from the lists, which remain the only source of what is shown.
 */
#include "shell/ui/frmsettingsbrowser.h"

#include "core/columntext.h"
#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/numbertext.h"
#include "core/ui/dateedit.h"
#include "core/ui/fieldbounds.h"
#include "shell/messagedlg.h"
#include "shell/settingvaluetext.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <limits>

#include <cmath>

namespace {
// Indexed by the TDataType value: LoadData picks the button by the type's number and StoreData
// casts the button's index back to a type. The order must therefore follow the enum.
const char *const KTypeCaptions[8] = {"Pusta",
                                      "Tekstowa (string)",
                                      "Całkowita (integer)",
                                      "Walutowa (currency)",
                                      "Naturalna (double)",
                                      "Logiczna (bool)",
                                      "Binarna (binary)",
                                      "Data i czas (datetime)"};
} // namespace

TfrmInspectEditor::TfrmInspectEditor(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmInspectEditor"));
  setWindowTitle(QStringLiteral("Edycja zmiennej"));
  auto *g = new QGridLayout(this);
  lblName = new QLabel(this);
  g->addWidget(lblName, 0, 0, 1, 2);
  mmoText = new QPlainTextEdit(this);
  edtInteger = new QLineEdit(this);
  edtCurrency = new QLineEdit(this);
  edtDouble = new QLineEdit(this);
  chkBool = new QCheckBox(QStringLiteral("Prawda"), this);
  mmoBinary = new QPlainTextEdit(this);
  mmoBinary->setReadOnly(true);
  auto *dt = new QWidget(this);
  auto *dl = new QGridLayout(dt);
  dl->setContentsMargins(0, 0, 0, 0);
  dtpDate = new TDateEdit(QStringLiteral("Data"), dt);
  dtpTime = new TTimeEdit(QStringLiteral("Czas"), dt);
  chkTime = new QCheckBox(dt);
  edtDateNumber = new QLineEdit(dt);
  dl->addWidget(dtpDate, 0, 0);
  dl->addWidget(chkTime, 0, 1);
  dl->addWidget(dtpTime, 0, 2);
  dl->addWidget(edtDateNumber, 1, 0, 1, 3);
  // What each number field edits, as the value's type holds it (a date as
  // days since 1899-12-30, from the first day to the last).
  NameFieldValue(edtInteger, QStringLiteral("ustawienie:Integer"), INT_MIN, INT_MAX);
  NameFieldValue(edtCurrency, QStringLiteral("ustawienie:Currency"), -KMaxAmount, KMaxAmount, 4);
  NameFieldValue(edtDouble, QStringLiteral("ustawienie:Double"),
                 std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max(), 15);
  NameFieldValue(edtDateNumber, QStringLiteral("ustawienie:DateTime"), -693593, 2958465.99999, 15);
  // textEdited comes only from the user's typing, so the setText in LoadData does not run this.
  // StoreData reads the date and time pickers and not this text, so a typed number takes effect
  // only by moving them here.
  connect(edtDateNumber, &QLineEdit::textEdited, this, [this](const QString &t) {
    // Typed as the program writes numbers: a comma or a point, blanks
    // between thousands.
    const QString n = NumberText(t);
    // Half-typed input such as an empty text or a lone minus does not match, and the pickers keep
    // their last value; "12." and "12.5" both pass.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]*)?$"));
    bool ok = number.match(n).hasMatch();
    const double v = ok ? n.toDouble(&ok) : 0;
    if (!ok)
      return;
    // The whole part is the day and the rest the time: 45000.75 gives day 45000 and 0.75 *
    // 86400000 = 64800000 ms, which is 18:00.
    const double day = std::floor(v);
    dtpDate->setDate(kwdt::ToQDate(day));
    // A fraction just below 1 can round up to 86400000 ms, which QTime does not accept as a time
    // of day; the remainder turns it into 0, so the picker gets 00:00.
    dtpTime->setTime(
        QTime::fromMSecsSinceStartOfDay(int(std::llround((v - day) * 86400000.0)) % 86400000));
  });
  // Parallel to the captions, one input for each type; the empty type has none. Row 0 holds the
  // name, so type i sits in row i + 1 and the buttons go below in row 9.
  QWidget *inputs[8] = {nullptr,   mmoText, edtInteger, edtCurrency,
                        edtDouble, chkBool, mmoBinary,  dt};
  for (int i = 0; i < 8; ++i) {
    rbType[i] = new QRadioButton(QString::fromUtf8(KTypeCaptions[i]), this);
    g->addWidget(rbType[i], i + 1, 0);
    if (inputs[i])
      g->addWidget(inputs[i], i + 1, 1);
  }
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmInspectEditor::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  g->addWidget(buttons, 9, 0, 1, 2);
}

void TfrmInspectEditor::LoadData()
{
  if (!EditedData)
    return;
  const TData &d = *EditedData;
  lblName->setText(QStringLiteral("Zmienna: ") + d.Name());
  // There are only eight buttons, so a type numbered beyond stDateTime is shown as binary instead
  // of indexing past the array.
  const int t = d.DataType() <= stDateTime ? int(d.DataType()) : int(stBinary);
  rbType[t]->setChecked(true);
  // The dialog is reused for one variable after another, so text left from the previous one has to
  // go first.
  for (QLineEdit *e : {edtInteger, edtCurrency, edtDouble, edtDateNumber})
    e->clear();
  mmoText->clear();
  // The raw payload is shown whatever the type, so it can be read even when the typed getters
  // below throw.
  mmoBinary->setPlainText(kwconv::BinaryToStr(d.Payload()));
  chkBool->setChecked(false);
  try {
    switch (d.DataType()) {
    case stString:
      mmoText->setPlainText(d.GetAsString());
      break;
    case stInteger:
      edtInteger->setText(d.GetAsString());
      break;
    case stCurrency:
      edtCurrency->setText(d.GetAsString());
      break;
    case stDouble:
      edtDouble->setText(d.GetAsString());
      break;
    case stBool:
      chkBool->setChecked(d.GetAsBoolean());
      break;
    case stDateTime: {
      const double v = d.GetAsDateTime();
      edtDateNumber->setText(
          QString::number(v, 'g', 15).replace(u'.', FormatSettings().DecimalSeparator));
      const double day = std::floor(v);
      dtpDate->setDate(kwdt::ToQDate(day));
      dtpTime->setTime(
          QTime::fromMSecsSinceStartOfDay(int(std::llround((v - day) * 86400000.0)) % 86400000));
      // The time counts as used only when the stored value has a fraction: 45000 leaves the box
      // clear, 45000.75 ticks it.
      chkTime->setChecked(v != day);
      break;
    }
    default:
      break;
    }
  } catch (const std::exception &) {
    // A damaged payload: the inputs stay empty.
  }
}

// Needs EditedData set; accept checks that before calling. Numbers are handed over as typed text,
// and a refusal arrives as an exception, which is shown to the user and turned into false.
bool TfrmInspectEditor::StoreData()
{
  TInspectInput in;
  for (int i = 0; i < 8; ++i)
    if (rbType[i]->isChecked())
      in.Type = TDataType(i);
  switch (in.Type) {
  case stString: {
    // A text shown untouched keeps the line ends it was stored with.
    in.Text = mmoText->toPlainText();
    // Only a variable that already was a string has an old text to compare with; after a change of
    // type the typed text goes in as it is.
    if (EditedData->DataType() == stString)
      in.Text = KeptText(EditedData->GetAsString(), in.Text);
    break;
  }
  case stInteger:
    in.Text = edtInteger->text();
    break;
  case stCurrency:
    in.Text = edtCurrency->text();
    break;
  case stDouble:
    in.Text = edtDouble->text();
    break;
  default:
    break;
  }
  in.Bool = chkBool->isChecked();
  in.Date = dtpDate->date();
  in.Time = dtpTime->time();
  in.UseTime = chkTime->isChecked();
  try {
    StoreInspectInput(*EditedData, in);
  } catch (const Exception &e) {
    MessageDlgs().bsMessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return false;
  }
  return true;
}

// OK closes the dialog only when the value was stored. After a refusal it stays open with the
// input intact, so the user can correct it.
void TfrmInspectEditor::accept()
{
  if (!EditedData || StoreData())
    QDialog::accept();
}

TfrmInspect::TfrmInspect(QWidget *parent) : QWidget(parent, Qt::Window)
{
  setObjectName(QStringLiteral("frmInspect"));
  setWindowTitle(QStringLiteral("Settings Inspector"));
  // Closing frees the window together with its child timer and editor, so a pointer to it must not
  // be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  auto *l = new QVBoxLayout(this);
  auto *tb = new QToolBar(this);
  btnRefresh = new QToolButton(tb);
  btnRefresh->setText(QStringLiteral("Odświeżanie"));
  btnRefresh->setCheckable(true);
  btnEdit = new QToolButton(tb);
  btnEdit->setText(QStringLiteral("Edytuj"));
  btnDelete = new QToolButton(tb);
  btnDelete->setText(QStringLiteral("Usuń"));
  tb->addWidget(btnRefresh);
  tb->addWidget(btnEdit);
  tb->addWidget(btnDelete);
  l->addWidget(tb);
  Pages = new QTabWidget(this);
  const char *titles[3] = {"DbMain", "RegMain", "RegForms"};
  for (int i = 0; i < 3; ++i) {
    Grid[i] = new QTableWidget(0, 2, Pages);
    Grid[i]->setHorizontalHeaderLabels({QStringLiteral("Nazwa"), QStringLiteral("Wartość")});
    Grid[i]->horizontalHeader()->setStretchLastSection(true);
    // Setting names are long; show them whole.
    Grid[i]->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Grid[i]->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid[i]->setSelectionBehavior(QAbstractItemView::SelectRows);
    Pages->addTab(Grid[i], QLatin1String(titles[i]));
    connect(Grid[i], &QTableWidget::cellClicked, this, [this, i](int row, int) { Select(i, row); });
    connect(Grid[i], &QTableWidget::cellDoubleClicked, this, [this, i](int row, int) {
      Select(i, row);
      EditSelected();
    });
  }
  l->addWidget(Pages);
  Timer = new QTimer(this);
  Timer->setInterval(500);
  connect(Timer, &QTimer::timeout, this, &TfrmInspect::FillGrids);
  // Polling runs only while the button is down; otherwise the tables change after an edit or a
  // delete.
  connect(btnRefresh, &QToolButton::toggled, this, [this](bool on) {
    if (on)
      Timer->start();
    else
      Timer->stop();
  });
  connect(btnEdit, &QToolButton::clicked, this, &TfrmInspect::EditSelected);
  connect(btnDelete, &QToolButton::clicked, this, &TfrmInspect::DeleteSelected);
  Editor = new TfrmInspectEditor(this);
  resize(640, 480);
  FillGrids();
}

// Asked anew on each use and not cached. Null means there is nothing to show or edit: no manager,
// no DbMain list, or a page outside 0 to 2.
TVariableList *TfrmInspect::ListOf(int Page) const
{
  TDbSettingsManager *m = DbSettingsManager();
  if (!m)
    return nullptr;
  switch (Page) {
  case 0:
    return m->DbMain();
  case 1:
    return &m->RegMain();
  case 2:
    return &m->RegForms();
  }
  return nullptr;
}

void TfrmInspect::FillGrids()
{
  for (int i = 0; i < 3; ++i) {
    QTableWidget *g = Grid[i];
    // Emptied before the list is checked, so a page whose list has gone shows no stale rows.
    g->setRowCount(0);
    TVariableList *list = ListOf(i);
    if (!list)
      continue;
    g->setRowCount(list->Count());
    for (int r = 0; r < list->Count(); ++r) {
      const TData &d = list->GetItem(r);
      g->setItem(r, 0, new QTableWidgetItem(d.Name()));
      g->setItem(r, 1, new QTableWidgetItem(InspectValueText(d)));
    }
  }
}

void TfrmInspect::Select(int Page, int Row)
{
  SelectedPage = Page;
  QTableWidgetItem *it = Grid[Page]->item(Row, 0);
  // The name is copied because the next refill deletes the item; a cell without an item gives an
  // empty name.
  SelectedValueName = it ? it->text() : QString();
}

void TfrmInspect::EditSelected()
{
  TVariableList *list = SelectedList();
  // The variable may have vanished since the click, as the lists can change between refills.
  if (!list || !list->Exists(SelectedValueName))
    return;
  // Points into the list itself, so OK changes the stored variable directly. The address is lent
  // only while the dialog runs and is cleared afterwards.
  Editor->EditedData = &list->GetItemByName(SelectedValueName);
  Editor->LoadData();
  Editor->exec();
  Editor->EditedData = nullptr;
  FillGrids();
}

void TfrmInspect::DeleteSelected()
{
  // Deletes at once, without asking. The remembered name stays behind, which is why its existence
  // is checked each time.
  if (TVariableList *list = SelectedList(); list && list->Exists(SelectedValueName))
    list->Delete(SelectedValueName);
  FillGrids();
}
