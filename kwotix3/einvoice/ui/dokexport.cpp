#include "einvoice/ui/dokexport.h"

#include "common/atomicfile.h"
#include "core/appdatamodule.h"
#include "core/dokbuyer.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/storedcodes.h"
#include "core/storedmoney.h"
#include "core/userfile.h"
#include "core/variablelist.h"
#include "core/vatcheck.h"
#include "documents/dokkorekta.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doktypes.h"
#include "docwindows/dokstore.h"
#include "einvoice/dokexportcsv.h"
#include "einvoice/jpkfa.h"
#include "einvoice/jpkschema.h"
#include "einvoice/jpkvat.h"
#include "einvoice/ui/frmexportdoksheet.h"
#include "platform/dbquery.h"
#include "shell/applog.h"
#include "shell/ui/frmprogress.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace {

const QString kSource = QStringLiteral("Eksport dokumentów");
// What is held before it goes to the file (and to the schema check).
constexpr qsizetype kPendingMost = qsizetype(256) << 10;

const QString kCancelled = QStringLiteral("Eksportowanie dokumentów przerwane przez użytkownika.");

const char kFaNotice[] =
    "Program nie jest programem księgowym. Wprowadzone i wygenerowane dane należy sprawdzić; "
    "pomoże w tym raport wyświetlony po zakończeniu eksportu.\n\n"
    "Plik obejmuje z wybranego okresu faktury VAT, faktury VAT UE, faktury i rachunki bez VAT, "
    "ich korekty oraz faktury VAT marża z korektami, o ile krajem sprzedawcy jest Polska, a NIP "
    "sprzedawcy zgadza się z NIP-em podanym w ustawieniach.\n\n"
    "Program nie obsługuje w pełni pól P_19A/P_19B (podstawa zwolnienia: \"Art. 113 ust. 1 i 9 "
    "ustawy\" dla dokumentów bez VAT, \"Art. 41 ust. 3 ustawy\" dla faktur VAT UE, w pozostałych "
    "przypadkach puste, bo dokument nie ma takiego pola), P_20/P_20A/P_20B, P_21..., P_22..., "
    "P_23, PrzyczynaKorekty i OkresFaKorygowanej. Nie używa rodzaju faktury \"ZAL\" i pomija "
    "numery VAT kontrahentów spoza Unii Europejskiej.\n\n"
    "Sprzedaż w procedurze OSS (także zaliczki, rozliczenia i korekty) trafia w całości do pól "
    "P_13_5 i P_14_5, a jako stawkę jej pozycji program podaje \"np\" (P_12) i stawkę państwa "
    "konsumenta (P_12_XII).";

const char kV7Notice[] =
    "Program nie jest programem księgowym. Wprowadzone i wygenerowane dane należy sprawdzić; "
    "pomoże w tym raport wyświetlony po zakończeniu eksportu.\n\n"
    "Plik nie służy do złożenia ewidencji VAT w urzędzie skarbowym, lecz do przekazania danych "
    "o sprzedaży do prowadzonego osobno programu księgowego lub ewidencji VAT. Krajem "
    "rejestracji jest kraj sprzedawcy, miejscem dostawy kraj nabywcy.\n\n"
    "Plik obejmuje faktury VAT, faktury VAT UE, ich korekty i paragony VAT sprzedawców "
    "zarejestrowanych w Polsce, których NIP zgadza się z ustawieniami. Faktury OSS i ich "
    "korekty rozlicza się w procedurze OSS: nie trafiają do pliku.\n\n"
    "K_10: sprzedaż krajowa zwolniona, bez rozliczania VAT i niepodlegająca opodatkowaniu; "
    "K_11: sprzedaż poza krajem; K_12: w tym usługi dla nabywców z Unii Europejskiej; K_13: "
    "sprzedaż krajowa 0%; K_15-K_20: sprzedaż krajowa 5%, 8% i 23% z podatkiem; K_21: "
    "wewnątrzwspólnotowa dostawa towarów; K_22: eksport towarów; K_31: odwrotne obciążenie w "
    "kraju; SprzedazVAT_Marza: sprzedaż w procedurze marży.\n\n"
    "Korekta wypełnia pola faktury, którą koryguje, różnicą kwot. Zaliczka na "
    "wewnątrzwspólnotową dostawę towarów nie tworzy obowiązku podatkowego: faktura zaliczkowa "
    "WDT nie ma kwot, a faktura rozliczeniowa WDT wykazuje całą dostawę. Zaliczki na eksport i "
    "w procedurze marży wypełniają pola swojej sprzedaży, a faktura rozliczeniowa pozostałą "
    "kwotę.";

// Money and rates as the run log and the notices show them: "1 234,50", "5,5".
QString PolishAmount(Currency amount)
{
  TFormatSettings fs = TDokExportContext::JPKNumberFormat();
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u' ';
  return FormatAmountFS(fs, amount, true, false, false);
}

// What a JPK_V7 record passes over at a rate the register has no field for.
QString SkippedRateText(const TDokSprzedazy &d, const TJPKVATSkipped &k)
{
  const QString currency = d.Waluta() == u"PLN" ? QString() : u' ' + d.Waluta();
  return QStringLiteral("Pominięto %1%2 netto w stawce %3 % (%4)")
      .arg(PolishAmount(k.Netto), currency,
           DecimalText(Currency::FromRaw(k.Stawka.Raw() * 100), u','), d.Numer());
}

// How every line of the run names a document: its own place in the
// selection (documents passed over are counted too, so no two share it),
// its id and its caption with its number.
QString DocLabel(int Position, int Id, const QString &Caption)
{
  return QStringLiteral("%1 (ID %2. %3)").arg(Position).arg(Id).arg(Caption);
}

// The per-document log line of a skipped document.
QString Skip(const QString &label, const QString &why)
{
  return QStringLiteral("Błąd. Pomijam dokument ") + label + QStringLiteral(". ") + why;
}

bool IsV7(TDokExportFileType t)
{
  return t == TDokExportFileType::ftJPKV7M || t == TDokExportFileType::ftJPKV7K;
}

// An OSS sale is declared in the OSS return, and so are its corrections.
bool OssSale(const TDokSprzedazy &d)
{
  return JPKFamily(d) == 504;
}

bool TakenForV7(const TDokSprzedazy &d)
{
  const int t = d.DokTyp();
  if (IsKsefProFormaType(t) || OssSale(d))
    return false;
  if (dynamic_cast<const TDokKSeFBase *>(&d))
    return d.StngOn(QStringLiteral("SprzedVAT"));
  return t == 10 || t == 30 || t == 31 || t == 32 || t == 230 || t == 231 || t == 232;
}

bool TakenForFa(const TDokSprzedazy &d)
{
  const int t = d.DokTyp();
  if (dynamic_cast<const TDokKSeFBase *>(&d))
    return !IsKsefProFormaType(t);
  for (int k : {20, 22, 30, 31, 32, 34, 220, 230, 231, 232, 233})
    if (t == k)
      return true;
  return false;
}

QString GreeceAsGR(const QString &cc)
{
  return cc == u"EL" ? QStringLiteral("GR") : cc;
}

bool EuCode(const QString &cc)
{
  return IsEuCountryCode(cc, true);
}

// What a JPK_FA record requires and the document leaves empty.
QString MissingForFa(TDokSprzedazy &d)
{
  if (d.Sprzedawca().Name().trimmed().isEmpty())
    return QStringLiteral("Brak nazwy sprzedawcy.");
  if (d.Sprzedawca().Address().trimmed().isEmpty())
    return QStringLiteral("Brak adresu sprzedawcy.");
  if (auto *k = dynamic_cast<TDokKSeFKorekta *>(&d); k && k->DotyczyNr().trimmed().isEmpty())
    return QStringLiteral("Brak numeru faktury korygowanej.");
  if (dynamic_cast<TDokKorekta *>(&d) && d.GetValue(QStringLiteral("Dotyczy")).trimmed().isEmpty())
    return QStringLiteral("Brak numeru faktury korygowanej.");
  return QString();
}

struct TScopeExit
{
  std::function<void()> Fn;
  ~TScopeExit()
  {
    if (Fn)
      Fn();
  }
};

} // namespace

TDokExport::TDokExport(TAppDataModule &App, TDokStore &Store, TVariableList &DbMain,
                       QWidget *MainWindow, TfrmExportDokSheet *Sheet)
    : FApp(App), FStore(Store), FDbMain(DbMain), FMainWindow(MainWindow), FSheet(Sheet)
{
}

TDokExport::~TDokExport() = default;

TfrmExportDokSheet &TDokExport::Sheet()
{
  if (!FSheet) {
    FOwnSheet = std::make_unique<TfrmExportDokSheet>(FMainWindow, [this] { return Today(); });
    FSheet = FOwnSheet.get();
  }
  return *FSheet;
}

QString TDokExport::Setting(const char *Name) const
{
  const QString n = QString::fromLatin1(Name);
  // Cleaned here too: a database may hold what an older dialog stored as typed.
  return FDbMain.Exists(n) && !FDbMain.IsEmpty(n) ? ColumnText(FDbMain.GetString(n)) : QString();
}

TJPKSeller TDokExport::Seller() const
{
  TJPKSeller s;
  s.SprzedNazwa = Setting("SprzedNazwa");
  s.SprzedNIP = Setting("SprzedNIP");
  s.SprzedUrzadSkarbowy = Setting("SprzedUrzadSkarbowy").toInt();
  s.SprzedKodKraju = CountryCodeForm(Setting("SprzedKodKraju"));
  s.SprzedWojewodztwo = Setting("SprzedWojewodztwo");
  s.SprzedPowiat = Setting("SprzedPowiat");
  s.SprzedGmina = Setting("SprzedGmina");
  s.SprzedUlica = Setting("SprzedUlica");
  s.SprzedNrDomu = Setting("SprzedNrDomu");
  s.SprzedNrLokalu = Setting("SprzedNrLokalu");
  s.SprzedMiejscowosc = Setting("SprzedMiejscowosc");
  s.SprzedKodPocztowy = Setting("SprzedKodPocztowy");
  return s;
}

// Every part the form's header requires, not only the town: the schemas
// refuse an empty part, a tax office 0000 and a Polish address abroad.
QStringList TDokExport::SellerDataMissing(TDokExportFileType Type) const
{
  const TJPKSeller s = Seller();
  QStringList missing;
  const auto need = [&](const QString &Value, const char *Caption) {
    if (Value.isEmpty())
      missing << QStringLiteral("„%1”").arg(QString::fromUtf8(Caption));
  };
  need(s.SprzedNazwa, "Nazwa");
  need(s.SprzedNIP, "Numer VAT / NIP");
  if (s.SprzedUrzadSkarbowy <= 0)
    missing << QStringLiteral("„Urząd skarbowy”");
  need(s.SprzedMiejscowosc, "Miejscowość");
  if (Type != TDokExportFileType::ftJPKFA)
    return missing;
  if (s.SprzedKodKraju.isEmpty())
    missing << QStringLiteral("„Kraj”");
  else if (s.SprzedKodKraju != u"PL")
    missing << QStringLiteral("„Kraj” (zapisano „%1”, a plik JPK_FA przyjmuje tylko adres w "
                              "Polsce: PL)")
                   .arg(Setting("SprzedKodKraju"));
  need(s.SprzedWojewodztwo, "Województwo");
  need(s.SprzedPowiat, "Powiat");
  need(s.SprzedGmina, "Gmina");
  need(s.SprzedNrDomu, "Numer domu");
  need(s.SprzedKodPocztowy, "Kod pocztowy");
  return missing;
}

// The state of one run and its steps. Whatever way the run ends, the file
// is put in place only by FinishFile; the log goes beside it (or stays in
// the data folder when no file was chosen).
struct TDokExport::TRun
{
  // JPK_FA: the line records of each document are made while it is loaded
  // and written after the invoices' control record (one load a document);
  // what their writer logs is held and logged when they are written.
  struct TKeptRows
  {
    int Id;
    QString Caption;
    qsizetype TextEnd; // in RowsText
    qsizetype LogEnd;
    int RowsEnd; // the file's line records up to this document's last
  };

  TRun(TDokExport &Export, TfrmExportDokSheet &Sheet);
  ~TRun();

  QMessageBox::StandardButton Box(QMessageBox::Icon Icon, const QString &Title, const QString &Text,
                                  QMessageBox::StandardButtons Buttons = QMessageBox::Ok) const;
  void Log(const QString &Text) { LogInfo(kSource, Text, Ctx.Log); }

  void OpenSelection();
  void PrepareFormat();
  bool ChooseFile();
  void WriteHeader();
  void ExportRow();
  TDokSprzedazy *LoadDocument(int Id, const QString &Numer);
  bool ChooseDocument(TDokSprzedazy &D, const QString &Label);
  void WriteRecord(TDokSprzedazy &D, int Id, const QString &Numer, const QString &Label,
                   const TJPKVATFields *Fields);
  [[noreturn]] void Unwritable(const QString &Label, const std::exception &E);
  [[noreturn]] void Cancelled(bool FileChosen);
  QString FileState() const;
  void CheckAgainstSchema();
  void FinishFile();

  void Write(const QString &Text);
  void Write(std::string_view Bytes);
  // What is held is written in large pieces: a system call per record
  // cost as much as writing the record.
  void Flush();
  // The count shown and pending events let through, a few times a second:
  // a repaint and an event pass a document cost more than writing its record.
  void ShowProgress(bool Now = false);
  [[noreturn]] void WriteFailed(const kwfile::WriteError &Error);
  // Which of the kept documents are no longer stored.
  std::vector<int> DeletedMeanwhile() const;

  TDokExport &E;
  TfrmExportDokSheet &Sheet;
  TDokExportContext Ctx;
  TDokExportFileType Type;
  bool Csv, Fa, V7, All;
  QDate Today;
  QString Ext, Prefix;

  QFile LogFile;
  TDbDataset &Q;
  QString SavedSql;
  TDbParams SavedParams;
  bool QueryTaken = false;

  QString OutName;
  bool Existed = false;
  std::unique_ptr<kwfile::AtomicWriter> Out;
  // What is written and not yet in the file; a JPK file is checked against
  // its schema as it goes, before it is put in place.
  QByteArray Pending;
  std::unique_ptr<TJPKSchemaStream> Check;
  TfrmProgress *Progress = nullptr;
  QElapsedTimer SinceShown;

  int DocCount = 0;
  Currency GrossSum;
  std::vector<TKeptRows> KeptRows;
  // The label of each document written, in file order.
  QStringList WrittenLabels;
  // The line records of all documents, one after the other: a buffer each
  // took three times their bytes, and every page of it is new memory.
  QByteArray RowsText;
  TJPKHeldLog RowsLog;
  int Rows = 0;
  Currency RowsSum;
  QMessageBox::StandardButton SellerAnswer = QMessageBox::No;
  QString SettingsNip, SettingsCountry;
  // JPK_V7: the amounts passed over at rates without a field, for the notice.
  QStringList SkippedRates;
};

TDokExport::TRun::TRun(TDokExport &Export, TfrmExportDokSheet &Sheet)
    : E(Export), Sheet(Sheet), Q(Export.FApp.qDokument)
{
  Ctx.FileType = Sheet.FileType;
  Ctx.CellSeparator = Sheet.CellSeparator;
  Ctx.LineBreakRepl = Sheet.LineBreakRepl;
  Ctx.KontrCountry = Sheet.KontrCountry;
  Ctx.Currency = Sheet.DokCurrency;
  Ctx.DokContent = Sheet.DokContent;
  Ctx.Variant = DokExportVariant(Ctx.FileType, Sheet.FromDate);
  Type = Ctx.FileType;
  Csv = Type == TDokExportFileType::ftCSV;
  Fa = Type == TDokExportFileType::ftJPKFA;
  V7 = IsV7(Type);
  Today = E.Today();
  All = Sheet.FromDate == QDate(1899, 12, 30);
  SettingsNip = StripVatCountryPrefix(E.Setting("SprzedNIP"));
  SettingsCountry = CountryCodeForm(E.Setting("SprzedKodKraju"));

  QDir().mkpath(E.DataFolder);
  LogFile.setFileName(QDir(E.DataFolder).filePath(QStringLiteral("dokexportlog.txt")));
  LogFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
  Ctx.Log = LogFile.isOpen() ? &LogFile : nullptr;
}

TDokExport::TRun::~TRun()
{
  // An unfinished file never replaces the earlier one, nor stays beside it.
  Out.reset();
  if (Progress)
    Progress->close();
  if (QueryTaken) {
    Q.Close();
    Q.SQL = SavedSql;
    Q.Params = SavedParams;
  }
  LogFile.close();
  if (OutName.isEmpty())
    return;
  const QFileInfo fi(OutName);
  const QString logName = fi.dir().filePath(fi.completeBaseName() + QStringLiteral("_log.txt"));
  // A log that cannot be put beside the file is shown where it is; a device
  // or FIFO under its name is left alone.
  const bool replaceable =
      bool(kwfile::CheckReplaceable(QFile::encodeName(logName).toStdString(), false));
  if (replaceable)
    QFile::remove(logName);
  const QString shown =
      replaceable && QFile::rename(LogFile.fileName(), logName) ? logName : LogFile.fileName();
  if (E.OpenWithShell)
    E.OpenWithShell(shown);
}

QMessageBox::StandardButton TDokExport::TRun::Box(QMessageBox::Icon Icon, const QString &Title,
                                                  const QString &Text,
                                                  QMessageBox::StandardButtons Buttons) const
{
  if (E.MessageDlg)
    return E.MessageDlg(Icon, Title, Text, Buttons);
  QMessageBox b(Icon, Title, Text, Buttons, E.FMainWindow);
  return QMessageBox::StandardButton(b.exec());
}

// The selection: values are bound, never spliced.
void TDokExport::TRun::OpenSelection()
{
  SavedSql = Q.SQL;
  SavedParams = Q.Params;
  QueryTaken = true;
  Q.Close();
  // A JPK run reads its documents from their bodies: of the rows only what
  // finds and names them.
  QString sql = QStringLiteral("SELECT ") +
                (Csv ? QStringLiteral("*") : QStringLiteral("dok_id, numer, guid, datawyst")) +
                QStringLiteral(" FROM dokument WHERE dok_typ NOT IN (1, 3, 2, 40, 42, 50, 60)");
  TDbParams params;
  if (!All) {
    sql += QStringLiteral(" AND datawyst >= :od");
    params << qMakePair(QStringLiteral("od"), QVariant(Sheet.FromDate));
    if (Sheet.ToDate != Today) {
      sql += QStringLiteral(" AND datawyst <= :do");
      params << qMakePair(QStringLiteral("do"), QVariant(Sheet.ToDate));
    }
  }
  if ((Csv || Fa) && !Ctx.Currency.isEmpty()) {
    sql += QStringLiteral(" AND waluta = :waluta");
    params << qMakePair(QStringLiteral("waluta"), QVariant(Ctx.Currency));
  }
  if (Csv && Sheet.OnlyUnpayed)
    sql += QStringLiteral(" AND ") + StoredRowNonZero(QStringLiteral("pozdozapl"));
  sql += QStringLiteral(" ORDER BY datawyst, dok_id");
  if (!Q.Connection)
    Q.Connection = &E.FApp.Connection();
  Q.SQL = sql;
  Q.Params = params;
  Q.Open();
}

void TDokExport::TRun::PrepareFormat()
{
  Ext = QStringLiteral("xml");
  if (Csv) {
    Ext = QStringLiteral("csv");
    Prefix = QStringLiteral("Dokumenty_");
    return;
  }
  Prefix = Fa ? QStringLiteral("JPK-FA_") : QStringLiteral("JPK-VAT_");
  Box(QMessageBox::Information,
      Fa ? QStringLiteral("Uwagi do eksportu pliku JPK-FA")
         : QStringLiteral("Uwagi do eksportu pliku JPK-VAT i JPK-V7"),
      QString::fromUtf8(Fa ? kFaNotice : kV7Notice));
  for (QStringList missing; !(missing = E.SellerDataMissing(Type)).isEmpty();) {
    Box(QMessageBox::Information, QStringLiteral("Uzupełnij ustawienia"),
        QStringLiteral("Do wygenerowania pliku JPK niezbędne jest uzupełnienie informacji w "
                       "Ustawieniach. \nWejdź na kartę Sprzedawca i Szczegółowe w oknie "
                       "Ustawień programu.\nDo uzupełnienia: ") +
            missing.join(QStringLiteral(", ")) + u'.');
    if (!E.EditSettings || !E.EditSettings())
      Cancelled(false);
  }
  // A header its schema refuses makes no file, whatever the documents are.
  if (const QStringList why = JPKSellerRefusals(E.Seller(), Type); !why.isEmpty()) {
    const QString form = Fa                                     ? QStringLiteral("JPK_FA")
                         : Type == TDokExportFileType::ftJPKV7M ? QStringLiteral("JPK_V7M")
                                                                : QStringLiteral("JPK_V7K");
    const QString msg =
        why.join(u' ') +
        QStringLiteral(" Plik %1 byłby niezgodny ze schematem, więc nie został utworzony.")
            .arg(form);
    Log(msg);
    throw Exception(msg);
  }
  Ctx.NumberFormat = TDokExportContext::JPKNumberFormat();
}

// False when the user chose no file or refused to replace it.
bool TDokExport::TRun::ChooseFile()
{
  const QString proposed = Prefix + Sheet.FromDate.toString(QStringLiteral("yyyyMMdd")) + u'-' +
                           Sheet.ToDate.toString(QStringLiteral("yyyyMMdd")) +
                           (Ctx.Currency.isEmpty() ? QString() : u'_' + Ctx.Currency) + u'.' + Ext;
  Log(QStringLiteral("Przygotowanie pliku: ") + proposed);
  const QString chosen =
      E.SaveFileName ? E.SaveFileName(QStringLiteral("Wybierz plik do którego zapisać dane"),
                                      Csv ? QStringLiteral("Arkusz danych CSV (Excel) (*.csv)")
                                          : QStringLiteral("Jednolity plik kontrolny (*.xml)"),
                                      proposed)
                     : QString();
  if (chosen.isEmpty())
    return false;
  const QString name = WithFileExtension(chosen, {Ext}, true);
  Existed = QFile::exists(name);
  const std::string target = QFile::encodeName(name).toStdString();
  // What an export killed before its end left beside the file goes now.
  kwfile::RemoveStaleTemporaries(target, true);
  // Replacing keeps who may read the file (a 0600 one stays 0600); a link
  // is followed. Opened before the question: a device or FIFO under the
  // name is refused without one.
  auto out = std::make_unique<kwfile::AtomicWriter>(target, kwfile::KeepReplacedMode{0666});
  if (auto r = out->Open(); !r) {
    OutName = name;
    WriteFailed(r.error());
  }
  if (Existed && Box(QMessageBox::Question, QStringLiteral("Plik istnieje"),
                     QStringLiteral("Zastąpić istniejący plik: %1 ?").arg(name),
                     QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return false;
  OutName = name;
  Out = std::move(out);
  return true;
}

[[noreturn]] void TDokExport::TRun::WriteFailed(const kwfile::WriteError &Error)
{
  Out.reset();
  const QString msg = UserFileErrorText(OutName, Error, Existed);
  Log(msg);
  throw Exception(msg);
}

void TDokExport::TRun::Write(std::string_view Bytes)
{
  Pending.append(Bytes.data(), qsizetype(Bytes.size()));
  if (Pending.size() >= kPendingMost)
    Flush();
}

void TDokExport::TRun::Write(const QString &Text)
{
  AppendUtf8(Pending, Text);
  if (Pending.size() >= kPendingMost)
    Flush();
}

void TDokExport::TRun::ShowProgress(bool Now)
{
  if (!Now && SinceShown.isValid() && !SinceShown.hasExpired(50))
    return;
  if (Progress) {
    Progress->pgbProgress->setMaximum(20);
    Progress->pgbProgress->setValue(DocCount % 20);
    Progress->lblInfo->setText(
        QStringLiteral("Eksportowanie dokumentów. Zapisano: %1.").arg(DocCount));
  }
  QApplication::processEvents();
  SinceShown.start();
}

// Every write checked: a full disk must not end in a file reported saved.
void TDokExport::TRun::Flush()
{
  if (Pending.isEmpty())
    return;
  if (auto r = Out->Write(std::string_view(Pending.constData(), size_t(Pending.size()))); !r)
    WriteFailed(r.error());
  // The checker hands back memory it has read: new pages cost more than the copy.
  if (Check)
    Check->Feed(Pending);
  Pending.resize(0);
}

void TDokExport::TRun::WriteHeader()
{
  Progress = E.Progress;
  if (Progress) {
    Progress->setWindowTitle(QStringLiteral("Eksportowanie dokumentów"));
    Progress->show();
    Progress->pgbProgress->setMaximum(20);
  }
  Log(QStringLiteral("Zapisywanie nagłówków."));
  Pending.reserve(kPendingMost + (qsizetype(64) << 10));
  if (!Csv)
    Check = std::make_unique<TJPKSchemaStream>(Type, Ctx.Variant);
  Write(std::string_view("\xEF\xBB\xBF", 3));
  if (Csv) {
    Write(CsvHeader(Ctx));
    return;
  }
  Ctx.FromDate = Sheet.FromDate;
  Ctx.ToDate = Sheet.ToDate;
  if (All) {
    // The forms take no dates of a whole history: the selection's span.
    Ctx.FromDate = Ctx.ToDate = Today;
    if (!Q.IsEmpty()) {
      Ctx.FromDate = Q.FieldAt(0, QStringLiteral("datawyst")).toDate();
      Ctx.ToDate = Q.FieldAt(Q.RecordCount() - 1, QStringLiteral("datawyst")).toDate();
    }
  }
  // The file is put in place only at its end: a refused period leaves none.
  Ctx.CreatedAt = E.Now();
  for (const QString &why : {JPKPeriodRefusal(Type, Ctx.Variant, Ctx.FromDate, Ctx.ToDate),
                             JPKCreatedRefusal(Type, Ctx.Variant, Ctx.CreatedAt)}) {
    if (why.isEmpty())
      continue;
    const QString msg = why + u' ' + FileState();
    Log(msg);
    throw Exception(msg);
  }
  Ctx.Seller = E.Seller();
  Ctx.SystemName = E.SystemName;
  Ctx.SystemVersion = E.SystemVersion;
  Write(MakeJPKHeader(Ctx));
  if (V7) {
    Write(QStringLiteral("\r\n") + JPKLine(Ctx, QStringLiteral("<tns:Ewidencja>")));
    JPKIndent(Ctx);
  }
}

// The current row of the selection: loaded, checked and written when taken.
void TDokExport::TRun::ExportRow()
{
  const int id = Q.Field(QStringLiteral("dok_id")).toInt();
  const QString numer = Q.Field(QStringLiteral("numer")).toString();
  TDokSprzedazy *d = LoadDocument(id, numer);
  const QString label = DocLabel(Q.RecNo() + 1, id, d ? d->DokCaption() : numer);
  if (!d || !ChooseDocument(*d, label))
    return;
  if (!V7) {
    WriteRecord(*d, id, numer, label, nullptr);
    return;
  }
  TJPKVATFields fields;
  try {
    fields = JPKVATDokFields(*d);
  } catch (const std::exception &e) {
    Unwritable(label, e);
  }
  for (const TJPKVATSkipped &k : fields.Skipped) {
    const QString text = SkippedRateText(*d, k);
    Log(QStringLiteral("Uwaga. Dokument ") + label + QStringLiteral(". ") + text +
        QStringLiteral(": ewidencja sprzedaży nie ma pola dla tej stawki."));
    SkippedRates << text;
  }
  // A record that carries no amount is left out, as an OSS sale is.
  if (fields.Fields.empty()) {
    Log(QStringLiteral("Uwaga. Dokument ") + label +
        QStringLiteral(". Brak kwot do ewidencji sprzedaży: dokument pominięto."));
    return;
  }
  WriteRecord(*d, id, numer, label, &fields);
}

[[noreturn]] void TDokExport::TRun::Unwritable(const QString &Label, const std::exception &E)
{
  const QString msg = QStringLiteral("Nie można wyeksportować dokumentu %1: %2 %3")
                          .arg(Label, TDokument::ErrorText(E), FileState());
  Log(msg);
  throw Exception(msg);
}

// A stop by the user, said as a failure is: what became of the file.
[[noreturn]] void TDokExport::TRun::Cancelled(bool FileChosen)
{
  const QString msg =
      kCancelled + u' ' + (FileChosen ? FileState() : QStringLiteral("Plik nie został utworzony."));
  Log(msg);
  throw Exception(msg);
}

// What a run that stops after the file was chosen leaves of it.
QString TDokExport::TRun::FileState() const
{
  return Existed ? QStringLiteral("Wcześniejszy plik pozostał bez zmian.")
                 : QStringLiteral("Plik nie został utworzony.");
}

// The finished file against the official schema it names: one it refuses is
// not put in place, and the run names the document and field of its first
// fault.
void TDokExport::TRun::CheckAgainstSchema()
{
  std::optional<TJPKSchemaFault> fault;
  try {
    if (Check->Valid())
      return;
    // Only a refused file is read again whole, for the place of its first fault.
    QFile written(QString::fromStdString(Out->TempPath()));
    if (!written.open(QIODevice::ReadOnly))
      throw Exception(
          QStringLiteral("Nie można odczytać zapisanego pliku: %1").arg(written.errorString()));
    fault = JPKSchemaCheck(Type, Ctx.Variant, written.readAll());
  } catch (const Exception &e) {
    const QString msg = e.Message() + u' ' + FileState();
    Log(msg);
    throw Exception(msg);
  }
  if (!fault) {
    // Both checks are libxml2's: the place is not known, the refusal stands.
    fault = TJPKSchemaFault();
    fault->Raw = Check->FirstMessage();
    fault->Text = JPKSchemaMessageText(fault->Raw);
  }
  Out.reset();
  QString where = QStringLiteral("plik");
  const int at = fault->RecordIndex;
  if (fault->Record == u"Faktura" || fault->Record == u"SprzedazWiersz") {
    if (at >= 0 && at < WrittenLabels.size())
      where = QStringLiteral("dokument ") + WrittenLabels[at];
  } else if (fault->Record == u"FakturaWiersz") {
    // The documents' line records follow each other in the file's order.
    for (size_t i = 0, from = 0; i < KeptRows.size(); from = size_t(KeptRows[i++].RowsEnd))
      if (at < KeptRows[i].RowsEnd) {
        where = QStringLiteral("pozycja %1 dokumentu %2")
                    .arg(size_t(at) - from + 1)
                    .arg(WrittenLabels[qsizetype(i)]);
        break;
      }
  } else if (fault->Record == u"Naglowek") {
    where = QStringLiteral("nagłówek pliku");
  } else if (fault->Record == u"Podmiot1") {
    where = QStringLiteral("dane sprzedawcy z Ustawień programu");
  } else if (fault->Record.endsWith(QStringLiteral("Ctrl"))) {
    where = QStringLiteral("sumy kontrolne pliku");
  }
  const QString form = JPKFormName(Type, Ctx.Variant);
  const QString field =
      fault->Field.isEmpty() ? QString() : QStringLiteral(", pole ") + fault->Field;
  const QString msg = QStringLiteral("Plik %1 byłby niezgodny ze schematem: %2%3: %4. %5")
                          .arg(form, where, field, fault->Text, FileState());
  Log(msg);
  Log(QStringLiteral("Komunikat sprawdzania ze schematem %1: %2")
          .arg(JPKSchemaFileName(Type, Ctx.Variant), fault->Raw));
  throw Exception(msg);
}

TDokSprzedazy *TDokExport::TRun::LoadDocument(int Id, const QString &Numer)
{
  try {
    TDokument *doc = E.FStore.OpenDokToMemory(Id);
    if (doc->GUID() != Q.Field(QStringLiteral("guid")).toString())
      throw Exception(QStringLiteral("Nieprawidłowy GUID."));
    return dynamic_cast<TDokSprzedazy *>(doc);
  } catch (const std::exception &e) {
    const QString msg =
        QStringLiteral("Wystąpił błąd podczas odczytywania dokumentu: %1. Treść błędu:\r\n%2")
            .arg(QStringLiteral("%1 (%2)").arg(Id).arg(Numer), TDokument::ErrorText(e));
    Log(msg);
    Box(QMessageBox::Critical, E.MainCaption, msg);
    throw;
  }
}

// Whether the document belongs in the file; the checks that pass one over
// log why. The countries settled here act on the loaded copy only.
bool TDokExport::TRun::ChooseDocument(TDokSprzedazy &D, const QString &Label)
{
  if (V7 && !TakenForV7(D)) {
    // The notice says OSS sales stay out; the log names each one.
    if (OssSale(D) && !IsKsefProFormaType(D.DokTyp()))
      Log(QStringLiteral("Uwaga. Dokument ") + Label +
          QStringLiteral(". Sprzedaż w procedurze OSS rozlicza się w deklaracji OSS: dokument "
                         "pominięto."));
    return false;
  }
  if (Fa && !TakenForFa(D))
    return false;
  if (StripVatCountryPrefix(D.Sprzedawca().NIP()) != SettingsNip) {
    Log(Skip(Label, QStringLiteral("NIP sprzedawcy niezgodny.")));
    return false;
  }
  if (!Csv && D.Sprzedawca().CountryCode() != u"PL") {
    if (D.Sprzedawca().CountryCode().isEmpty() && SellerAnswer != QMessageBox::YesToAll &&
        !SettingsCountry.isEmpty())
      SellerAnswer = Box(QMessageBox::Warning, E.MainCaption,
                         QStringLiteral("Dokument ") + Label +
                             QStringLiteral(". Kraj sprzedawcy nieokreślony. Czy uznać Polskę "
                                            "jako kraj sprzedawcy? "),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll);
    // The answer is about a missing country; another country stays.
    if (D.Sprzedawca().CountryCode().isEmpty() &&
        (SellerAnswer == QMessageBox::Yes || SellerAnswer == QMessageBox::YesToAll)) {
      D.Sprzedawca().SetCountryCode(QStringLiteral("PL"));
      Log(QStringLiteral("Uwaga. Dokument ") + Label +
          QStringLiteral(". Uznano PL jako kod kraju sprzedawcy."));
    }
    if (D.Sprzedawca().CountryCode() != u"PL") {
      Log(Skip(Label, QStringLiteral("Kraj sprzedawcy nieokreślony lub inny niż Polska.")));
      return false;
    }
  }
  if (!Csv && D.Nabywca().CountryCode().isEmpty()) {
    const QString cc = GreeceAsGR(D.Nabywca().NipCountryCode());
    if (!cc.isEmpty()) {
      D.Nabywca().SetCountryCode(cc);
      Log(QStringLiteral("Uwaga. Dokument ") + Label + QStringLiteral(". Uznano ") + cc +
          QStringLiteral(" jako kod kraju nabywcy."));
    } else if (IsValidNIP(D.Nabywca().NIP())) {
      D.Nabywca().SetCountryCode(QStringLiteral("PL"));
      Log(QStringLiteral("Uwaga. Dokument ") + Label +
          QStringLiteral(". Uznano PL jako kod kraju nabywcy."));
    }
    if (D.Nabywca().CountryCode().isEmpty()) {
      Log(Skip(Label, QStringLiteral("Kraj nabywcy nieokreślony.")));
      return false;
    }
  }
  // Both forms state VAT in złoty: without a rate it would read 0.00.
  if (!Csv && D.Waluta() != u"PLN" && !(D.Kurs() > Currency())) {
    Log(Skip(Label, QStringLiteral("Brak kursu waluty ") + D.Waluta() + u'.'));
    return false;
  }
  if (Fa) {
    if (const QString why = MissingForFa(D); !why.isEmpty()) {
      Log(Skip(Label, why));
      return false;
    }
  }
  const QString seller = D.Sprzedawca().CountryCode(), buyer = D.Nabywca().CountryCode();
  switch (Ctx.KontrCountry) {
  case TDokExportKontrCountry::kcSame:
    return seller == buyer;
  case TDokExportKontrCountry::kcDifferent:
    return seller != buyer;
  case TDokExportKontrCountry::kcPoland:
    return buyer == u"PL";
  case TDokExportKontrCountry::kcOnlyEU:
    return EuCode(buyer) && buyer != seller;
  case TDokExportKontrCountry::kcOutsideEU:
    return !EuCode(buyer) && buyer != seller;
  default:
    return true;
  }
}

void TDokExport::TRun::WriteRecord(TDokSprzedazy &D, int Id, const QString &Numer,
                                   const QString &Label, const TJPKVATFields *Fields)
{
  Log(QStringLiteral("Eksportowanie dokumentu ") + Label);
  // A document its writer cannot write stops the run, named.
  QString record;
  QString rowsPart;
  try {
    if (Csv) {
      TDokExportRow row;
      row.DokId = Id;
      row.Guid = Q.Field(QStringLiteral("guid")).toString();
      row.DokTyp = Q.Field(QStringLiteral("dok_typ")).toInt();
      row.DokTypName = Q.Field(QStringLiteral("C_dok_typ_s")).toString();
      row.Numer = Numer;
      row.Jezyk = Q.Field(QStringLiteral("jezyk")).toInt();
      row.JezykName = Q.Field(QStringLiteral("C_jezyk_s")).toString();
      row.DataWyst = Q.Field(QStringLiteral("datawyst")).toDate();
      row.KontrId = RowKontrId(Q.Field(QStringLiteral("kontr_id")));
      row.KontrNip = Q.Field(QStringLiteral("L_kontr_nip")).toString();
      row.KontrSymbol = Q.Field(QStringLiteral("L_kontr_symbol")).toString();
      row.KontrNazwa = Q.Field(QStringLiteral("L_kontr_nazwa")).toString();
      row.Termin = Q.Field(QStringLiteral("termin")).toDate();
      row.Waluta = Q.Field(QStringLiteral("waluta")).toString();
      for (auto [field, value] :
           {std::pair{"dozaplaty", &row.DoZaplaty}, std::pair{"pozdozapl", &row.PozDoZapl}}) {
        const QVariant v = Q.Field(QLatin1String(field));
        if (!v.isNull())
          *value = StoredRowMoney(v);
      }
      record = Ctx.DokContent ? CsvDokLines(&D, row, Ctx) : CsvDokSummary(&D, row, Ctx);
    } else if (Fa) {
      record = MakeJPKFADokRecord(D, Ctx.Variant, Ctx);
      Ctx.HeldLog = &RowsLog;
      TScopeExit held{[&] { Ctx.HeldLog = nullptr; }};
      rowsPart = MakeJPKFADokRows(D, Ctx.Variant, Rows, RowsSum, Ctx);
    } else {
      record = MakeJPKVATDokRecord(D, *Fields, Type, Ctx.Variant, DocCount + 1, Ctx);
    }
  } catch (const std::exception &e) {
    Unwritable(Label, e);
  }
  Write(record);
  WrittenLabels << Label;
  if (Fa) {
    AppendUtf8(RowsText, rowsPart);
    KeptRows.push_back({Id, D.DokCaption(), RowsText.size(), RowsLog.Count(), Rows});
  }
  // JPK_FA's control sum, in the file's one currency.
  GrossSum += RoundMoney(D.ObrotBrutto(StawkaWszystkie));
  ++DocCount;
  if (E.AfterDocument)
    E.AfterDocument(DocCount);
}

// One keyed read for all of them: a statement per document cost more than
// writing its rows.
std::vector<int> TDokExport::TRun::DeletedMeanwhile() const
{
  std::vector<int> gone;
  if (KeptRows.empty())
    return gone;
  auto [lo, hi] =
      std::minmax_element(KeptRows.begin(), KeptRows.end(),
                          [](const TKeptRows &a, const TKeptRows &b) { return a.Id < b.Id; });
  TDbQuery q(&E.FApp.Connection());
  q.SetSQL(QStringLiteral("SELECT dok_id FROM dokument WHERE dok_id BETWEEN :lo AND :hi"));
  q.Bind(QStringLiteral("lo"), lo->Id);
  q.Bind(QStringLiteral("hi"), hi->Id);
  std::unordered_set<int> stored;
  stored.reserve(KeptRows.size());
  for (q.Open(); !q.Eof(); q.Next())
    stored.insert(int(q.AsInteger(0)));
  for (const TKeptRows &k : KeptRows)
    if (!stored.contains(k.Id))
      gone.push_back(k.Id);
  return gone;
}

// The trailer of the format, then the file put in place in one step.
void TDokExport::TRun::FinishFile()
{
  ShowProgress(true);
  if (Fa && Rows == 0) {
    // The schema takes no file without an invoice line: nothing is written.
    Out.reset();
    const QString msg =
        DocCount == 0
            ? QStringLiteral("Brak dokumentów do zapisania w pliku JPK_FA. Plik nie został "
                             "utworzony.")
            : QStringLiteral("Dokumenty nie mają pozycji, a plik JPK_FA wymaga co najmniej "
                             "jednej. Plik nie został utworzony.");
    Log(msg);
    Box(QMessageBox::Information, E.MainCaption, msg);
    return;
  }
  if (Fa) {
    Log(QStringLiteral("Zapisywanie sum kontrolnych."));
    Write(MakeJPKFADokTotal(DocCount, GrossSum, Ctx));
    // Each document must still be there; its rows are those of its load.
    if (const std::vector<int> gone = DeletedMeanwhile(); !gone.empty())
      throw Exception(QStringLiteral("Nie można ponownie otworzyć dokumentu %1").arg(gone.front()));
    qsizetype textFrom = 0, logFrom = 0;
    for (const TKeptRows &k : KeptRows) {
      Log(QStringLiteral("......Zapisywanie pozycji z dokumentu ") + k.Caption);
      RowsLog.Replay(logFrom, k.LogEnd, Ctx.Log);
      Write(std::string_view(RowsText.constData() + textFrom, size_t(k.TextEnd - textFrom)));
      textFrom = k.TextEnd;
      logFrom = k.LogEnd;
    }
    Log(QStringLiteral("Zapisywanie sum kontrolnych pozycji."));
    Write(MakeJPKFADokRowsTotal(Rows, RowsSum, Ctx));
    Write(MakeJPKFooter(Ctx));
  } else if (V7) {
    LogInfo(kSource, QStringLiteral("Zapisywanie sum kontrolnych"));
    // The sum of the tax fields the file holds, each converted on its own.
    Write(MakeJPKVATSprzTotal(DocCount, Ctx.V7TaxSum, Ctx));
    Write(MakeJPKVATZakTotal(Ctx));
    JPKOutdent(Ctx);
    Write(JPKLine(Ctx, QStringLiteral("</tns:Ewidencja>")));
    Write(MakeJPKFooter(Ctx));
  }
  Flush();
  if (!Csv)
    CheckAgainstSchema();
  if (Progress)
    Progress->pgbProgress->setValue(Progress->pgbProgress->maximum());
  if (auto r = Out->Commit(); !r)
    WriteFailed(r.error());
  Out.reset();
  // An empty register is a true answer for a month without sales, but it
  // must not pass for one that holds them.
  const QString empty = QStringLiteral("Plik nie zawiera żadnych dokumentów.");
  if (DocCount == 0)
    Log(empty);
  Log(QStringLiteral("Eksportowanie zakończone."));
  QString notice = QStringLiteral("Dane zostały zapisane w pliku: ") + OutName +
                   (DocCount == 0 ? u'\n' + empty : QString());
  if (!SkippedRates.isEmpty()) {
    // The first few named; the run log names every one.
    constexpr qsizetype shown = 10;
    notice += QStringLiteral("\n\nEwidencja sprzedaży nie ma pól dla stawek tych kwot, więc nie "
                             "trafiły one do pliku:\n") +
              SkippedRates.mid(0, shown).join(u'\n');
    if (SkippedRates.size() > shown)
      notice += QStringLiteral("\n… i %1 innych (wszystkie w raporcie).")
                    .arg(SkippedRates.size() - shown);
  }
  Box(QMessageBox::Information, E.MainCaption, notice);
}

void TDokExport::ExportDocuments()
{
  TfrmExportDokSheet &sheet = Sheet();
  const bool ok = ShowSheet ? ShowSheet(sheet) : sheet.exec() == QDialog::Accepted;
  if (!ok)
    return;
  TRun run(*this, sheet);
  run.Log(QStringLiteral("Przygotowanie zbioru danych."));
  run.OpenSelection();
  run.PrepareFormat();
  if (!run.ChooseFile())
    return;
  run.WriteHeader();
  for (run.Q.First(); !run.Q.Eof();) {
    run.ExportRow();
    run.Q.Next();
    run.ShowProgress();
    if (run.Progress && run.Progress->Terminated)
      run.Cancelled(true);
  }
  run.FinishFile();
}
