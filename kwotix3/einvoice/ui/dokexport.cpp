#include "einvoice/ui/dokexport.h"

#include "core/appdatamodule.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/variablelist.h"
#include "core/vatcheck.h"
#include "documents/dokkorekta.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doktypes.h"
#include "docwindows/dokstore.h"
#include "einvoice/dokexportcsv.h"
#include "einvoice/jpkfa.h"
#include "einvoice/jpkvat.h"
#include "einvoice/ui/frmexportdoksheet.h"
#include "platform/dbquery.h"
#include "shell/applog.h"
#include "shell/ui/frmprogress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

const QString kSource = QStringLiteral("Eksport dokumentów");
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
    "P_13_5 i P_14_5, a jako stawkę jej pozycji (P_12) program podaje \"np\".";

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

// The per-document log line of a skipped document.
QString Skip(const QString &label, const QString &why)
{
  return QStringLiteral("Błąd. Pomijam dokument ") + label + QStringLiteral(". ") + why;
}

bool IsV7(TDokExportFileType t)
{
  return t == TDokExportFileType::ftJPKV7M || t == TDokExportFileType::ftJPKV7K;
}

bool TakenForV7(const TDokSprzedazy &d)
{
  const int t = d.DokTyp();
  // An OSS sale is declared in the OSS return, and so are its corrections.
  if (IsKsefProFormaType(t) || JPKFamily(d) == 504)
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
  return FDbMain.Exists(n) && !FDbMain.IsEmpty(n) ? FDbMain.GetString(n).trimmed() : QString();
}

TJPKSeller TDokExport::Seller() const
{
  TJPKSeller s;
  s.SprzedNazwa = Setting("SprzedNazwa");
  s.SprzedNIP = Setting("SprzedNIP");
  s.SprzedUrzadSkarbowy = Setting("SprzedUrzadSkarbowy").toInt();
  s.SprzedKodKraju = Setting("SprzedKodKraju");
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
bool TDokExport::SellerDataMissing(TDokExportFileType Type) const
{
  const TJPKSeller s = Seller();
  if (s.SprzedMiejscowosc.isEmpty() || s.SprzedNazwa.isEmpty() || s.SprzedNIP.isEmpty() ||
      s.SprzedUrzadSkarbowy <= 0)
    return true;
  if (Type != TDokExportFileType::ftJPKFA)
    return false;
  return s.SprzedKodKraju != u"PL" || s.SprzedWojewodztwo.isEmpty() || s.SprzedPowiat.isEmpty() ||
         s.SprzedGmina.isEmpty() || s.SprzedNrDomu.isEmpty() || s.SprzedKodPocztowy.isEmpty();
}

void TDokExport::ExportDocuments()
{
  TfrmExportDokSheet &sheet = Sheet();
  const bool ok = ShowSheet ? ShowSheet(sheet) : sheet.exec() == QDialog::Accepted;
  if (!ok)
    return;
  auto box = [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                    QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
    if (MessageDlg)
      return MessageDlg(icon, title, text, buttons);
    QMessageBox b(icon, title, text, buttons, FMainWindow);
    return QMessageBox::StandardButton(b.exec());
  };

  TDokExportContext ctx;
  ctx.FileType = sheet.FileType;
  ctx.CellSeparator = sheet.CellSeparator;
  ctx.LineBreakRepl = sheet.LineBreakRepl;
  ctx.KontrCountry = sheet.KontrCountry;
  ctx.Currency = sheet.DokCurrency;
  ctx.DokContent = sheet.DokContent;
  ctx.Variant = DokExportVariant(ctx.FileType, sheet.FromDate);
  const TDokExportFileType type = ctx.FileType;
  const bool csv = type == TDokExportFileType::ftCSV;
  const bool fa = type == TDokExportFileType::ftJPKFA;
  const bool v7 = IsV7(type);
  const QDate today = Today();
  const bool all = sheet.FromDate == QDate(1899, 12, 30);

  QDir().mkpath(DataFolder);
  QFile log(QDir(DataFolder).filePath(QStringLiteral("dokexportlog.txt")));
  log.open(QIODevice::WriteOnly | QIODevice::Truncate);
  ctx.Log = log.isOpen() ? &log : nullptr;
  auto Log = [&](const QString &text) { LogInfo(kSource, text, ctx.Log); };
  QString outName;
  // The log goes beside the output (or stays in the data folder) on every way out.
  TScopeExit logExit{[&] {
    log.close();
    if (outName.isEmpty())
      return;
    const QFileInfo fi(outName);
    const QString logName = fi.dir().filePath(fi.completeBaseName() + QStringLiteral("_log.txt"));
    QFile::remove(logName);
    if (QFile::rename(log.fileName(), logName) && OpenWithShell)
      OpenWithShell(logName);
  }};
  Log(QStringLiteral("Przygotowanie zbioru danych."));

  // The selection: values are bound, never spliced.
  TDbDataset &q = FApp.qDokument;
  const QString savedSql = q.SQL;
  const TDbParams savedParams = q.Params;
  q.Close();
  QString sql =
      QStringLiteral("SELECT * FROM dokument WHERE dok_typ NOT IN (1, 3, 2, 40, 42, 50, 60)");
  TDbParams params;
  if (!all) {
    sql += QStringLiteral(" AND datawyst >= :od");
    params << qMakePair(QStringLiteral("od"), QVariant(sheet.FromDate));
    if (sheet.ToDate != today) {
      sql += QStringLiteral(" AND datawyst <= :do");
      params << qMakePair(QStringLiteral("do"), QVariant(sheet.ToDate));
    }
  }
  if ((csv || fa) && !ctx.Currency.isEmpty()) {
    sql += QStringLiteral(" AND waluta = :waluta");
    params << qMakePair(QStringLiteral("waluta"), QVariant(ctx.Currency));
  }
  if (csv && sheet.OnlyUnpayed)
    sql += QStringLiteral(" AND pozdozapl <> 0");
  sql += QStringLiteral(" ORDER BY datawyst, dok_id");
  if (!q.Connection)
    q.Connection = &FApp.Connection();
  q.SQL = sql;
  q.Params = params;
  TScopeExit queryExit{[&] {
    q.Close();
    q.SQL = savedSql;
    q.Params = savedParams;
  }};
  q.Open();

  QString ext = QStringLiteral("xml"), prefix;
  if (csv) {
    ext = QStringLiteral("csv");
    prefix = QStringLiteral("Dokumenty_");
  } else {
    prefix = fa ? QStringLiteral("JPK-FA_") : QStringLiteral("JPK-VAT_");
    box(QMessageBox::Information,
        fa ? QStringLiteral("Uwagi do eksportu pliku JPK-FA")
           : QStringLiteral("Uwagi do eksportu pliku JPK-VAT i JPK-V7"),
        QString::fromUtf8(fa ? kFaNotice : kV7Notice));
    while (SellerDataMissing(type)) {
      box(QMessageBox::Information, QStringLiteral("Uzupełnij ustawienia"),
          QStringLiteral("Do wygenerowania pliku JPK niezbędne jest uzupełnienie informacji w "
                         "Ustawieniach. \nWejdź na kartę Sprzedawca i Szczegółowe w oknie "
                         "Ustawień programu."));
      if (!EditSettings || !EditSettings())
        throw Exception(kCancelled);
    }
    ctx.NumberFormat = TDokExportContext::JPKNumberFormat();
  }
  const QString proposed = prefix + sheet.FromDate.toString(QStringLiteral("yyyyMMdd")) + u'-' +
                           sheet.ToDate.toString(QStringLiteral("yyyyMMdd")) +
                           (ctx.Currency.isEmpty() ? QString() : u'_' + ctx.Currency) + u'.' + ext;
  Log(QStringLiteral("Przygotowanie pliku: ") + proposed);
  const QString chosen =
      SaveFileName ? SaveFileName(QStringLiteral("Wybierz plik do którego zapisać dane"),
                                  csv ? QStringLiteral("Arkusz danych CSV (Excel) (*.csv)")
                                      : QStringLiteral("Jednolity plik kontrolny (*.xml)"),
                                  proposed)
                   : QString();
  if (chosen.isEmpty())
    return;
  const QFileInfo ci(chosen);
  const QString name = ci.dir().filePath(ci.completeBaseName() + u'.' + ext);
  if (QFile::exists(name) && box(QMessageBox::Question, QStringLiteral("Plik istnieje"),
                                 QStringLiteral("Zastąpić istniejący plik: %1 ?").arg(name),
                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  outName = name;

  // Written beside, put in place once complete: a stop never spoils an
  // earlier file of that name.
  QFile out(name + QStringLiteral(".part"));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw Exception(
        QStringLiteral("Nie można utworzyć pliku %1: %2").arg(out.fileName(), out.errorString()));
  ctx.Output = &out;
  // Every write checked: a full disk must not end in a file reported saved.
  auto writeFailed = [&] {
    return Exception(
        QStringLiteral("Nie można zapisać pliku %1: %2").arg(out.fileName(), out.errorString()));
  };
  auto writeBytes = [&](const char *data, qsizetype size) {
    if (out.write(data, size) != size)
      throw writeFailed();
  };
  auto write = [&](const QString &text) {
    const QByteArray bytes = text.toUtf8();
    writeBytes(bytes.constData(), bytes.size());
  };
  TfrmProgress *progress = Progress;
  if (progress) {
    progress->setWindowTitle(QStringLiteral("Eksportowanie dokumentów"));
    progress->show();
    progress->pgbProgress->setMaximum(20);
  }
  TScopeExit progressExit{[&] {
    out.close();
    if (progress)
      progress->close();
  }};
  int docCount = 0;
  Currency grossSum;
  // JPK_FA: the line records of each document are made while it is loaded
  // and written after the invoices' control record (one load a document);
  // what their writer logs is held and logged when they are written.
  struct TKeptRows
  {
    int Id;
    QString Caption;
    qsizetype TextEnd;
    qsizetype LogEnd;
  };
  std::vector<TKeptRows> keptRows;
  QByteArray rowsText;
  TJPKHeldLog rowsLog;
  int rows = 0;
  Currency rowsSum;
  Log(QStringLiteral("Zapisywanie nagłówków."));

  writeBytes("\xEF\xBB\xBF", 3);
  if (csv) {
    write(CsvHeader(ctx));
  } else {
    ctx.FromDate = sheet.FromDate;
    ctx.ToDate = sheet.ToDate;
    if (all) {
      // The forms take no dates of a whole history: the selection's span.
      ctx.FromDate = ctx.ToDate = today;
      if (!q.IsEmpty()) {
        ctx.FromDate = q.FieldAt(0, QStringLiteral("datawyst")).toDate();
        ctx.ToDate = q.FieldAt(q.RecordCount() - 1, QStringLiteral("datawyst")).toDate();
      }
    }
    ctx.Seller = Seller();
    ctx.SystemName = SystemName;
    ctx.SystemVersion = SystemVersion;
    write(MakeJPKHeader(ctx));
    if (v7) {
      write(QStringLiteral("\r\n") + JPKLine(ctx, QStringLiteral("<tns:Ewidencja>")));
      JPKIndent(ctx);
    }
  }

  auto loadError = [&](const QString &what, const std::exception &e) {
    const QString msg =
        QStringLiteral("Wystąpił błąd podczas odczytywania dokumentu: %1. Treść błędu:\r\n%2")
            .arg(what, TDokument::ErrorText(e));
    return msg;
  };
  QMessageBox::StandardButton sellerAnswer = QMessageBox::No;
  const QString settingsNip = StripVatCountryPrefix(Setting("SprzedNIP"));
  const QString settingsCountry = Setting("SprzedKodKraju");
  for (q.First(); !q.Eof();) {
    const int id = q.Field(QStringLiteral("dok_id")).toInt();
    const QString numer = q.Field(QStringLiteral("numer")).toString();
    TDokSprzedazy *d = nullptr;
    try {
      TDokument *doc = FStore.OpenDokToMemory(id);
      if (doc->GUID() != q.Field(QStringLiteral("guid")).toString())
        throw Exception(QStringLiteral("Nieprawidłowy GUID."));
      d = dynamic_cast<TDokSprzedazy *>(doc);
    } catch (const std::exception &e) {
      const QString msg = loadError(QStringLiteral("%1 (%2)").arg(id).arg(numer), e);
      Log(msg);
      box(QMessageBox::Critical, MainCaption, msg);
      throw;
    }
    const QString label =
        QStringLiteral("%1 (ID %2. %3)").arg(docCount + 1).arg(id).arg(d ? d->DokCaption() : numer);
    bool take = d != nullptr;
    if (take && v7)
      take = TakenForV7(*d);
    if (take && fa)
      take = TakenForFa(*d);
    if (take && StripVatCountryPrefix(d->Sprzedawca().NIP()) != settingsNip) {
      Log(Skip(label, QStringLiteral("NIP sprzedawcy niezgodny.")));
      take = false;
    }
    if (take && !csv && d->Sprzedawca().CountryCode() != u"PL") {
      if (d->Sprzedawca().CountryCode().isEmpty() && sellerAnswer != QMessageBox::YesToAll &&
          !settingsCountry.isEmpty())
        sellerAnswer = box(QMessageBox::Warning, MainCaption,
                           QStringLiteral("Dokument ") + label +
                               QStringLiteral(". Kraj sprzedawcy nieokreślony. Czy uznać Polskę "
                                              "jako kraj sprzedawcy? "),
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll);
      // The answer is about a missing country; another country stays.
      if (d->Sprzedawca().CountryCode().isEmpty() &&
          (sellerAnswer == QMessageBox::Yes || sellerAnswer == QMessageBox::YesToAll)) {
        d->Sprzedawca().SetCountryCode(QStringLiteral("PL"));
        Log(QStringLiteral("Uwaga. Dokument ") + label +
            QStringLiteral(". Uznano PL jako kod kraju sprzedawcy."));
      }
      if (d->Sprzedawca().CountryCode() != u"PL") {
        Log(Skip(label, QStringLiteral("Kraj sprzedawcy nieokreślony lub inny niż Polska.")));
        take = false;
      }
    }
    if (take && !csv && d->Nabywca().CountryCode().isEmpty()) {
      const QString cc = GreeceAsGR(d->Nabywca().NipCountryCode());
      if (!cc.isEmpty()) {
        d->Nabywca().SetCountryCode(cc);
        Log(QStringLiteral("Uwaga. Dokument ") + label + QStringLiteral(". Uznano ") + cc +
            QStringLiteral(" jako kod kraju nabywcy."));
      } else if (IsValidNIP(d->Nabywca().NIP())) {
        d->Nabywca().SetCountryCode(QStringLiteral("PL"));
        Log(QStringLiteral("Uwaga. Dokument ") + label +
            QStringLiteral(". Uznano PL jako kod kraju nabywcy."));
      }
      if (d->Nabywca().CountryCode().isEmpty()) {
        Log(Skip(label, QStringLiteral("Kraj nabywcy nieokreślony.")));
        take = false;
      }
    }
    if (take && v7 && d->Waluta() != u"PLN" && !(d->Kurs() > Currency())) {
      Log(Skip(label, QStringLiteral("Brak kursu waluty ") + d->Waluta() + u'.'));
      take = false;
    }
    if (take && fa) {
      if (const QString why = MissingForFa(*d); !why.isEmpty()) {
        Log(Skip(label, why));
        take = false;
      }
    }
    if (take) {
      const QString seller = d->Sprzedawca().CountryCode(), buyer = d->Nabywca().CountryCode();
      switch (ctx.KontrCountry) {
      case TDokExportKontrCountry::kcSame:
        take = seller == buyer;
        break;
      case TDokExportKontrCountry::kcDifferent:
        take = seller != buyer;
        break;
      case TDokExportKontrCountry::kcPoland:
        take = buyer == u"PL";
        break;
      case TDokExportKontrCountry::kcOnlyEU:
        take = EuCode(buyer) && buyer != seller;
        break;
      case TDokExportKontrCountry::kcOutsideEU:
        take = !EuCode(buyer) && buyer != seller;
        break;
      default:
        break;
      }
    }
    if (take) {
      Log(QStringLiteral("Eksportowanie dokumentu ") + label);
      // A document its writer cannot write stops the run, named.
      QString record;
      QByteArray rowsPart;
      try {
        if (csv) {
          TDokExportRow row;
          row.DokId = id;
          row.Guid = q.Field(QStringLiteral("guid")).toString();
          row.DokTyp = q.Field(QStringLiteral("dok_typ")).toInt();
          row.DokTypName = q.Field(QStringLiteral("C_dok_typ_s")).toString();
          row.Numer = numer;
          row.Jezyk = q.Field(QStringLiteral("jezyk")).toInt();
          row.JezykName = q.Field(QStringLiteral("C_jezyk_s")).toString();
          row.DataWyst = q.Field(QStringLiteral("datawyst")).toDate();
          row.KontrId = q.Field(QStringLiteral("kontr_id")).toInt();
          row.KontrNip = q.Field(QStringLiteral("L_kontr_nip")).toString();
          row.KontrSymbol = q.Field(QStringLiteral("L_kontr_symbol")).toString();
          row.KontrNazwa = q.Field(QStringLiteral("L_kontr_nazwa")).toString();
          row.Termin = q.Field(QStringLiteral("termin")).toDate();
          row.Waluta = q.Field(QStringLiteral("waluta")).toString();
          for (auto [field, value] :
               {std::pair{"dozaplaty", &row.DoZaplaty}, std::pair{"pozdozapl", &row.PozDoZapl}}) {
            const QVariant v = q.Field(QLatin1String(field));
            if (!v.isNull())
              *value = Currency::FromDouble(v.toDouble());
          }
          record = ctx.DokContent ? CsvDokLines(d, row, ctx) : CsvDokSummary(d, row, ctx);
        } else if (fa) {
          record = MakeJPKFADokRecord(*d, ctx.Variant, ctx);
          ctx.HeldLog = &rowsLog;
          TScopeExit held{[&] { ctx.HeldLog = nullptr; }};
          rowsPart = MakeJPKFADokRows(*d, ctx.Variant, rows, rowsSum, ctx).toUtf8();
        } else {
          record = MakeJPKVATDokRecord(*d, type, ctx.Variant, docCount + 1, ctx);
        }
      } catch (const std::exception &e) {
        const QString msg = QStringLiteral("Nie można wyeksportować dokumentu %1: %2")
                                .arg(label, TDokument::ErrorText(e));
        Log(msg);
        throw Exception(msg);
      }
      write(record);
      if (fa) {
        rowsText += rowsPart;
        keptRows.push_back({id, d->DokCaption(), rowsText.size(), rowsLog.Count()});
      }
      // JPK_FA's control sum, in the file's one currency.
      grossSum += RoundMoney(d->ObrotBrutto(StawkaWszystkie));
      ++docCount;
      if (progress) {
        progress->pgbProgress->setMaximum(20);
        progress->pgbProgress->setValue(docCount % 20);
        progress->lblInfo->setText(
            QStringLiteral("Eksportowanie dokumentów. Zapisano: %1.").arg(docCount));
      }
      if (AfterDocument)
        AfterDocument(docCount);
    }
    q.Next();
    QApplication::processEvents();
    if (progress && progress->Terminated)
      throw Exception(kCancelled);
  }

  if (fa && rows == 0) {
    // The schema takes no file without an invoice line: nothing is written.
    out.close();
    QFile::remove(out.fileName());
    const QString msg =
        docCount == 0
            ? QStringLiteral("Brak dokumentów do zapisania w pliku JPK_FA. Plik nie został "
                             "utworzony.")
            : QStringLiteral("Dokumenty nie mają pozycji, a plik JPK_FA wymaga co najmniej "
                             "jednej. Plik nie został utworzony.");
    Log(msg);
    box(QMessageBox::Information, MainCaption, msg);
    return;
  }
  if (fa) {
    Log(QStringLiteral("Zapisywanie sum kontrolnych."));
    write(MakeJPKFADokTotal(docCount, grossSum, ctx));
    qsizetype textFrom = 0, logFrom = 0;
    TDbQuery exists(&FApp.Connection());
    exists.SetSQL(QStringLiteral("SELECT COUNT(*) FROM dokument WHERE dok_id = :id"));
    for (const TKeptRows &k : keptRows) {
      // The document must still be there; its rows are those of its load.
      exists.Bind(QStringLiteral("id"), k.Id);
      exists.Open();
      if (exists.AsInteger(0) == 0)
        throw Exception(QStringLiteral("Nie można ponownie otworzyć dokumentu %1").arg(k.Id));
      Log(QStringLiteral("......Zapisywanie pozycji z dokumentu ") + k.Caption);
      rowsLog.Replay(logFrom, k.LogEnd, ctx.Log);
      writeBytes(rowsText.constData() + textFrom, k.TextEnd - textFrom);
      textFrom = k.TextEnd;
      logFrom = k.LogEnd;
    }
    Log(QStringLiteral("Zapisywanie sum kontrolnych pozycji."));
    write(MakeJPKFADokRowsTotal(rows, rowsSum, ctx));
    write(MakeJPKFooter(ctx));
  } else if (v7) {
    LogInfo(kSource, QStringLiteral("Zapisywanie sum kontrolnych"));
    // The sum of the tax fields the file holds, each converted on its own.
    write(MakeJPKVATSprzTotal(docCount, ctx.V7TaxSum, ctx));
    write(MakeJPKVATZakTotal(ctx));
    JPKOutdent(ctx);
    write(JPKLine(ctx, QStringLiteral("</tns:Ewidencja>")));
    write(MakeJPKFooter(ctx));
  }
  if (progress)
    progress->pgbProgress->setValue(progress->pgbProgress->maximum());
  // On the disk before it replaces the earlier file, in one step.
  if (!out.flush() || ::fsync(out.handle()) != 0)
    throw writeFailed();
  out.close();
  if (out.error() != QFileDevice::NoError)
    throw writeFailed();
  std::error_code ec;
  std::filesystem::rename(QFile::encodeName(out.fileName()).toStdString(),
                          QFile::encodeName(name).toStdString(), ec);
  if (ec)
    throw Exception(QStringLiteral("Nie można zapisać pliku %1: %2")
                        .arg(name, QString::fromStdString(ec.message())));
  Log(QStringLiteral("Eksportowanie zakończone."));
  box(QMessageBox::Information, MainCaption,
      QStringLiteral("Dane zostały zapisane w pliku: ") + name);
}
