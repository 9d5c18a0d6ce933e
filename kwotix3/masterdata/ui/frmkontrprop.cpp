/*
 * Implements the dialog that edits one contractor row supplied by the caller. Execute() copies the
 * row into the fields and runs the dialog modally. On OK, accept() checks the required texts, then
 * the two numbers, and only then writes the fields and posts; reject() cancels the row's changes.
 * FRow links these steps and is set only while Execute() runs. The tax-identifier check is
 * separate: it changes the icon and the texts around the field but does not decide whether the row
 * can be saved.
 */
#include "masterdata/ui/frmkontrprop.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "core/storedcodes.h"
#include "core/ui/fieldbounds.h"
#include "masterdata/kontrahenci.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/numberfield.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"
#include "shell/taxoffices.h"
#include "shell/ui/countrycombo.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Country used by CheckNip() when none is selected in the list. It is empty when the settings are
// absent, lack the item or cannot be read.
QString SellerCountry()
{
  TDbSettingsManager *m = DbSettingsManager();
  TDBSettings *db = m ? m->DbMain() : nullptr;
  const QString n = QStringLiteral("SprzedKodKraju");
  if (!db || !db->Exists(n))
    return QString();
  try {
    return CountryCodeForm(db->GetString(n));
  } catch (const std::exception &) {
    return QString();
  }
}

} // namespace

TfrmKontrProp::TfrmKontrProp(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmKontrProp"));
  auto edit = [this](int max) {
    auto *e = new QLineEdit(this);
    // A length of 0 means that no limit is set here.
    if (max > 0)
      e->setMaxLength(max);
    return e;
  };
  // The column name given here is the one Execute() reads and accept() writes for the same field.
  auto text = [this](const char *column) {
    auto *e = new QLineEdit(this);
    SetColumnText(e, QStringLiteral("kontrahent"), QLatin1String(column));
    return e;
  };
  auto memo = [this] {
    auto *m = new QPlainTextEdit(this);
    // Tab moves on to the next field instead of being typed into the text.
    m->setTabChangesFocus(true);
    m->setMaximumHeight(60);
    return m;
  };
  edtId = edit(0);
  edtId->setReadOnly(true);
  edtSymbol = text("symbol");
  edtNip = text("nip");
  mmoNazwa = memo();
  SetColumnText(mmoNazwa, QStringLiteral("kontrahent"), QStringLiteral("nazwa"));
  mmoAdres = memo();
  SetColumnText(mmoAdres, QStringLiteral("kontrahent"), QStringLiteral("adres"));
  edtTelefon = text("telefon");
  edtOsoba = text("osoba");
  // As long as the column's numbers: a stored term is shown whole.
  edtTermin = edit(0);
  // Signed as the column: older rows hold terms below 0, which count as none.
  SetNumberField(edtTermin, 0, true);
  NameFieldColumn(edtTermin, QStringLiteral("kontrahent"), QStringLiteral("termin"));
  edtRabat = edit(12);
  // As many decimals as the column keeps; a stored negative one still edits.
  SetNumberField(edtRabat, 4, true);
  NameFieldColumn(edtRabat, QStringLiteral("kontrahent"), QStringLiteral("rabat"));
  cmbKraj = new QComboBox(this);
  for (const TCountry &c : Countries())
    cmbKraj->addItem(c.Text());
  mmoUwagi = memo();
  SetColumnText(mmoUwagi, QStringLiteral("kontrahent"), QStringLiteral("uwagi"));
  // Lifts the 60-pixel limit set by memo(), so the remarks can fill the height of the second page.
  mmoUwagi->setMaximumHeight(QWIDGETSIZE_MAX);
  edtKonto = text("konto");
  edtWww = text("stronawww");
  edtFax = text("fax");
  edtEmail = text("email");
  btnSprawdz = new QPushButton(QStringLiteral("Sprawdź"), this);
  // Push buttons in a dialog are auto-default; without this, Enter could press the check button
  // instead of OK.
  btnSprawdz->setAutoDefault(false);
  actNipCheck = edtNip->addAction(style()->standardIcon(QStyle::SP_BrowserReload),
                                  QLineEdit::TrailingPosition);
  actNipCheck->setObjectName(QStringLiteral("actNipCheck"));
  actNipCheck->setText(QStringLiteral("Sprawdź"));
  actNipCheck->setToolTip(TKontrahenci::ClearedNipHint());
  lblNipState = new QLabel(this);
  lblNipState->setObjectName(QStringLiteral("lblNipState"));
  lblNipState->setFixedSize(20, 20);
  lblNipText = new QLabel(this);
  lblNipText->setObjectName(QStringLiteral("lblNipText"));
  lblNipText->setWordWrap(true);
  btnPomoc = new QPushButton(QStringLiteral("Pomoc"), this);
  btnPomoc->setAutoDefault(false);

  Pages = new QTabWidget(this);
  // Created without a parent because addTab() hands the page to the tab widget, and the layouts
  // move the fields onto it.
  auto *basic = new QWidget;
  auto *f1 = new QFormLayout(basic);
  f1->addRow(QStringLiteral("ID"), edtId);
  f1->addRow(QStringLiteral("Symbol"), edtSymbol);
  auto *nipRow = new QHBoxLayout;
  nipRow->addWidget(edtNip, 1);
  nipRow->addWidget(btnSprawdz);
  f1->addRow(QStringLiteral("Identyfikator podatkowy (NIP)"), nipRow);
  auto *stateRow = new QHBoxLayout;
  stateRow->addWidget(lblNipState, 0, Qt::AlignTop);
  stateRow->addWidget(lblNipText, 1);
  f1->addRow(QString(), stateRow);
  f1->addRow(QStringLiteral("Nazwa firmy lub imię i nazwisko"), mmoNazwa);
  f1->addRow(QStringLiteral("Adres (siedziba)"), mmoAdres);
  f1->addRow(QStringLiteral("Kraj"), cmbKraj);
  f1->addRow(QStringLiteral("Telefon"), edtTelefon);
  f1->addRow(QStringLiteral("Osoba kontaktowa"), edtOsoba);
  f1->addRow(QStringLiteral("Termin płatn."), edtTermin);
  f1->addRow(QStringLiteral("Rabat [%]"), edtRabat);
  Pages->addTab(basic, QStringLiteral("Podstawowe"));
  auto *extra = new QWidget;
  auto *f2 = new QFormLayout(extra);
  f2->addRow(QStringLiteral("Uwagi"), mmoUwagi);
  f2->addRow(QStringLiteral("Nr rachunku bankowego"), edtKonto);
  lblWww = new QLabel(this);
  f2->addRow(lblWww, edtWww);
  f2->addRow(QStringLiteral("Fax"), edtFax);
  f2->addRow(QStringLiteral("E-mail"), edtEmail);
  Pages->addTab(extra, QStringLiteral("Dodatkowe"));

  auto *ok = new QPushButton(QStringLiteral("&OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
  auto *main = new QVBoxLayout(this);
  main->addWidget(Pages);
  auto *buttons = OkCancelRow(ok, cancel);
  buttons->addWidget(btnPomoc);
  main->addLayout(buttons);
  setMinimumWidth(560);
  connect(ok, &QPushButton::clicked, this, &TfrmKontrProp::accept);
  connect(cancel, &QPushButton::clicked, this, &TfrmKontrProp::reject);
  connect(btnSprawdz, &QPushButton::clicked, this, &TfrmKontrProp::CheckNip);
  connect(actNipCheck, &QAction::triggered, this, &TfrmKontrProp::CheckNip);
  connect(btnPomoc, &QPushButton::clicked, this, [] {
    if (TDictWindow::ShowHelpTopic())
      TDictWindow::ShowHelpTopic()(QStringLiteral("Kontrahent"));
  });
  // A check result belongs to the exact number checked, so a change of the text returns the state
  // to cleared.
  connect(edtNip, &QLineEdit::textChanged, this,
          [this] { SetNipState(0, TKontrahenci::ClearedNipHint()); });
  SetNipState(0, TKontrahenci::ClearedNipHint());
}

// State is 1 for valid and 2 for invalid; other values show the question icon and the default text
// colour. The hint appears in three places: beside the field and as the tooltip of both the icon
// and the field.
void TfrmKontrProp::SetNipState(int State, const QString &Hint)
{
  FNipState = State;
  const QStyle::StandardPixmap icon = State == 1   ? QStyle::SP_DialogApplyButton
                                      : State == 2 ? QStyle::SP_MessageBoxCritical
                                                   : QStyle::SP_MessageBoxQuestion;
  lblNipState->setPixmap(style()->standardIcon(icon).pixmap(16, 16));
  lblNipState->setToolTip(Hint);
  lblNipText->setText(Hint);
  lblNipText->setStyleSheet(State == 1   ? QStringLiteral("color: #006400")
                            : State == 2 ? QStringLiteral("color: #b00000")
                                         : QString());
  edtNip->setToolTip(Hint);
}

void TfrmKontrProp::CheckNip()
{
  const int item = cmbKraj->currentIndex();
  // An index of -1 means no country is selected, and the seller's country is used instead.
  const QString country = item >= 0 ? ChosenCountryCode(cmbKraj) : SellerCountry();
  try {
    const auto r = TKontrahenci::CheckNip(edtNip->text(), country);
    // For a blank field the result is dropped and the state shown stays as it was.
    if (edtNip->text().trimmed().isEmpty())
      return;
    SetNipState(r.State == TKontrahenci::TNipState::Valid     ? 1
                : r.State == TKontrahenci::TNipState::Invalid ? 2
                                                              : 0,
                r.Hint);
  } catch (const std::exception &e) {
    ShowErrorBox(e); // the icon keeps its state
  }
}

// The row must already be in the edit or insert state. Returns true only when accept() has posted
// it; after false the row's changes have been cancelled.
bool TfrmKontrProp::Execute(TDbDataset &Kontrahent)
{
  FRow = &Kontrahent;
  auto text = [&Kontrahent](const char *f) {
    return Kontrahent.Field(QLatin1String(f)).toString();
  };
  const TSettings *s = ProgramSettings();
  // The caption can be replaced in the program settings, so it is read at each run and not fixed
  // in the constructor.
  lblWww->setText(s && !s->ColumnWWWName.isEmpty() ? s->ColumnWWWName
                                                   : QStringLiteral("Strona WWW"));
  const bool isNew = Kontrahent.State() == TDbDataset::dsInsert;
  setWindowTitle(isNew || text("symbol").isEmpty() ? QStringLiteral("Dane kontrahenta")
                                                   : text("symbol"));
  edtId->setText(text("kontr_id"));
  SetStoredText(edtSymbol, text("symbol"));
  SetStoredText(edtNip, text("nip"));
  mmoNazwa->setPlainText(text("nazwa"));
  mmoAdres->setPlainText(text("adres"));
  SetStoredText(edtTelefon, text("telefon"));
  SetStoredText(edtOsoba, text("osoba"));
  edtTermin->setText(text("termin"));
  // Taken back from the field and not from the row, so that accept() compares like with like.
  FShownTermin = edtTermin->text();
  const QVariant rabat = Kontrahent.Field(QStringLiteral("rabat"));
  // A missing discount shows as an empty field, which keeps it distinct from a stored 0.
  edtRabat->setText(rabat.isNull() ? QString()
                                   : StoredNumberFieldText(TAppDataModule::ToCurrency(rabat)));
  mmoUwagi->setPlainText(text("uwagi"));
  SetStoredText(edtKonto, text("konto"));
  SetStoredText(edtWww, text("stronawww"));
  SetStoredText(edtFax, text("fax"));
  SetStoredText(edtEmail, text("email"));
  SelectCountryKeeping(cmbKraj, text("kraj"));
  // Needed although setText() above can already clear the state: when the number equals the one
  // shown last time, no change signal comes and the old result would stay.
  SetNipState(0, TKontrahenci::ClearedNipHint());
  Pages->setCurrentIndex(0);
  adjustSize();
  // Centres the dialog over a visible parent, after adjustSize() has settled its size. With the
  // parent's centre at (800, 500) and a dialog of 560 by 600, rect().center() is (279, 299) and
  // the dialog moves to (521, 201).
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  edtSymbol->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  // Once the pointer is cleared, a later accept() or reject() closes the dialog without touching
  // the dataset.
  FRow = nullptr;
  return ok;
}

void TfrmKontrProp::accept()
{
  if (!FRow)
    return QDialog::accept();
  // An empty string means the required texts are in order; otherwise the message is shown and the
  // dialog stays open with nothing stored.
  const QString error = TKontrahenci::CheckRequired(edtSymbol->text(), mmoNazwa->toPlainText(),
                                                    mmoAdres->toPlainText());
  if (!error.isEmpty()) {
    MessageDlgs().bsMessageDlg(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return;
  }
  // Numbers that do not read are refused before anything is stored.
  const TFieldNumber termin = ReadNumberField(edtTermin, 0);
  // The decimals, 0 for the term and 4 for the discount, repeat those given to SetNumberField() in
  // the constructor.
  const TFieldNumber rabat = ReadNumberField(edtRabat, 4);
  if (!termin.Read || !rabat.Read) {
    // Both number fields are on the first page, so it is brought forward before one is refused.
    // When neither can be read, only the term is reported.
    Pages->setCurrentIndex(0);
    if (!termin.Read)
      RefuseNumberField(edtTermin, QStringLiteral("Termin płatn."));
    else
      RefuseNumberField(edtRabat, QStringLiteral("Rabat [%]"));
    return;
  }
  // A field that reads without a value becomes a null, not 0; a term of "14" becomes the integer
  // 14.
  const QVariant terminValue = termin.Value ? QVariant(qint64(termin.Value->Trunc())) : QVariant();
  const QVariant rabatValue = rabat.Value ? ColumnNumber(QStringLiteral("kontrahent"),
                                                         QStringLiteral("rabat"), *rabat.Value)
                                          : QVariant();
  // The second check runs only if the first passes, so one field at a time is reported.
  if (!CheckNumberFieldFits(edtTermin, QStringLiteral("kontrahent"), QStringLiteral("termin"),
                            terminValue, QStringLiteral("Termin płatn.")) ||
      !CheckNumberFieldFits(edtRabat, QStringLiteral("kontrahent"), QStringLiteral("rabat"),
                            rabatValue, QStringLiteral("Rabat [%]"))) {
    Pages->setCurrentIndex(0);
    return;
  }
  try {
    SetEditedText(*FRow, QStringLiteral("kraj"),
                  CountryCodeToStore(cmbKraj, FRow->Field(QStringLiteral("kraj")).toString()));
    SetEditedText(*FRow, QStringLiteral("symbol"), edtSymbol->text());
    SetEditedText(*FRow, QStringLiteral("nip"), edtNip->text());
    SetEditedText(*FRow, QStringLiteral("nazwa"), mmoNazwa->toPlainText());
    SetEditedText(*FRow, QStringLiteral("adres"), mmoAdres->toPlainText());
    SetEditedText(*FRow, QStringLiteral("telefon"), edtTelefon->text());
    SetEditedText(*FRow, QStringLiteral("osoba"), edtOsoba->text());
    // The term is written only when its text was changed. Shown as "14" and left alone, the stored
    // value is not touched; changed to "30" it becomes 30, and cleared it becomes null.
    if (edtTermin->text() != FShownTermin)
      FRow->SetField(QStringLiteral("termin"), terminValue);
    FRow->SetField(QStringLiteral("rabat"), rabatValue);
    SetEditedText(*FRow, QStringLiteral("uwagi"), mmoUwagi->toPlainText(), true);
    SetEditedText(*FRow, QStringLiteral("konto"), edtKonto->text());
    SetEditedText(*FRow, QStringLiteral("stronawww"), edtWww->text());
    SetEditedText(*FRow, QStringLiteral("fax"), edtFax->text());
    SetEditedText(*FRow, QStringLiteral("email"), edtEmail->text());
    FRow->Post();
  } catch (const std::exception &e) {
    // The library's own exceptions carry their text in Message(); for others what() is read as
    // UTF-8.
    const auto *ke = dynamic_cast<const Exception *>(&e);
    MessageDlgs().bsMessageDlg(
        QStringLiteral("Nastąpił błąd w trakcie zapisywania danych. Treść błędu:\n") +
            (ke ? ke->Message() : QString::fromUtf8(e.what())),
        TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    // The dialog stays open with the texts as typed and FRow still set, so OK can be tried again
    // or the changes dropped with Cancel.
    return;
  }
  // Reached only after a successful Post(), which is why a true result of Execute() means the row
  // was stored.
  QDialog::accept();
}

// Esc and closing the window end here too, so a row left in edit or insert state by the caller is
// cancelled on these ways out as well.
void TfrmKontrProp::reject()
{
  if (FRow)
    FRow->Cancel();
  QDialog::reject();
}
