// The documents export of a JPK_FA file over 10 000 invoices stored in a new
// SQLite database (three lines each), against loading the same 10 000 with
// OpenDokToMemory alone in the export's order, the floor of any export, in
// rounds of one and the other (goal: at most 1.3 times the floor, the median
// of the rounds). The file and its log of the last round are copied to the
// keep folder when one is given.
//   bench_einvoice_jpkfa_stored [invoices] [keep folder] [rounds]

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "einvoice/ui/dokexport.h"
#include "einvoice/ui/frmexportdoksheet.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"
#include "shell/ui/frmprogress.h"

#include "support/benchdb.h"
#include "support/stopwatch.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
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
  }
  // In the order the export takes them: by date, so not as they were stored.
  {
    TDbQuery q(&c);
    q.SetSQL(QStringLiteral("SELECT dok_id FROM dokument ORDER BY datawyst, dok_id"));
    for (q.Open(); !q.Eof(); q.Next())
      ids.push_back(int(q.AsInteger(0)));
  }

  // The export of the whole history as a JPK_FA file, the same file each round.
  TDokExport x(data, store, db);
  x.DataFolder = bench.FilePath(QStringLiteral("data"));
  // The program's progress window, as the menu's export shows it.
  x.Progress = &FrmProgress();
  x.ShowSheet = [](TfrmExportDokSheet &s) {
    s.show();
    s.cmbFileFormat->setCurrentIndex(1);
    s.rdbAll->click();
    s.bsSkinButton2->click();
    return true;
  };
  const QString file = bench.FilePath(QStringLiteral("JPK-FA.xml"));
  x.SaveFileName = [&file](const QString &, const QString &, const QString &) { return file; };
  // Replacing the file of the round before is agreed to.
  x.MessageDlg = [](QMessageBox::Icon, const QString &, const QString &,
                    QMessageBox::StandardButtons b) {
    return b.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
  };

  // The floor and the export in turn: the speed of this shared machine drifts
  // by half between minutes, so each export is set against the loads timed
  // just before it.
  std::vector<double> floorWall, floorCpu, exportWall, exportCpu, ratioWall, ratioCpu;
  std::printf("invoices: %d, rounds: %d\n", count, rounds);
  std::printf(
      "round  OpenDokToMemory wall s, CPU s   JPK_FA export wall s, CPU s   ratio wall, CPU\n");
  for (int r = 0; r < rounds; ++r) {
    // CPU time of the whole process: the export checks its file on a thread
    // of its own.
    TStopwatch w(CLOCK_PROCESS_CPUTIME_ID);
    w.Start();
    for (int id : ids)
      store.OpenDokToMemory(id);
    const TSpan f = w.Stop();
    w.Start();
    x.ExportDocuments();
    const TSpan e = w.Stop();
    floorWall.push_back(double(f.Wall) / 1e9);
    floorCpu.push_back(double(f.Cpu) / 1e9);
    exportWall.push_back(double(e.Wall) / 1e9);
    exportCpu.push_back(double(e.Cpu) / 1e9);
    ratioWall.push_back(double(e.Wall) / double(f.Wall));
    ratioCpu.push_back(double(e.Cpu) / double(f.Cpu));
    std::printf("%5d  %14.3f %7.3f   %20.3f %7.3f   %10.2f %5.2f\n", r + 1, floorWall.back(),
                floorCpu.back(), exportWall.back(), exportCpu.back(), ratioWall.back(),
                ratioCpu.back());
  }

  QFile f(file);
  const qint64 size = f.size();
  if (argc > 2 && *argv[2]) {
    const QDir keep(QString::fromLocal8Bit(argv[2]));
    for (const QString &name : {QStringLiteral("JPK-FA.xml"), QStringLiteral("JPK-FA_log.txt")}) {
      QFile::remove(keep.filePath(name));
      QFile::copy(bench.FilePath(name), keep.filePath(name));
    }
  }
  std::printf("file: %.1f MB\n", double(size) / 1e6);
  std::printf("median: OpenDokToMemory %.3f s (CPU %.3f s), export %.3f s (CPU %.3f s)\n",
              Median(floorWall), Median(floorCpu), Median(exportWall), Median(exportCpu));
  std::printf("ratio export / loading, median of the rounds: wall %.2f, CPU %.2f (goal <= 1.3)\n",
              Median(ratioWall), Median(ratioCpu));
  SetProgramSettings(nullptr);
  SetAppDataModule(nullptr);
  SetSettingsManager(nullptr);
  return size > 0 ? 0 : 1;
}
