#include "masterdata/ui/frmstorageprop.h"

#include "core/columnbounds.h"
#include "core/columntext.h"
#include "core/helptopics.h"
#include "core/storedkeys.h"
#include "core/user.h"
#include "core/variablelist.h"
#include "masterdata/currencycode.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmwalprop.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"
#include "shell/ui/windowplace.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString KHelpTopic = QStringLiteral("Magazyn");
} // namespace

TfrmStorageProp::TfrmStorageProp(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmStorageProp"));
  auto memo = [this] {
    auto *m = new QPlainTextEdit(this);
    m->setTabChangesFocus(true);
    m->setMaximumHeight(70);
    return m;
  };
  auto bold = [this] {
    auto *l = new QLabel(this);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
  };
  edtSymbol = new QLineEdit(this);
  SetColumnText(edtSymbol, QStringLiteral("storage"), QStringLiteral("symbol"));
  edtName = new QLineEdit(this);
  SetColumnText(edtName, QStringLiteral("storage"), QStringLiteral("name"));
  // The code is read by the currency rule at OK: blanks typed around it
  // must not cut it first.
  edtCurrency = new QLineEdit(this);
  mmoDescription = memo();
  mmoAddress = memo();
  lblId = bold();
  lblAdded = bold();
  lblAddedBy = bold();
  btnOk = new QPushButton(QStringLiteral("&OK"), this);
  btnCancel = new QPushButton(QStringLiteral("&Anuluj"), this);
  btnHelp = new QPushButton(QStringLiteral("Pomoc"), this);
  btnHelp->setAutoDefault(false);

  auto *info = new QHBoxLayout;
  info->addWidget(new QLabel(QStringLiteral("ID:"), this));
  info->addWidget(lblId);
  info->addSpacing(12);
  info->addWidget(new QLabel(QStringLiteral("Dodano:"), this));
  info->addWidget(lblAdded);
  info->addWidget(new QLabel(QStringLiteral("przez"), this));
  info->addWidget(lblAddedBy);
  info->addStretch(1);
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Symbol"), edtSymbol);
  form->addRow(QStringLiteral("Nazwa"), edtName);
  form->addRow(QStringLiteral("Kod waluty"), edtCurrency);
  form->addRow(QStringLiteral("Opis"), mmoDescription);
  form->addRow(QStringLiteral("Adres"), mmoAddress);
  auto *main = new QVBoxLayout(this);
  main->addLayout(info);
  main->addLayout(form);
  auto *buttons = OkCancelRow(btnOk, btnCancel);
  buttons->addWidget(btnHelp);
  main->addLayout(buttons);
  setMinimumWidth(420);

  connect(btnOk, &QPushButton::clicked, this, &TfrmStorageProp::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmStorageProp::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] {
    if (TDictWindow::ShowHelpTopic())
      TDictWindow::ShowHelpTopic()(KHelpTopic);
  });
}

void TfrmStorageProp::LoadRow()
{
  auto text = [this](const char *f) { return FRow->Field(QLatin1String(f)).toString(); };
  if (FRow->State() == TDbDataset::dsInsert) {
    setWindowTitle(QStringLiteral("Dane magazynu"));
    FRow->SetField(QStringLiteral("currency"), QStringLiteral("PLN"));
    FRow->SetField(QStringLiteral("added_by"), CurrentUser().UserId());
  } else {
    setWindowTitle(QStringLiteral("Dane magazynu ") + text("symbol"));
  }
  SetStoredText(edtSymbol, text("symbol"));
  SetStoredText(edtName, text("name"));
  edtCurrency->setText(text("currency"));
  mmoDescription->setPlainText(text("description"));
  mmoAddress->setPlainText(text("address"));
  lblId->setText(text("stor_id"));
  const QVariant added = FRow->Field(QStringLiteral("added"));
  const QDateTime at = added.toDateTime();
  lblAdded->setText(at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                 : added.toString());
  lblAddedBy->setText(text("added_by"));
}

bool TfrmStorageProp::Execute(TDbDataset &Storage)
{
  FRow = &Storage;
  LoadRow();
  adjustSize();
  CenterOver(this, parentWidget());
  edtSymbol->setFocus();
  // No help page is shipped for this dialog; an unknown topic would end the
  // program from the button's handler.
  const TVariableList *topics = HelpTopics();
  btnHelp->setEnabled(topics && topics->Exists(KHelpTopic));
  const bool ok = exec() == QDialog::Accepted;
  FRow = nullptr;
  return ok;
}

void TfrmStorageProp::accept()
{
  if (!FRow)
    return QDialog::accept();
  // The symbol goes into every document number; an empty one would pass
  // the table's NOT NULL as an empty text. A text left as shown is kept as
  // stored, blanks and all.
  const auto typed = [this](QLineEdit *e, const char *column) {
    const QString t = e->text();
    return FRow->State() == TDbDataset::dsEdit &&
                   ShowsStoredText(FRow->Field(QLatin1String(column)), t)
               ? t
               : t.trimmed();
  };
  const QString symbol = typed(edtSymbol, "symbol"), name = typed(edtName, "name");
  // The caller stores the row once the dialog closed: a text its column
  // cannot hold is refused here, with the dialog open (one kept as stored
  // passes, as the store's check lets it).
  const auto tooLong = [this](const char *column, const QString &text) {
    const QLatin1String c(column);
    return FRow->State() == TDbDataset::dsEdit && text == FRow->Field(c).toString()
               ? QString()
               : ColumnLengthError(QStringLiteral("storage"), c, text);
  };
  // Every document of the store takes this currency: it must be a code of
  // the currency table (the one stored stays even when the table lost it).
  QString currency = TypedCurrencyCode(edtCurrency->text());
  QString error;
  QWidget *at = nullptr;
  if (ColumnTextIsBlank(QStringLiteral("storage"), QStringLiteral("symbol"), symbol)) {
    error = QStringLiteral("Proszę podać symbol magazynu.");
    at = edtSymbol;
  } else if (ColumnTextIsBlank(QStringLiteral("storage"), QStringLiteral("name"), name)) {
    error = QStringLiteral("Proszę podać nazwę magazynu.");
    at = edtName;
  } else if (error = tooLong("symbol", symbol); !error.isEmpty()) {
    at = edtSymbol;
  } else if (error = tooLong("name", name); !error.isEmpty()) {
    at = edtName;
  } else if (currency.isEmpty()) {
    error = QStringLiteral("Proszę podać kod waluty magazynu (pole \"Kod waluty\").");
    at = edtCurrency;
  } else {
    try {
      // Compared as the name's unique key on MariaDB compares, on both
      // engines; the message names the store that has it.
      TDbConnection &c = DictConnection(*FRow);
      const QVariant id = FRow->Field(QStringLiteral("stor_id"));
      const QString stored = ColumnText(QStringLiteral("storage"), QStringLiteral("currency"),
                                        FRow->Field(QStringLiteral("currency")).toString());
      // A code of the table is found as the table's key compares it, and
      // taken as the table holds it.
      bool known = true;
      if (const std::optional<QString> code = CurrencyTableCode(c, currency))
        currency = *code;
      else
        known = IsCurrencyCodeForm(currency) && currency == stored.toUpper();
      // A name kept exactly as stored makes no new entry: an older
      // program's twin beside it stays editable.
      const bool nameKept = !id.isNull() && name == FRow->Field(QStringLiteral("name")).toString();
      const std::optional<QString> taken =
          nameKept ? std::nullopt
                   : StoredDictionaryEntry(c, QStringLiteral("storage"), QStringLiteral("name"),
                                           name, QStringLiteral("stor_id"),
                                           id.isNull() ? qint64(-1) : id.toLongLong());
      if (taken) {
        error = DuplicateRowMessage(QStringLiteral("storage"), {{QStringLiteral("name"), *taken}});
        at = edtName;
      } else if (!known) {
        error = CurrencyCodeRefusal(currency, QStringLiteral("Kod waluty"));
        at = edtCurrency;
      }
    } catch (const std::exception &e) {
      ShowErrorBox(e);
      return;
    }
  }
  if (!error.isEmpty()) {
    MessageDlgs().bsMessageDlg(error, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    at->setFocus();
    return;
  }
  try {
    SetEditedText(*FRow, QStringLiteral("symbol"), symbol);
    SetEditedText(*FRow, QStringLiteral("name"), name);
    SetEditedText(*FRow, QStringLiteral("currency"), currency);
    SetEditedText(*FRow, QStringLiteral("description"), mmoDescription->toPlainText(), true);
    SetEditedText(*FRow, QStringLiteral("address"), mmoAddress->toPlainText(), true);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  QDialog::accept();
}
