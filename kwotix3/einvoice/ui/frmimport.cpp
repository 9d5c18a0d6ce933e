#include "einvoice/ui/frmimport.h"

#include "core/appdatamodule.h"
#include "core/appschema.h"
#include "core/columnbounds.h"
#include "core/columntext.h"
#include "core/helpers.h"
#include "core/usermessage.h"
#include "einvoice/dataimp.h"
#include "einvoice/importeddok.h"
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

#include <functional>

namespace {

// The first generation's settings key for the user.
const QString KKwotixKey = QStringLiteral("SOFTWARE\\Tervane\\Kwotix");

// The tables written; each text is cut to its column as the schema gives it.
const QString KKontrahent = QStringLiteral("kontrahent");
const QString KTowar = QStringLiteral("towar");
const QString KTowNazwa = QStringLiteral("tow_nazwa");
const QString KTowCena = QStringLiteral("tow_cena");

// What one attempt at a file's import will say in the program log; written
// once the attempt is committed, so a rerun says nothing twice.
class TImportNotes
{
public:
  // A record left out: Kind is "kontrahenta" or "towar", Hint tells a
  // record without a name apart.
  void PassedOver(const QString &Kind, const QString &Name, const QString &Hint)
  {
    FLines << (Name.isEmpty()
                   ? QStringLiteral("Pominięto %1 bez nazwy%2.")
                         .arg(Kind, Hint.isEmpty() ? QString() : QStringLiteral(" (") + Hint + u')')
                   : QStringLiteral("Pominięto %1 \"%2\": ta nazwa już jest w bazie.")
                         .arg(Kind, Name));
  }
  // A record left out for a number its column cannot hold (Why: the
  // column's message); the line, for the dialog's ending too.
  QString LeftOut(const QString &Kind, const QString &Name, const QString &Why)
  {
    FLines << QStringLiteral("Pominięto %1 \"%2\": %3").arg(Kind, Name, Why);
    FLeftOut << FLines.back();
    return FLines.back();
  }
  // The first of Values (column, value) that Table's column cannot hold,
  // as the column's message; empty when all fit.
  static QString NumberOutOfBounds(const QString &Table,
                                   std::initializer_list<std::pair<const char *, QString>> Values)
  {
    for (const auto &[column, value] : Values)
      if (QString e = ColumnBoundsError(Table, QLatin1String(column), value); !e.isEmpty())
        return e;
    return QString();
  }
  const QStringList &LeftOutLines() const { return FLeftOut; }
  // The old files hold texts of any length; a column takes what fits (as
  // long as the schema gives it), and each text cut is named with its record.
  QString Fit(const QString &Text, const QString &Table, const QString &Column,
              const QString &Record, const QString &Field)
  {
    const int chars = ColumnLength(Table, Column);
    const QString cut = Cut(Text, chars);
    if (cut != Text)
      FLines << QStringLiteral("%1: pole \"%2\" ma %3 znaków, a mieści się w nim %4; zapisano "
                               "\"%5\".")
                    .arg(Record, Field, QString::number(Text.toUcs4().size()),
                         QString::number(chars), cut);
    return cut;
  }
  // Cut at whole characters, as the column counts them.
  // A column without a length (0) takes it whole.
  static QString Cut(const QString &Text, int Chars)
  {
    const QList<uint> ucs = Text.toUcs4();
    if (Chars <= 0 || ucs.size() <= Chars)
      return Text;
    return TrimText(QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs.constData()), Chars));
  }
  void Clear()
  {
    FLines.clear();
    FLeftOut.clear();
  }
  void Write() const
  {
    for (const QString &l : FLines)
      LogInfo(QStringLiteral("Import danych"), l);
  }

private:
  QStringList FLines, FLeftOut;
};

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
  // An import that met an error says so here, with the file and the reason.
  lblAction->setWordWrap(true);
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
  FNotImported.clear();
  FLeftOut.clear();
  const QString files[] = {QStringLiteral("kontrahenci.db"), QStringLiteral("towary.db")};
  int done = 0;
  try {
    for (; done < 2; ++done) {
      QString file = FolderFile(files[done]);
      if (!CheckFile(file))
        continue;
      FFile = file;
      if (done == 0)
        ImportKontrahenci(file);
      else
        ImportTowary(file);
    }
  } catch (const std::exception &e) {
    const QString why = DbErrorText(e);
    NotImported(FFile, why);
    // A database error ends the whole import: a file after it is not read.
    for (int i = done + 1; i < 2; ++i)
      if (const QString next = FolderFile(files[i]); QFileInfo(next).isFile())
        NotImported(next, QStringLiteral("import przerwano po błędzie pliku %1.")
                              .arg(QFileInfo(FFile).fileName()));
    ShowErrorMessage(why);
  }
  btnKwotixImport->setEnabled(true);
  ProgressBar1->setValue(0);
  lblProgress->clear();
  // An import that met an error says which file was not imported and why.
  // So does one that left records out.
  const QStringList errors = FNotImported + FLeftOut;
  lblAction->setText(errors.isEmpty() ? QStringLiteral("Zakończono importowanie")
                                      : QStringLiteral("Zakończono importowanie z błędami.\n") +
                                            errors.join(u'\n'));
  // Tall enough for the wrapped lines at the dialog's width.
  layout()->activate();
  resize(width(), std::max(height(), layout()->totalHeightForWidth(width())));
  FRunning = false;
  if (FCloseWhenDone) {
    FCloseWhenDone = false;
    QDialog::reject();
  }
}

void TfrmImport::NotImported(const QString &FileName, const QString &Why)
{
  // The dialog names the file (its folder is in the field above), the
  // program log its whole path.
  const QString line = QStringLiteral("Nie zaimportowano pliku %1: %2");
  FNotImported << line.arg(QFileInfo(FileName).fileName(), Why);
  LogInfo(windowTitle(), line.arg(FileName, Why));
}

void TfrmImport::Load(DataImp::TRecordList &List, const QString &FileName, const QString &What)
{
  lblAction->setText(QStringLiteral("Odczytywanie pliku ") + What);
  lblAction->repaint();
  List.LoadFromFile(FileName);
  if (!List.LoadError().isEmpty())
    NotImported(FileName, List.LoadError());
  ProgressBar1->setMaximum(std::max(List.Count(), 1));
  lblAction->setText(QStringLiteral("Importowanie ") + What);
  lblAction->repaint();
}

void TfrmImport::ImportKontrahenci(const QString &FileName)
{
  TDbConnection &c = FApp.Connection();
  DataImp::TKontrahenci list;
  Load(list, FileName, QStringLiteral("kontrahentów"));
  // A rerun goes as far as the broken attempt had gone when the user closed.
  int upTo = list.Count();
  TImportNotes notes;
  RunImportTransaction(
      c,
      [&] {
        notes.Clear();
        QSet<QString> names = ExistingNames(c, KKontrahent);
        for (int i = 0; i < upTo; ++i) {
          const DataImp::TKontrahent &k = *list.Item(i);
          const QString full = ColumnText(k.Nazwa);
          const QString record = QStringLiteral("Kontrahent \"") + full + u'"';
          // Compared as it is stored, so a name cut to its column is found
          // by the next import too.
          const auto fit = [&](const QString &Text, const char *Column, const QString &Field) {
            return notes.Fit(Text, KKontrahent, QLatin1String(Column), record, Field);
          };
          const QString name =
              TImportNotes::Cut(full, ColumnLength(KKontrahent, QStringLiteral("nazwa")));
          // The discount is checked as the contractor dialog checks it: a
          // record whose number its column cannot hold is left out, alike on
          // both engines.
          const QString outOfBounds =
              TImportNotes::NumberOutOfBounds(KKontrahent, {{"rabat", k.Rabat.ToString()}});
          if (!name.isEmpty() && !outOfBounds.isEmpty()) {
            notes.LeftOut(QStringLiteral("kontrahenta"), name, outOfBounds);
          } else if (!name.isEmpty() && !names.contains(name.toCaseFolded())) {
            // A record without a name (an emptied one) is no contractor.
            fit(full, "nazwa", QStringLiteral("Nazwa"));
            c.ExecSQL(
                QStringLiteral("insert into kontrahent (symbol, nazwa, adres, nip, osoba, "
                               "telefon, email, stronawww, uwagi, rabat, data) values (:symbol, "
                               ":nazwa, :adres, :nip, :osoba, :telefon, :email, :www, :uwagi, "
                               ":rabat, :data)"),
                {// The symbol is made from the name, which is kept whole.
                 {QStringLiteral("symbol"),
                  ColumnText(TImportNotes::Cut(
                      name.toUpper(), ColumnLength(KKontrahent, QStringLiteral("symbol"))))},
                 {QStringLiteral("nazwa"), name},
                 {QStringLiteral("adres"),
                  fit(ColumnText(k.Adres1) + QStringLiteral("\r\n") + ColumnText(k.Adres2), "adres",
                      QStringLiteral("Adres"))},
                 {QStringLiteral("nip"), fit(ColumnText(k.NIP), "nip", QStringLiteral("NIP"))},
                 {QStringLiteral("osoba"),
                  fit(ColumnText(k.Osoba), "osoba", QStringLiteral("Osoba kontaktowa"))},
                 {QStringLiteral("telefon"),
                  fit(ColumnText(k.Telefon), "telefon", QStringLiteral("Telefon"))},
                 {QStringLiteral("email"),
                  fit(ColumnText(k.Email), "email", QStringLiteral("E-mail"))},
                 {QStringLiteral("www"),
                  fit(ColumnText(k.WWW), "stronawww", QStringLiteral("Strona WWW"))},
                 {QStringLiteral("uwagi"),
                  fit(ColumnText(k.Uwagi), "uwagi", QStringLiteral("Uwagi"))},
                 {QStringLiteral("rabat"),
                  ColumnNumber(KKontrahent, QStringLiteral("rabat"), k.Rabat)},
                 {QStringLiteral("data"), QDate::currentDate()}});
            names.insert(name.toCaseFolded());
          } else {
            const QString nip = ColumnText(k.NIP);
            notes.PassedOver(QStringLiteral("kontrahenta"), name,
                             nip.isEmpty() ? ColumnText(k.Adres1) : QStringLiteral("NIP ") + nip);
          }
          Step(name, i + 1);
          if (Canceled) {
            upTo = i + 1;
            break;
          }
        }
      },
      OnRetry);
  notes.Write();
  FLeftOut << notes.LeftOutLines();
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
    Load(list, FileName, QStringLiteral("towarów"));
    int upTo = list.Count();
    TImportNotes notes;
    RunImportTransaction(
        c,
        [&] {
          notes.Clear();
          QSet<QString> names = ExistingNames(c, KTowar);
          TDbQuery insTowar(&c);
          insTowar.SetSQL(QStringLiteral("insert into towar (symbol, nazwa, pkwiu, jm, data) "
                                         "values (:symbol, :nazwa, :pkwiu, :jm, :data)"));
          for (int i = 0; i < upTo; ++i) {
            const DataImp::TLTowar &t = *list.Item(i);
            const QString full = ColumnText(DataImp::AnsiToUnicode(t.Nazwa));
            const QString record = QStringLiteral("Towar \"") + full + u'"';
            const auto fit = [&](const QString &Text, const QString &Table, const char *Column,
                                 const QString &Field) {
              return notes.Fit(Text, Table, QLatin1String(Column), record, Field);
            };
            const QString name =
                TImportNotes::Cut(full, ColumnLength(KTowar, QStringLiteral("nazwa")));
            // The price and its rate are checked as the price dialog checks
            // them: a record whose number its column cannot hold is left out.
            const QString outOfBounds = TImportNotes::NumberOutOfBounds(
                KTowCena, {{"cena", t.Cena.ToString()}, {"stawkavat", t.StawkaVat.ToString()}});
            if (!name.isEmpty() && !outOfBounds.isEmpty()) {
              notes.LeftOut(QStringLiteral("towar"), name, outOfBounds);
            } else if (!name.isEmpty() && !names.contains(name.toCaseFolded())) {
              fit(full, KTowar, "nazwa", QStringLiteral("Nazwa"));
              insTowar
                  .Bind(QStringLiteral("symbol"),
                        ColumnText(TImportNotes::Cut(
                            name.toUpper(), ColumnLength(KTowar, QStringLiteral("symbol")))))
                  .Bind(QStringLiteral("nazwa"), name)
                  .Bind(QStringLiteral("pkwiu"), fit(ColumnText(DataImp::AnsiToUnicode(t.PKWIU)),
                                                     KTowar, "pkwiu", QStringLiteral("PKWiU")))
                  .Bind(QStringLiteral("jm"), fit(ColumnText(DataImp::AnsiToUnicode(t.JM)), KTowar,
                                                  "jm", QStringLiteral("Jednostka miary")))
                  .Bind(QStringLiteral("data"), QDate::currentDate());
              insTowar.Execute();
              const qint64 id = insTowar.LastInsertId();
              c.ExecSQL(
                  QStringLiteral("insert into tow_cena (towar_id, cena, jestbrutto, waluta, "
                                 "stawkavat) values (:t, :c, :b, 'PLN', :s)"),
                  {{QStringLiteral("t"), id},
                   {QStringLiteral("c"), ColumnNumber(KTowCena, QStringLiteral("cena"), t.Cena)},
                   {QStringLiteral("b"), t.IsCenaBrutto},
                   {QStringLiteral("s"),
                    ColumnNumber(KTowCena, QStringLiteral("stawkavat"), t.StawkaVat)}});
              for (const auto &[lang, text] : {std::pair{"DE", &t.NazwaDE}, {"EN", &t.NazwaEN}})
                if (const QString n = fit(ColumnText(DataImp::AnsiToUnicode(*text)), KTowNazwa,
                                          "nazwa", QStringLiteral("Nazwa ") + QLatin1String(lang));
                    !n.isEmpty())
                  c.ExecSQL(QStringLiteral("insert into tow_nazwa (towar_id, jezyk, nazwa) values "
                                           "(:t, :j, :n)"),
                            {{QStringLiteral("t"), id},
                             {QStringLiteral("j"), QLatin1String(lang)},
                             {QStringLiteral("n"), n}});
              names.insert(name.toCaseFolded());
            } else {
              const QString pkwiu = ColumnText(DataImp::AnsiToUnicode(t.PKWIU));
              notes.PassedOver(QStringLiteral("towar"), name,
                               pkwiu.isEmpty() ? QString() : QStringLiteral("PKWiU ") + pkwiu);
            }
            Step(name, i + 1);
            if (Canceled) {
              upTo = i + 1;
              break;
            }
          }
        },
        OnRetry);
    notes.Write();
    FLeftOut << notes.LeftOutLines();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}
