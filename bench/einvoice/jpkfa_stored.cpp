// The documents export of a JPK_FA file over 10 000 invoices stored in a new
// SQLite database (three lines each), against loading the same 10 000 with
// OpenDokToMemory alone, the floor of any export (goal: at most 1.5 times
// the floor). One run; the file and its log are copied to the keep folder
// when one is given.
//   bench_einvoice_jpkfa_stored [invoices] [keep folder]

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "cputime.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "einvoice/ui/dokexport.h"
#include "einvoice/ui/frmexportdoksheet.h"
#include "platform/dbconnection.h"

#include "support/benchdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

} // namespace

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  TBenchDb bench(QStringLiteral("jpkfa-stored"));
  TDbSettingsManager &settings = *bench.Settings;
  TAppDataModule &data = *bench.Data;
  TDbConnection &c = bench.C();
  SetAppDataModule(&data);
  TSettings programSettings(TSettings::DefaultsOnly);
  programSettings.AutoAddKontrahent = programSettings.AutoAddTowar = false;
  programSettings.AutoAddOther = false;
  SetProgramSettings(&programSettings);
  SetLangTexts(0);
  TVariableList &db = *settings.DbMain();
  for (auto [k, v] : {std::pair{"SprzedNazwa", "Sprzedawca Sp. z o.o."},
                      {"SprzedNIP", "5260250274"},
                      {"SprzedUrzadSkarbowy", "1471"},
                      {"SprzedKodKraju", "PL"},
                      {"SprzedWojewodztwo", "mazowieckie"},
                      {"SprzedPowiat", "Warszawa"},
                      {"SprzedGmina", "Warszawa"},
                      {"SprzedNrDomu", "1"},
                      {"SprzedMiejscowosc", "Warszawa"},
                      {"SprzedKodPocztowy", "00-001"}})
    db.SetString(QLatin1String(k), QString::fromUtf8(v));

  // The invoices, stored as the program stores them (not timed).
  TDokStore store(c, &data);
  TDokLoader loader;
  std::vector<int> ids;
  ids.reserve(size_t(count));
  const char *rates[] = {"0.23", "0.08", "0.05"};
  for (int n = 0; n < count; ++n) {
    // A VAT invoice as an older version left it: no longer made new.
    auto blank = CreateDokOfClass(*DokTypeClass(30));
    blank->Clear();
    loader.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + blank->SaveToString().toUtf8()));
    auto *d = dynamic_cast<TDokSprzedazy *>(loader.Dok());
    if (!d)
      Fail("no sales document");
    const QDate wyst = QDate(2024, 1, 1).addDays(n % 28);
    d->NewGUID();
    d->SetManualNum(true);
    d->SetNumer(QStringLiteral("FV/%1/2024").arg(n + 1));
    d->SetDataWyst(wyst);
    d->SetDataSprz(wyst);
    d->SetTerminPlatnosci(wyst.addDays(14));
    d->SetFormaPl(1, QStringLiteral("przelew"));
    d->Sprzedawca().SetName(QStringLiteral("Sprzedawca Sp. z o.o."));
    d->Sprzedawca().SetNIP(QStringLiteral("5260250274"));
    d->Sprzedawca().SetCountryCode(QStringLiteral("PL"));
    d->Sprzedawca().SetAddress(QStringLiteral("ul. Prosta 1, 00-001 Warszawa"));
    d->Nabywca().SetName(QStringLiteral("Odbiorca %1 sp. z o.o.").arg(n));
    d->Nabywca().SetAddress(QStringLiteral("ul. Długa 1, 00-001 Warszawa"));
    d->Nabywca().SetCountryCode(QStringLiteral("PL"));
    d->Nabywca().SetNIP(QStringLiteral("7010002137"));
    for (int l = 0; l < 3; ++l)
      d->Towary().NewTowar(QStringLiteral("T%1").arg(l), QStringLiteral("Towar numer %1").arg(l),
                           {}, {}, QStringLiteral("szt."), {}, {}, -1, 1 + (n + l) % 7,
                           Currency::FromParts(19 + l, 9900), false, l == 1, 0,
                           Currency::Parse(QString::fromLatin1(rates[l])), {}, -1, {}, {}, {},
                           QDate(), {}, false);
    store.AddDok(loader);
    ids.push_back(d->ID());
  }

  // The floor: every invoice loaded once.
  QElapsedTimer t;
  t.start();
  double c0 = ThreadCpu();
  for (int id : ids)
    store.OpenDokToMemory(id);
  const double floorWall = double(t.nsecsElapsed()) / 1e9, floorCpu = ThreadCpu() - c0;

  // The export of the whole history as a JPK_FA file.
  TDokExport x(data, store, db);
  x.DataFolder = bench.FilePath(QStringLiteral("data"));
  x.ShowSheet = [](TfrmExportDokSheet &s) {
    s.show();
    s.cmbFileFormat->setCurrentIndex(1);
    s.rdbAll->click();
    s.bsSkinButton2->click();
    return true;
  };
  const QString file = bench.FilePath(QStringLiteral("JPK-FA.xml"));
  x.SaveFileName = [&file](const QString &, const QString &, const QString &) { return file; };
  x.MessageDlg = [](QMessageBox::Icon, const QString &, const QString &,
                    QMessageBox::StandardButtons) { return QMessageBox::Ok; };
  t.restart();
  c0 = ThreadCpu();
  x.ExportDocuments();
  const double ours = double(t.nsecsElapsed()) / 1e9, oursCpu = ThreadCpu() - c0;

  QFile f(file);
  const qint64 size = f.size();
  if (argc > 2) {
    const QDir keep(QString::fromLocal8Bit(argv[2]));
    for (const QString &name : {QStringLiteral("JPK-FA.xml"), QStringLiteral("JPK-FA_log.txt")}) {
      QFile::remove(keep.filePath(name));
      QFile::copy(bench.FilePath(name), keep.filePath(name));
    }
  }
  std::printf("invoices: %d, file: %.1f MB\n", count, double(size) / 1e6);
  std::printf("                       wall s   CPU s\n");
  std::printf("%-20s %8.3f %7.3f\n", "OpenDokToMemory", floorWall, floorCpu);
  std::printf("%-20s %8.3f %7.3f\n", "JPK_FA export", ours, oursCpu);
  std::printf("ratio export / loading: wall %.2f, CPU %.2f (goal <= 1.5)\n", ours / floorWall,
              oursCpu / floorCpu);
  SetProgramSettings(nullptr);
  SetAppDataModule(nullptr);
  SetSettingsManager(nullptr);
  return size > 0 ? 0 : 1;
}
