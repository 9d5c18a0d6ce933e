/*
 * Sends a sales document by e-mail as a PDF or HTML attachment. SendMessage() drives the whole
 * run: it takes the document from its window, fills the form, waits for the user, offers to store
 * the typed address, then creates the attachment, builds the message and passes it to the SMTP
 * code behind a progress window. The form's defaults and the mail account come from the settings
 * list behind Db(), which may be absent. Errors travel as exceptions up to the handler in
 * RegisterSendMail(), while false from SendMessage() means the user cancelled.
 */
#include "printing/ui/frmsendmail.h"

#include "core/appdatamodule.h"
#include "core/appschema.h"
#include "core/columnbounds.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/pathtool.h"
#include "core/settings.h"
#include "core/userfile.h"
#include "core/variablelist.h"
#include "documents/doksprzedazy.h"
#include "platform/portnumber.h"
#include "printing/htmldocument.h"
#include "shell/messagedlg.h"
#include "shell/protectedsettings.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/frmprogress.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Documents in this currency have nothing to convert, so the conversion switch is disabled for
// them.
const QString KPLN = QStringLiteral("PLN");

// Removes a file when it goes out of scope.
struct TFileRemover
{
  QString Path;
  // Runs on a normal return and when an exception passes through; an empty Path means there is
  // nothing to delete.
  ~TFileRemover()
  {
    if (!Path.isEmpty())
      QFile::remove(Path);
  }
};

// Builds a titled box of radio buttons whose group ids equal the item positions, so the second
// item has id 1. Other methods compare checkedId() with these numbers, so reordering the items
// changes what they mean. Nothing is checked at first, and checkedId() is then -1. The box owns
// the group handed back through the reference.
QGroupBox *RadioGroup(QWidget *parent, const QString &title, const QStringList &items,
                      QButtonGroup *&group)
{
  auto *box = new QGroupBox(title, parent);
  auto *l = new QVBoxLayout(box);
  group = new QButtonGroup(box);
  for (int i = 0; i < items.size(); ++i) {
    auto *b = new QRadioButton(items[i], box);
    group->addButton(b, i);
    l->addWidget(b);
  }
  return box;
}

// The SMTP port as stored; nothing stored is the usual 587. A value no
// port is (an older program's or a hand-edited file's 0, -1, 70000, a text)
// stops the sending before anything connects.
int StoredSmtpPort(const QString &Stored)
{
  // A value of blanks alone counts as nothing stored.
  if (Stored.trimmed().isEmpty())
    return TSmtpSettings().Port;
  if (const auto port = PortNumber(Stored))
    return *port;
  throw Exception(QStringLiteral("Ustawienie \"Numer portu serwera SMTP\" ma wartość \"%1\", a "
                                 "numer portu to liczba całkowita od 1 do 65535 (zwykle 587 lub "
                                 "465). Popraw je w ustawieniach programu (zakładka Poczta). "
                                 "Wiadomość nie została wysłana.")
                      .arg(Stored.trimmed()));
}

} // namespace

TfrmSendMail::TfrmSendMail(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmSendMail"));
  setWindowTitle(QStringLiteral("Wyślij dokument"));
  HtmlDocument = [](TDokSprzedazy &d, int mode) { return MakeHtmlDocument(d, mode); };
  // The list is looked up on each call and not kept, so a manager that appears, goes away or
  // changes its list later is respected.
  DbSettings = []() -> TVariableList * {
    TDbSettingsManager *m = DbSettingsManager();
    return m ? m->DbMain() : nullptr;
  };

  lblDocument = new QLabel(this);
  lblDocument->setObjectName(QStringLiteral("lblDocument"));
  QFont f = lblDocument->font();
  f.setBold(true);
  lblDocument->setFont(f);
  auto edit = [this](const char *name) {
    auto *e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    return e;
  };
  edtTo = edit("edtTo");
  edtToName = edit("edtToName");
  edtCopyTo = edit("edtCopyTo");
  edtCopyToName = edit("edtCopyToName");
  edtSubject = edit("edtSubject");
  mmoBody = new QPlainTextEdit(this);
  mmoBody->setObjectName(QStringLiteral("mmoBody"));
  cbxSendCopy = new QCheckBox(QStringLiteral("Kopia do:"), this);
  cbxSendCopy->setObjectName(QStringLiteral("cbxSendCopy"));
  cbxDispositionNotification =
      new QCheckBox(QStringLiteral("Żądaj potwierdzenia doręczenia"), this);
  cbxDispositionNotification->setObjectName(QStringLiteral("cbxDispositionNotification"));
  cbxDisableCurrencyConvert = new QCheckBox(QStringLiteral("Wyłącz przeliczanie waluty"), this);
  cbxDisableCurrencyConvert->setObjectName(QStringLiteral("cbxDisableCurrencyConvert"));
  rdgFileFormat = RadioGroup(this, QStringLiteral("Format załącznika"),
                             {QStringLiteral("PDF"), QStringLiteral("HTML")}, FileFormats);
  rdgFileFormat->setObjectName(QStringLiteral("rdgFileFormat"));
  rdgOrigCopy = RadioGroup(
      this, QStringLiteral("Eksportuj z napisem:"),
      {QStringLiteral("Oryginał"), QStringLiteral("Kopia"), QStringLiteral("Oryginał/kopia")},
      OrigCopy);
  rdgOrigCopy->setObjectName(QStringLiteral("rdgOrigCopy"));

  btnPreview = new QPushButton(QStringLiteral("&Podgląd"), this);
  btnSettings = new QPushButton(QStringLiteral("&Ustawienia"), this);
  btnOK = new QPushButton(QStringLiteral("&Wyślij"), this);
  btnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  btnPreview->setObjectName(QStringLiteral("btnPreview"));
  btnSettings->setObjectName(QStringLiteral("btnSettings"));
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnOK->setDefault(true);

  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Dokument:"), lblDocument);
  form->addRow(QStringLiteral("Do (adres):"), edtTo);
  form->addRow(QStringLiteral("Nazwa odbiorcy:"), edtToName);
  // The check box stands in the label column and so serves as the caption of the address field.
  form->addRow(cbxSendCopy, edtCopyTo);
  form->addRow(QStringLiteral("Nazwa (kopia):"), edtCopyToName);
  form->addRow(QStringLiteral("Temat:"), edtSubject);
  auto *choices = new QHBoxLayout;
  choices->addWidget(rdgFileFormat);
  choices->addWidget(rdgOrigCopy);
  auto *checks = new QVBoxLayout;
  checks->addWidget(cbxDispositionNotification);
  checks->addWidget(cbxDisableCurrencyConvert);
  checks->addStretch();
  choices->addLayout(checks);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnPreview);
  buttons->addWidget(btnSettings);
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto *main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addWidget(new QLabel(QStringLiteral("Treść wiadomości:"), this));
  main->addWidget(mmoBody, 1);
  main->addLayout(choices);
  main->addLayout(buttons);
  resize(560, 520);

  connect(cbxSendCopy, &QCheckBox::toggled, this, &TfrmSendMail::cbxSendCopyClick);
  connect(btnOK, &QPushButton::clicked, this, &TfrmSendMail::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmSendMail::reject);
  // Exceptions are caught here because they must not leave a slot and pass through Qt's event
  // loop.
  connect(btnPreview, &QPushButton::clicked, this, [this] {
    try {
      btnPreviewClick();
    } catch (const std::exception &e) {
      MessageDlgs().bsMessageDlg(TDokument::ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    }
  });
  connect(btnSettings, &QPushButton::clicked, this, [this] {
    if (OpenSettings)
      OpenSettings();
  });
}

// Null when no provider is set or the provider has no list; callers test for it.
TVariableList *TfrmSendMail::Db() const
{
  return DbSettings ? DbSettings() : nullptr;
}

// Returns an empty string alike for an absent list, an unknown name and an empty value, so callers
// need just one check.
QString TfrmSendMail::DbString(const char *Name) const
{
  TVariableList *db = Db();
  const QString n = QLatin1String(Name);
  return db && db->Exists(n) && !db->IsEmpty(n) ? db->GetString(n) : QString();
}

void TfrmSendMail::cbxSendCopyClick()
{
  const bool on = cbxSendCopy->isChecked();
  edtCopyTo->setEnabled(on);
  edtCopyToName->setEnabled(on);
}

// Chooses the print mode for the attachment. A document that carries original/copy marks gives the
// id of the chosen mark, so "Kopia" gives 1. Other documents give 3, or 4 when conversion is to be
// left out: a EUR document with a positive rate and DokCurrEnableConvert on gives 4 with the box
// ticked and 3 with it clear.
int TfrmSendMail::GetSendPrintMode() const
{
  if (!Dok)
    return 3;
  if (Dok->DokShowOrigCopy(Dok->DataWyst())) {
    // The values 0 to 2 already stand for the mark, so the conversion choice travels through the
    // program settings. It is written on every call, ticked or not, which overwrites the choice of
    // the previous document. The method therefore has an effect outside the dialog although it is
    // const.
    if (TSettings *ps = ProgramSettings())
      ps->DisableCurrencyConvertOneSheet = cbxDisableCurrencyConvert->isChecked();
    const int i = OrigCopy->checkedId();
    return i >= 0 && i <= 2 ? i : 3;
  }
  if (Dok->Waluta() != KPLN && Dok->Kurs() > Currency() &&
      Dok->StngOn(QStringLiteral("DokCurrEnableConvert")) && cbxDisableCurrencyConvert->isChecked())
    return 4;
  return 3;
}

// Sets the form for the current document, so Dok and FRecipient must be set first. The dialog is
// reused between documents, and what is not reset here carries over from the last one.
void TfrmSendMail::FillForm()
{
  TVariableList *db = Db();
  if (db)
    db->AddEmptyItems(QStringLiteral("DefaultSendAttachmentFormat DefaultSendPrintMode "
                                     "DefaultSendCCMailAddress DefaultSendCCMailName "
                                     "DefaultDisposNotification "
                                     "DefaultSendDisableCurrencyConvert"));
  // A missing or empty entry reads as false, so GetBoolean() is not asked to interpret an empty
  // value.
  auto flag = [db](const char *n) {
    const QString k = QLatin1String(n);
    return db && db->Exists(k) && !db->IsEmpty(k) && db->GetBoolean(k);
  };
  const QString caption = Dok->DokTitleCaption();
  edtTo->setText(FRecipient.Address);
  edtToName->setText(FRecipient.Name);
  // The copy is off each time, even when a copy address is stored; the address is filled in just
  // to be at hand.
  cbxSendCopy->setChecked(false);
  edtCopyTo->setText(DbString("DefaultSendCCMailAddress"));
  edtCopyToName->setText(DbString("DefaultSendCCMailName"));
  // Called directly because clearing an already clear box emits no signal, and the copy fields
  // would then stay enabled.
  cbxSendCopyClick();
  edtSubject->setText(caption);
  lblDocument->setText(caption);
  cbxDispositionNotification->setChecked(flag("DefaultDisposNotification"));
  const bool marks = Dok->DokShowOrigCopy(Dok->DataWyst());
  rdgOrigCopy->setEnabled(marks);
  // No button has the id -1, so without a stored mode the code below falls back to the first one.
  // A stored number outside 0 to 2 ends the same way, while 2 checks "Oryginał/kopia".
  int mode = -1;
  if (db && db->Exists(QStringLiteral("DefaultSendPrintMode")) &&
      !db->IsEmpty(QStringLiteral("DefaultSendPrintMode")))
    mode = db->GetInteger(QStringLiteral("DefaultSendPrintMode"));
  if (QAbstractButton *b = OrigCopy->button(mode))
    b->setChecked(true);
  else if (QAbstractButton *first = OrigCopy->button(0))
    first->setChecked(true);
  // Other or missing values keep the format chosen last in this dialog, and PDF is used the first
  // time.
  const QString format = DbString("DefaultSendAttachmentFormat");
  if (format == u"PDF")
    FileFormats->button(0)->setChecked(true);
  else if (format == u"HTML")
    FileFormats->button(1)->setChecked(true);
  else if (!FileFormats->checkedButton())
    FileFormats->button(0)->setChecked(true);
  cbxDisableCurrencyConvert->setEnabled(Dok->Waluta() != KPLN);
  cbxDisableCurrencyConvert->setChecked(flag("DefaultSendDisableCurrencyConvert"));
  // Records the values as the controls show them now, fallbacks included. It must come after the
  // controls are set, as RememberChoices() relies on these records to tell what the user changed.
  FChoices.Shown(QStringLiteral("DefaultSendAttachmentFormat"), AttachmentFormatChoice());
  FChoices.Shown(QStringLiteral("DefaultDisposNotification"),
                 cbxDispositionNotification->isChecked());
  FChoices.Shown(QStringLiteral("DefaultSendPrintMode"), PrintModeChoice());
  FChoices.Shown(QStringLiteral("DefaultSendDisableCurrencyConvert"),
                 cbxDisableCurrencyConvert->isChecked());
  mmoBody->setPlainText(QStringLiteral("W załączeniu przesyłam dokument:\n") + caption);
  // Puts the middle of the dialog over the middle of the parent's window. With that middle at
  // (800, 500) and a dialog of 560 by 520, whose own centre is (279, 259), the corner goes to
  // (521, 241).
  if (QWidget *m = parentWidget() ? parentWidget()->window() : nullptr)
    move(m->geometry().center() - rect().center());
}

// Checks the addresses before letting the dialog close. Each early return skips QDialog::accept(),
// so the form stays open with the focus on the field at fault.
void TfrmSendMail::accept()
{
  if (edtTo->text().trimmed().isEmpty()) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Nie podano adresu email odbiorcy."),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    edtTo->setFocus();
    return;
  }
  // An address that could add header lines or recipients never leaves.
  for (QLineEdit *e : {edtTo, edtCopyTo}) {
    // The copy address is skipped under the same condition that keeps it out of Message(), so an
    // unused address cannot block the sending.
    if (e == edtCopyTo && (!cbxSendCopy->isChecked() || e->text().trimmed().isEmpty()))
      continue;
    if (!IsSendableAddress(e->text())) {
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Niepoprawny adres e-mail: \"%1\".").arg(e->text().trimmed()),
          TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
      e->setFocus();
      return;
    }
  }
  // Stored before anything is sent, so the choices survive a failed delivery.
  RememberChoices();
  QDialog::accept();
}

void TfrmSendMail::RememberChoices()
{
  TVariableList *db = Db();
  if (!db)
    return;
  // Only what the user changed: a choice left as shown stays as stored.
  FChoices.Remember(*db, QStringLiteral("DefaultSendAttachmentFormat"), AttachmentFormatChoice());
  // With the box clear, the stored copy address and name remain as they were.
  if (cbxSendCopy->isChecked()) {
    db->SetString(QStringLiteral("DefaultSendCCMailAddress"), ColumnText(edtCopyTo->text()));
    db->SetString(QStringLiteral("DefaultSendCCMailName"), ColumnText(edtCopyToName->text()));
  }
  FChoices.Remember(*db, QStringLiteral("DefaultDisposNotification"),
                    cbxDispositionNotification->isChecked());
  FChoices.Remember(*db, QStringLiteral("DefaultSendPrintMode"), PrintModeChoice());
  FChoices.Remember(*db, QStringLiteral("DefaultSendDisableCurrencyConvert"),
                    cbxDisableCurrencyConvert->isChecked());
}

// With nothing checked the id is -1, which counts as PDF.
QString TfrmSendMail::AttachmentFormatChoice() const
{
  return FileFormats->checkedId() == 1 ? QStringLiteral("HTML") : QStringLiteral("PDF");
}

int TfrmSendMail::PrintModeChoice() const
{
  // Turns the -1 of an empty group into 0, the first item.
  return qMax(0, OrigCopy->checkedId());
}

// Takes the message from the form and the sender from the settings. To holds exactly one entry,
// which SendMessage() relies on when it reads the first; the attachment is added there too.
TMailMessage TfrmSendMail::Message() const
{
  TMailMessage m;
  m.From = {DbString("MailFromName"), DbString("MailFromAddr").trimmed()};
  m.To << TMailAddress{edtToName->text().trimmed(), edtTo->text().trimmed()};
  if (cbxSendCopy->isChecked() && !edtCopyTo->text().trimmed().isEmpty())
    m.Cc << TMailAddress{edtCopyToName->text().trimmed(), edtCopyTo->text().trimmed()};
  m.Subject = edtSubject->text();
  m.Body = mmoBody->toPlainText();
  m.DispositionNotification = cbxDispositionNotification->isChecked();
  return m;
}

// Writes the document to a new temporary file and returns its path. The caller is responsible for
// the file afterwards: SendMessage() deletes it, the preview leaves it in place.
QString TfrmSendMail::MakeAttachment(const QString &Prefix, int PrintMode)
{
  const bool html = FileFormats->checkedId() == 1;
  const QString path =
      PathTool().MakeTempFileName(Prefix, html ? QStringLiteral(".html") : QStringLiteral(".pdf"));
  if (html) {
    if (!HtmlDocument)
      throw Exception(QStringLiteral("Załącznik w formacie HTML nie jest dostępny w tej wersji "
                                     "programu. Wybierz format PDF."));
    SaveHtmlLines(path, HtmlDocument(*Dok, PrintMode));
  } else {
    // The PDF is produced by the document's own window, which SendMessage() sets before the form
    // opens.
    if (!FWindow)
      throw Exception(QStringLiteral("Brak okna dokumentu do utworzenia pliku PDF."));
    FWindow->MakePdfDocument(path, PrintMode);
  }
  return path;
}

void TfrmSendMail::btnPreviewClick()
{
  if (!Dok)
    return;
  // The file is not deleted here, because the program that opens it may still be reading it.
  const QString path = MakeAttachment(QStringLiteral("temp"), GetSendPrintMode());
  if (OpenUrl)
    OpenUrl(QUrl::fromLocalFile(path)); // never as text: "#", "%" or a blank would break it
}

// Returns true once the message has been handed over and false when the user cancels the form;
// failures are thrown. The order matters: settings and addresses are checked before the attachment
// is made, and the connection comes last.
bool TfrmSendMail::SendMessage(TCustomFrmDok &ADocWindow)
{
  // Gives null for other kinds of document and for a window without one; both end in the exception
  // below.
  Dok = dynamic_cast<TDokSprzedazy *>(ADocWindow.Dok());
  if (!Dok)
    throw Exception(QStringLiteral("Wysłać pocztą można tylko dokument sprzedaży."));
  FWindow = &ADocWindow;
  const int buyer = Dok->Nabywca().ID();
  TAppDataModule *app = AppDataModule();
  // The contractor's stored address is preferred. The one in the document is used when nothing is
  // stored, when there is no data module or when the buyer has no positive id.
  const QString stored = app && buyer > 0 ? app->GetKontrahentEmail(buyer).trimmed() : QString();
  FRecipient = {CollapseSpaces(Dok->Nabywca().Name()),
                stored.isEmpty() ? Dok->Nabywca().Email().trimmed() : stored};

  FillForm();
  if (exec() != QDialog::Accepted)
    return false;
  // Read before the questions about the address, so that a bad port stops the run before the
  // contractor's data is touched.
  const int port = StoredSmtpPort(DbString("MailSMTPPort"));
  const TMailMessage form = Message();
  const QString typed = form.To.first().Address;

  // The typed address into the contractor's data, when wanted and when it
  // fits there; the mail goes whatever becomes of that.
  const QString tooLong =
      ColumnLengthError(QStringLiteral("kontrahent"), QStringLiteral("email"), typed);
  // An address too long for the column is reported and not stored, so it is not cut short in the
  // contractor's data. The question below is then skipped.
  if (app && buyer >= 0 && !typed.isEmpty() && typed != stored && !tooLong.isEmpty()) {
    MessageDlgs().bsMessageDlg(tooLong + QStringLiteral("\r\nAdres nie zostanie zapamiętany w "
                                                        "danych kontrahenta. Wiadomość zostanie "
                                                        "wysłana."),
                               TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
  } else if (app && buyer >= 0 && !typed.isEmpty() && typed != stored) {
    // Saving a first address and replacing an old one have separate names, so a remembered answer
    // to one question does not decide the other.
    const bool empty = stored.isEmpty();
    const QString name =
        empty ? QStringLiteral("SaveKontrEmail") : QStringLiteral("ReplaceKontrEmail");
    const QString q =
        empty ? QStringLiteral("Czy zapamiętać wpisany adres e-mail odbiorcy w danych kontrahenta?")
              : QStringLiteral("Czy zaktualizować adres e-mail w danych kontrahenta? Poprzedni "
                               "adres to: ") +
                    stored;
    if (MessageDlgs().bsMessageDlgShowAgain(
            q, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
            QStringLiteral("DLG_SA_") + name, QStringLiteral("ANSWER_") + name, mrYes) == mrYes) {
      // A failed save ends in a warning and goes no further, since the mail does not depend on it.
      try {
        app->SetKontrahentEmail(buyer, typed);
      } catch (const std::exception &e) {
        MessageDlgs().bsMessageDlg(
            QStringLiteral("Nie udało się zapamiętać adresu e-mail w danych kontrahenta:\r\n") +
                DbErrorText(e) + QStringLiteral("\r\nWiadomość zostanie wysłana."),
            TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
      }
    }
  }

  // Deletes the temporary file however the method ends, from the moment Path is set below.
  TFileRemover attachment;
  TMailMessage m = form;
  // An empty text means the addresses passed. The check stands before the attachment is made, so a
  // refusal leaves no file behind.
  const QString fail = m.CheckAddresses();
  if (!fail.isEmpty())
    throw Exception(fail);
  const QString name = SafeFileName(Dok->DokTitleCaption());
  attachment.Path = MakeAttachment(name, GetSendPrintMode());
  {
    QFile f(attachment.Path);
    if (!f.open(QIODevice::ReadOnly))
      throw Exception(QStringLiteral("Nie można odczytać pliku: ") + attachment.Path);
    m.AttachmentData = f.readAll();
  }
  // The buyer sees the document's name, not the counter of the temporary file.
  m.AttachmentName = name + QLatin1Char('.') + QFileInfo(attachment.Path).suffix();
  // Uses the same test as MakeAttachment(), so the declared type matches the file. The form is
  // closed by now and the choice no longer changes.
  m.AttachmentType = FileFormats->checkedId() == 1 ? QStringLiteral("text/html")
                                                   : QStringLiteral("application/pdf");
  // The same bytes are saved and sent. The copy is written before connecting, so it is there to
  // look at even when the server refuses the message.
  const QByteArray bytes = m.Build(QDateTime::currentDateTime(), NewMessageId(m.From.Address));
  SaveUserFile(PathTool().LocalAppData() + QStringLiteral("message.eml"), bytes);

  TVariableList *db = Db();
  TSmtpSettings s;
  s.Host = DbString("MailSMTPHost").trimmed();
  s.Port = port;
  s.UseTLS = db && db->Exists(QStringLiteral("MailSMTPUseTLS")) &&
             !db->IsEmpty(QStringLiteral("MailSMTPUseTLS")) &&
             db->GetBoolean(QStringLiteral("MailSMTPUseTLS"));
  s.User = DbString("MailSMTPUser").trimmed();
  // Without a user name the password is not looked up and stays at its default.
  if (!s.User.isEmpty() && db)
    s.Password = GetProtectedString(*db, QStringLiteral("MailSMTPPass")).trimmed();
  s.CaFile = CaFile;
  s.ReadTimeoutMs = 10000;
  // SMTP delivers to the envelope recipients and not to the header lines, so the copy addresses
  // must be listed here along with the main one.
  QStringList rcpt;
  for (const QList<TMailAddress> *list : {&m.To, &m.Cc})
    for (const TMailAddress &a : *list)
      rcpt << a.Address;

  TfrmProgress &p = FrmProgress();
  p.setWindowTitle(QStringLiteral("Trwa wysyłanie wiadomości"));
  p.lblInfo->setText(QStringLiteral("Trwa wysyłanie"));
  p.pgbProgress->setMaximum(100);
  p.pgbProgress->setValue(0);
  // The sending below keeps this thread busy, so the window is painted now; otherwise it could
  // stay blank until the first progress call.
  p.show();
  p.repaint();
  QApplication::processEvents();
  // Handling events may destroy the progress window while the mail is being sent. This pointer
  // then becomes null, where a plain reference would dangle.
  QPointer<TfrmProgress> guard(&p);
  // Called during the sending; returns false once the window is gone or its Terminated flag is
  // set.
  auto progress = [guard](const QString &status, qint64 done, qint64 total) {
    if (!guard)
      return false;
    // The window is raised only when the text changes, so it does not push itself forward on every
    // call.
    if (guard->lblInfo->text() != status) {
      guard->lblInfo->setText(status);
      guard->raise();
    }
    // The bar counts thousandths: 250000 of 1000000 bytes gives 250. An unknown or zero total
    // leaves it alone and avoids dividing by zero.
    if (total > 0) {
      guard->pgbProgress->setMaximum(1000);
      guard->pgbProgress->setValue(int(done * 1000 / total));
    }
    QApplication::processEvents();
    // The pointer is tested again because the events just handled may have closed and freed the
    // window.
    return guard && !guard->Terminated;
  };
  // Closes the progress window on every kind of exception before passing it on, so that it does
  // not stay open behind the error message.
  try {
    SmtpSendMessage(s, m.From.Address, rcpt, bytes, progress);
  } catch (...) {
    if (guard)
      guard->close();
    throw;
  }
  if (guard) {
    guard->pgbProgress->setValue(0);
    guard->close();
  }
  MessageDlgs().bsMessageDlg(QStringLiteral("Dokument został wysłany."), TMsgDlgType::mtInformation,
                             {TMsgDlgBtn::mbOK});
  return true;
}

// Makes one dialog as a child of the main window and reuses it for every document. The functions
// below keep plain pointers to both; the main window owns the dialog and so frees it.
void RegisterSendMail(TfrmMain &Main)
{
  TfrmMain *w = &Main;
  auto *dlg = new TfrmSendMail(w);
  dlg->OpenUrl = [w](const QUrl &url) { w->OpenWithShell(url); };
  dlg->OpenSettings = [w] {
    w->OpenWindow(QStringLiteral("TfrmSettings"), QStringLiteral("Ustawienia"), 1);
  };
  Main.RegisterWindow(QStringLiteral("TfrmSendMail"), [w, dlg](int) {
    // The document is looked up at each opening, so the dialog works on the one active at that
    // moment. With none active the result is a cancel.
    TCustomFrmDok *d = w->ActiveFrmDok();
    if (!d)
      return int(mrCancel);
    // SendMessage() reports failures by throwing, and this is where they become a message box and
    // a cancel result. The window's caller therefore cannot tell a failure from a cancelled form.
    try {
      return dlg->SendMessage(*d) ? int(mrOk) : int(mrCancel);
    } catch (const std::exception &e) {
      MessageDlgs().bsMessageDlg(TDokument::ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
      return int(mrCancel);
    }
  });
}
