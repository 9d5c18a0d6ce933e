#include "einvoice/ui/frmimport.h"

#include "core/appdatamodule.h"
#include "core/appschema.h"
#include "core/helpers.h"
#include "core/usermessage.h"
#include "einvoice/dataimp.h"
#include "platform/dbquery.h"
#include "platform/registry.h"
#include "shell/applog.h"
#include "shell/messagedlg.h"
#include "shell/ui/windowplace.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The first generation's settings key for the user.
const QString KKwotixKey = QStringLiteral("SOFTWARE\\Tervane\\Kwotix");

// The old files hold texts of any length; the columns take what fits, as
// their fixed-size fields did.
QString Fit(const QString &s, int n)
{
  return s.left(n);
}

// Names in the table, folded, for the duplicate check.
// A record left out is named in the program log: Kind is "kontrahenta" or
// "towar", Hint tells a record without a name apart.
void LogPassedOver(const QString &Kind, const QString &Name, const QString &Hint)
{
  LogInfo(QStringLiteral("Import danych"),
          Name.isEmpty()
              ? QStringLiteral("Pominięto %1 bez nazwy%2.")
                    .arg(Kind, Hint.isEmpty() ? QString() : QStringLiteral(" (") + Hint + u')')
              : QStringLiteral("Pominięto %1 \"%2\": ta nazwa już jest w bazie.").arg(Kind, Name));
}

QSet<QString> ExistingNames(TDbConnection &c, const QString &Table)
{
  QSet<QString> r;
  TDbQuery q(&c);
  q.SetSQL(QStringLiteral("select nazwa from ") + Table);
  q.Open();
  for (; !q.Eof(); q.Next())
    r.insert(q.Field(0).toString().toCaseFolded());
  return r;
}

// Rolls the transaction back unless it was committed.
struct TTransaction
{
  TDbConnection &C;
  bool Done = false;
  explicit TTransaction(TDbConnection &c) : C(c) { C.StartTransaction(); }
  void Commit()
  {
    C.Commit();
    Done = true;
  }
  ~TTransaction()
  {
    if (!Done)
      try {
        C.Rollback();
      } catch (const std::exception &) {
      }
  }
};

} // namespace

TfrmImport::TfrmImport(TAppDataModule &App, QWidget *MainWindow)
    : QDialog(MainWindow), FApp(App), FMainWindow(MainWindow)
{
  setObjectName(QStringLiteral("frmImport"));
  setWindowTitle(QStringLiteral("Import danych"));
  lblAction = new QLabel(this);
  lblAction->setObjectName(QStringLiteral("lblAction"));
  QFont bold = lblAction->font();
  bold.setBold(true);
  lblAction->setFont(bold);
  lblFolder = new QLabel(QStringLiteral("Folder pierwszej wersji programu Kwotix"), this);
  edtFolder = new QLineEdit(this);
  edtFolder->setObjectName(QStringLiteral("edtFolder"));
  lblFolder->setBuddy(edtFolder);
  btnFolder = new QToolButton(this);
  btnFolder->setText(QStringLiteral("..."));
  btnKwotixImport = new QPushButton(QStringLiteral("&Importuj dane z programu Kwotix"), this);
  btnKwotixImport->setObjectName(QStringLiteral("btnKwotixImport"));
  btnKwotixImport->setDefault(true);
  lblProgress = new QLabel(this);
  lblProgress->setObjectName(QStringLiteral("lblProgress"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setTextVisible(false);
  btnClose = new QPushButton(QStringLiteral("&Zamknij"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setAutoDefault(false);

  auto *folder = new QHBoxLayout;
  folder->addWidget(edtFolder, 1);
  folder->addWidget(btnFolder);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnKwotixImport);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  auto *l = new QVBoxLayout(this);
  l->addWidget(lblAction);
  l->addSpacing(6);
  l->addWidget(lblFolder);
  l->addLayout(folder);
  l->addSpacing(6);
  l->addLayout(buttons);
  l->addSpacing(6);
  l->addWidget(lblProgress);
  l->addWidget(ProgressBar1);
  resize(460, sizeHint().height());

  OpenFileName = [this](const QString &dir, const QString &file) {
    QFileDialog d(this, windowTitle(), dir, QStringLiteral("Pliki danych (*.db)"));
    d.setFileMode(QFileDialog::ExistingFile);
    d.setDefaultSuffix(QStringLiteral("db"));
    d.selectFile(file);
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first()
                                                                         : QString();
  };
  SelectFolder = [this](const QString &dir) {
    return QFileDialog::getExistingDirectory(this, lblFolder->text(), dir);
  };
  connect(edtFolder, &QLineEdit::textChanged, this, [this](const QString &t) { KwotixPath = t; });
  connect(btnFolder, &QToolButton::clicked, this, [this] {
    const QString d = SelectFolder(KwotixPath);
    if (!d.isEmpty())
      edtFolder->setText(AddBackslash(d));
  });
  connect(btnKwotixImport, &QPushButton::clicked, this, [this] { btnKwotixImportClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TfrmImport::showEvent(QShowEvent *e)
{
  QDialog::showEvent(e);
  CenterOver(this, FMainWindow);
  lblProgress->clear();
  lblAction->clear();
  edtFolder->clear();
  if (DetectKwotix()) {
    lblAction->setText(QStringLiteral("Wykryto obecność pierwszej wersji programu Kwotix"));
    edtFolder->setText(KwotixPath);
  }
  ProgressBar1->setValue(0);
  edtFolder->setFocus();
}

bool TfrmImport::DetectKwotix()
{
  // The installer's path and the program files folder of the first
  // generation live in the machine's part of the registry, which Linux does
  // not have: the user names the folder.
  KwotixPath.clear();
  return TRegistryStore::Default().KeyExists(KKwotixKey);
}

void TfrmImport::btnCloseClick()
{
  Canceled = true;
  if (FRunning)
    FCloseWhenDone = true;
  else
    QDialog::reject();
}

void TfrmImport::reject()
{
  btnCloseClick();
}

QString TfrmImport::FolderFile(const QString &Name) const
{
  return AddBackslash(KwotixPath) + Name;
}

bool TfrmImport::CheckFile(QString &FileName)
{
  if (!KwotixPath.isEmpty() && QFileInfo(FileName).isFile())
    return true;
  const int answer = MessageDlgs().bsMessageDlg(
      QStringLiteral("Nie znaleziono pliku:\r\n") + QFileInfo(FileName).fileName() +
          QStringLiteral("\r\nCzy chcesz samodzielnie odnaleźć ten plik?"),
      TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, windowTitle());
  if (answer != mrYes)
    return QFileInfo(FileName).isFile();
  const QString chosen = OpenFileName(KwotixPath, QFileInfo(FileName).fileName());
  if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
    return QFileInfo(FileName).isFile();
  FileName = chosen;
  edtFolder->setText(AddBackslash(QFileInfo(chosen).absolutePath()));
  KwotixPath = edtFolder->text();
  return true;
}

void TfrmImport::Step(const QString &Name, int Ordinal)
{
  lblProgress->setText(Name);
  ProgressBar1->setValue(Ordinal);
  QCoreApplication::processEvents();
}

void TfrmImport::btnKwotixImportClick()
{
  if (FRunning)
    return;
  FRunning = true;
  btnKwotixImport->setEnabled(false);
  btnKwotixImport->repaint();
  Canceled = false;
  try {
    QString file = FolderFile(QStringLiteral("kontrahenci.db"));
    if (CheckFile(file))
      ImportKontrahenci(file);
    file = FolderFile(QStringLiteral("towary.db"));
    if (CheckFile(file))
      ImportTowary(file);
  } catch (const std::exception &e) {
    ShowErrorMessage(DbErrorText(e));
  }
  btnKwotixImport->setEnabled(true);
  ProgressBar1->setValue(0);
  lblProgress->clear();
  lblAction->setText(QStringLiteral("Zakończono importowanie"));
  FRunning = false;
  if (FCloseWhenDone) {
    FCloseWhenDone = false;
    QDialog::reject();
  }
}

void TfrmImport::ImportKontrahenci(const QString &FileName)
{
  TDbConnection &c = FApp.Connection();
  DataImp::TKontrahenci list;
  {
    TTransaction tx(c);
    lblAction->setText(QStringLiteral("Odczytywanie pliku kontrahentów"));
    lblAction->repaint();
    list.LoadFromFile(FileName);
    ProgressBar1->setMaximum(std::max(list.Count(), 1));
    lblAction->setText(QStringLiteral("Importowanie kontrahentów"));
    lblAction->repaint();
    QSet<QString> names = ExistingNames(c, QStringLiteral("kontrahent"));
    for (int i = 0; i < list.Count(); ++i) {
      const DataImp::TKontrahent &k = *list.Item(i);
      const QString name = k.Nazwa.trimmed();
      // A record without a name (an emptied one) is no contractor.
      if (!name.isEmpty() && !names.contains(name.toCaseFolded())) {
        c.ExecSQL(QStringLiteral("insert into kontrahent (symbol, nazwa, adres, nip, osoba, "
                                 "telefon, email, stronawww, uwagi, rabat, data) values (:symbol, "
                                 ":nazwa, :adres, :nip, :osoba, :telefon, :email, :www, :uwagi, "
                                 ":rabat, :data)"),
                  {{QStringLiteral("symbol"), Fit(name.toUpper(), 30)},
                   {QStringLiteral("nazwa"), Fit(name, 200)},
                   {QStringLiteral("adres"),
                    Fit(k.Adres1.trimmed() + QStringLiteral("\r\n") + k.Adres2.trimmed(), 200)},
                   {QStringLiteral("nip"), Fit(k.NIP, 20)},
                   {QStringLiteral("osoba"), Fit(k.Osoba, 50)},
                   {QStringLiteral("telefon"), Fit(k.Telefon, 50)},
                   {QStringLiteral("email"), Fit(k.Email, 70)},
                   {QStringLiteral("www"), Fit(k.WWW, 70)},
                   {QStringLiteral("uwagi"), k.Uwagi.trimmed()},
                   {QStringLiteral("rabat"), k.Rabat.ToString()},
                   {QStringLiteral("data"), QDate::currentDate()}});
        names.insert(name.toCaseFolded());
      } else {
        const QString nip = k.NIP.trimmed();
        LogPassedOver(QStringLiteral("kontrahenta"), name,
                      nip.isEmpty() ? k.Adres1.trimmed() : QStringLiteral("NIP ") + nip);
      }
      Step(name, i + 1);
      if (Canceled)
        break;
    }
    tx.Commit();
  }
  if (FApp.adtKontrahent.Active())
    FApp.adtKontrahent.Refresh();
}

void TfrmImport::ImportTowary(const QString &FileName)
{
  TDbConnection &c = FApp.Connection();
  DataImp::TTowary list;
  // The windows bound to the goods do not follow the import.
  TDbDataset *shown[] = {&FApp.qTowar, &FApp.adtTowCena, &FApp.adtTowNazwa};
  bool enabled[3];
  for (int i = 0; i < 3; ++i) {
    enabled[i] = shown[i]->DataSourceEnabled;
    shown[i]->DataSourceEnabled = false;
  }
  auto restore = [&] {
    for (int i = 0; i < 3; ++i) {
      shown[i]->DataSourceEnabled = enabled[i];
      if (shown[i]->Active())
        try {
          shown[i]->Refresh();
        } catch (const std::exception &) {
        }
    }
  };
  try {
    TTransaction tx(c);
    lblAction->setText(QStringLiteral("Odczytywanie pliku towarów"));
    lblAction->repaint();
    list.LoadFromFile(FileName);
    ProgressBar1->setMaximum(std::max(list.Count(), 1));
    lblAction->setText(QStringLiteral("Importowanie towarów"));
    lblAction->repaint();
    QSet<QString> names = ExistingNames(c, QStringLiteral("towar"));
    TDbQuery insTowar(&c);
    insTowar.SetSQL(QStringLiteral("insert into towar (symbol, nazwa, pkwiu, jm, data) values "
                                   "(:symbol, :nazwa, :pkwiu, :jm, :data)"));
    for (int i = 0; i < list.Count(); ++i) {
      const DataImp::TLTowar &t = *list.Item(i);
      const QString name = DataImp::AnsiToUnicode(t.Nazwa).trimmed();
      if (!name.isEmpty() && !names.contains(name.toCaseFolded())) {
        insTowar.Bind(QStringLiteral("symbol"), Fit(name.toUpper(), 20))
            .Bind(QStringLiteral("nazwa"), name)
            .Bind(QStringLiteral("pkwiu"), Fit(DataImp::AnsiToUnicode(t.PKWIU), 15))
            .Bind(QStringLiteral("jm"), Fit(DataImp::AnsiToUnicode(t.JM), 30))
            .Bind(QStringLiteral("data"), QDate::currentDate());
        insTowar.Execute();
        const qint64 id = insTowar.LastInsertId();
        c.ExecSQL(QStringLiteral("insert into tow_cena (towar_id, cena, jestbrutto, waluta, "
                                 "stawkavat) values (:t, :c, :b, 'PLN', :s)"),
                  {{QStringLiteral("t"), id},
                   {QStringLiteral("c"), t.Cena.ToString()},
                   {QStringLiteral("b"), t.IsCenaBrutto},
                   {QStringLiteral("s"), t.StawkaVat.ToString()}});
        for (const auto &[lang, text] : {std::pair{"DE", &t.NazwaDE}, {"EN", &t.NazwaEN}})
          if (!text->isEmpty())
            c.ExecSQL(QStringLiteral("insert into tow_nazwa (towar_id, jezyk, nazwa) values (:t, "
                                     ":j, :n)"),
                      {{QStringLiteral("t"), id},
                       {QStringLiteral("j"), QLatin1String(lang)},
                       {QStringLiteral("n"), DataImp::AnsiToUnicode(*text)}});
        names.insert(name.toCaseFolded());
      } else {
        const QString pkwiu = DataImp::AnsiToUnicode(t.PKWIU).trimmed();
        LogPassedOver(QStringLiteral("towar"), name,
                      pkwiu.isEmpty() ? QString() : QStringLiteral("PKWiU ") + pkwiu);
      }
      Step(name, i + 1);
      if (Canceled)
        break;
    }
    tx.Commit();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}
