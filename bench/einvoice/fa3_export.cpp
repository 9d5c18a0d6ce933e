// FA(3) export plus the schema check of 10 000 e-invoices in one process
// (the schema compiled once, its compilation counted), against one run of
// `xmllint --schema` over the same files, and the ratio of the two times
// (goals: at least 1 000 invoices a second, a ratio of at most 1.0).
//   bench_einvoice_fa3_export [invoices]

#include "common/fa3schema.h"
#include "cputime.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doktypes.h"
#include "documents/ksefdocenv.h"
#include "einvoice/ksefexporter.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Fixed answers in place of the program's settings, so the documents and the export behave the
// same on every machine.
struct TEnv : TKsefDocEnv
{
  bool KsefEnable() const override { return true; }
  QString KsefEnvironment() const override { return QStringLiteral("TEST"); }
  std::optional<QDateTime> KsefProdStartDate() const override { return std::nullopt; }
  std::optional<int> DefProceduraMarzy() const override { return 1; }
  bool SprzedVAT() const override { return true; }
};

// Creates an empty document of a type and hands its ownership to the caller. The type's class must
// derive from TDokKSeFBase, otherwise the cast yields null; the callers use 501, 550 and 651.
std::unique_ptr<TDokKSeFBase> New(int typ)
{
  auto d = CreateDokOfClass(*DokTypeClass(typ));
  d->Clear();
  return std::unique_ptr<TDokKSeFBase>(dynamic_cast<TDokKSeFBase *>(d.release()));
}

void Parties(TDokKSeFBase &d, int i)
{
  d.SetNumer(QStringLiteral("FV/%1/2026").arg(i + 1));
  d.SetDataWyst(QDate::currentDate());
  d.SetDataSprz(QDate::currentDate());
  d.Sprzedawca().SetName(QStringLiteral("Sprzedawca Sp. z o.o."));
  d.Sprzedawca().SetNIP(QStringLiteral("5260250274"));
  d.Sprzedawca().SetCountryCode(QStringLiteral("PL"));
  d.Sprzedawca().SetAddress(QStringLiteral("ul. Prosta 1\r\n00-001 Warszawa"));
  d.Nabywca().SetName(QStringLiteral("Nabywca %1 S.A.").arg(i));
  d.Nabywca().SetNIP(QStringLiteral("7010002137"));
  d.Nabywca().SetCountryCode(QStringLiteral("PL"));
  d.Nabywca().SetAddress(QStringLiteral("ul. Długa %1\r\n00-001 Warszawa").arg(i % 200 + 1));
  d.SetFormaPl(1, QStringLiteral("przelew"));
  d.SetKontoBankowe(QStringLiteral("PL61109010140000071219812874"));
}

// Adds 1 to 20 lines, depending on i. As the shape follows i % 5, each shape meets just four of
// these lengths: the gross one (i = 1, 6, 11, 16) gets 2, 7, 12 or 17 lines. The price mode is
// read from the document, so it has to be set before this call.
void Lines(TDokKSeFBase &d, int i)
{
  static const char *const rates[] = {"0.23", "0.08", "0.05", "0.23"};
  for (int l = 0, n = 1 + i % 20; l < n; ++l)
    d.Towary().NewTowar(QStringLiteral("T%1").arg(l), QStringLiteral("Towar nr %1").arg(l),
                        QString(), QString(), QStringLiteral("szt."), QString(), QString(), -1,
                        1 + l % 7, Currency::FromParts(10 + l, 50 * (l % 2)), d.OdCenBrutto(),
                        false, 0, Currency::Parse(QString::fromLatin1(rates[l % 4])), Currency(), 0,
                        Currency(), QString(), QString(), QDate(), Currency(), false);
}

// Five shapes in turn: net PLN, gross PLN, EUR, an advance, a correction.
std::unique_ptr<TDokKSeFBase> Invoice(int i)
{
  switch (i % 5) {
  case 1: {
    auto d = New(501);
    Parties(*d, i);
    // Comes before Lines, which passes this flag on with every line it adds.
    d->SetOdCenBrutto(true);
    Lines(*d, i);
    return d;
  }
  case 2: {
    auto d = New(501);
    Parties(*d, i);
    d->SetWaluta(QStringLiteral("EUR"));
    d->SetKurs(Currency::Parse(QStringLiteral("4.321")));
    Lines(*d, i);
    return d;
  }
  case 3: {
    auto d = New(651);
    Parties(*d, i);
    Lines(*d, i);
    d->SetWielkoscZaliczki(Currency::FromInt(10));
    return d;
  }
  case 4: {
    auto src = New(501);
    Parties(*src, i);
    Lines(*src, i);
    // The correction starts as a copy of a complete invoice. Its own number, date and reason are
    // set after Assign, so that the copy cannot overwrite them.
    auto k = New(550);
    k->Assign(*src);
    k->SetNumer(QStringLiteral("FK/%1/2026").arg(i + 1));
    k->SetDataWyst(QDate::currentDate());
    // The cast is unchecked and relies on type 550 being created as a TDokKSeFKorekta.
    static_cast<TDokKSeFKorekta &>(*k).SetPrzyczynaKorekty(QStringLiteral("Zwrot"));
    // Gives the correction a difference to report: the first line goes from a quantity of 1 to 2.
    // The line is there because Lines adds at least one.
    k->Towary()[0]->SetIlosc(k->Towary()[0]->Ilosc() + 1);
    return k;
  }
  default: {
    auto d = New(501);
    Parties(*d, i);
    Lines(*d, i);
    return d;
  }
  }
}

// True only if the file opened and took every byte; a short write counts as a failure.
bool Write(const QString &path, const QByteArray &data)
{
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray Bytes(std::string_view s)
{
  return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

int main(int argc, char **argv)
{
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  TEnv env;
  // The environment is registered by address, so env must outlive every document and is
  // unregistered at the end.
  SetKsefDocEnv(&env);
  QTemporaryDir dir;
  QStringList files;

  // Ours: each invoice built (not timed) and exported; then every one checked
  // against the compiled schema; then written out for xmllint (not timed).
  TKsefExporter x;
  int invalid = 0;
  qint64 exportNs = 0, checkNs = 0;
  double exportCpu = 0, checkCpu = 0;
  QElapsedTimer part;
  part.start();
  double c0 = ThreadCpu();
  std::string failure;
  // Timed as part of the check, because xmllint also has to compile the schema within its run.
  auto schema = fa3schema::CompileShipped(failure);
  if (!schema) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  checkNs += part.nsecsElapsed();
  checkCpu += ThreadCpu() - c0;
  // Export first, then check, so each phase runs with its own data warm.
  std::vector<QByteArray> xml;
  xml.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    auto d = Invoice(i);
    // Restarted after the invoice is built, so only the export and its buffer are timed; storing
    // the result comes after the readings.
    part.restart();
    c0 = ThreadCpu();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    x.ExportToKsef(&b, *d);
    exportNs += part.nsecsElapsed();
    exportCpu += ThreadCpu() - c0;
    xml.push_back(std::move(out));
  }
  part.restart();
  c0 = ThreadCpu();
  // Only the outcome counts here: the message handler does nothing, and an invoice with any result
  // other than Valid adds one to the count.
  for (const QByteArray &out : xml)
    if (std::string parseError;
        fa3schema::Validate(*schema, std::string_view(out.constData(), size_t(out.size())), true,
                            parseError,
                            [](const char *, int, bool) {}) != fa3schema::Outcome::Valid)
      ++invalid;
  // Added to the compilation time already held there, not put in its place.
  checkNs += part.nsecsElapsed();
  checkCpu += ThreadCpu() - c0;
  // All files are written after both timed phases, so the disk does not weigh on our side.
  for (int i = 0; i < n; ++i) {
    const QString file = dir.filePath(QStringLiteral("fa-%1.xml").arg(i));
    if (!Write(file, xml[size_t(i)]))
      return 1;
    files << file;
  }
  const double ours = double(exportNs + checkNs) / 1e9, oursCpu = exportCpu + checkCpu;

  // xmllint: one run over the same files; the imported schemas through a
  // catalogue, never the network.
  const QString schemaDir = dir.filePath(QStringLiteral("schema"));
  QDir().mkpath(schemaDir);
  const QString xsd = schemaDir + QStringLiteral("/schemat-FA(3)-v1-0E.xsd");
  Write(xsd, Bytes(fa3schema::Shipped()));
  QByteArray catalog = "<?xml version=\"1.0\"?>\n<catalog "
                       "xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n";
  // Saves each schema under the last part of its address, so ".../a/b.xsd" becomes b.xsd, and adds
  // a catalogue entry leading from the address to that copy. The names must therefore differ from
  // one another.
  for (const auto &f : fa3schema::Files()) {
    const QString address = QString::fromUtf8(Bytes(f.Address));
    const QString name = address.mid(address.lastIndexOf(u'/') + 1);
    if (name == u"schemat.xsd")
      continue;
    Write(schemaDir + u'/' + name, Bytes(f.Content));
    catalog += "<uri name=\"" + address.toUtf8() + "\" uri=\"file://" +
               (schemaDir + u'/' + name).toUtf8() + "\"/>\n";
  }
  catalog += "</catalog>\n";
  Write(schemaDir + QStringLiteral("/catalog.xml"), catalog);
  // Every invoice is an argument of its own, so the command line grows with the count and has to
  // stay within the system's limit.
  const QStringList args = QStringList{QStringLiteral("--noout"), QStringLiteral("--nonet"),
                                       QStringLiteral("--schema"), xsd} +
                           files;
  QProcess p;
  auto penv = QProcessEnvironment::systemEnvironment();
  // libxml2 reads its catalogues from this variable; together with --nonet, the imports are
  // resolved from the local copies.
  penv.insert(QStringLiteral("XML_CATALOG_FILES"), schemaDir + QStringLiteral("/catalog.xml"));
  p.setProcessEnvironment(penv);
  // xmllint reports on each file it checks; the output is dropped, as only the exit code is used.
  p.setStandardErrorFile(QProcess::nullDevice());
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  // The system adds a child's CPU time to this figure only once the child has ended and been
  // waited for, so the second reading must follow waitForFinished.
  const double cc0 = ChildrenCpu();
  t.start();
  p.start(QStringLiteral("xmllint"), args);
  // Waits without a time limit. If xmllint cannot be started, this is false and rc becomes -1.
  const bool finished = p.waitForStarted() && p.waitForFinished(-1);
  const double theirs = double(t.nsecsElapsed()) / 1e9, theirsCpu = ChildrenCpu() - cc0;
  const int rc = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;

  std::printf("invoices: %d, not valid (ours): %d, xmllint exit: %d\n", n, invalid, rc);
  std::printf("                  wall s    per s   CPU s    per s\n");
  // Prints seconds and invoices per second for both clocks: 10000 invoices in 4 s give 2500.
  const auto row = [n](const char *what, double wall, double cpu) {
    std::printf("%-16s %7.3f %8.0f %7.3f %8.0f\n", what, wall, n / wall, cpu, n / cpu);
  };
  row("export", exportNs / 1e9, exportCpu);
  row("schema check", checkNs / 1e9, checkCpu);
  row("export + check", ours, oursCpu);
  row("xmllint --schema", theirs, theirsCpu);
  std::printf("goal: export + check >= 1000 per s\n");
  std::printf("ratio schema check / xmllint: wall %.2f, CPU %.2f (goal <= 1.0)\n",
              (checkNs / 1e9) / theirs, checkCpu / theirsCpu);
  std::printf("ratio export + check / xmllint: wall %.2f, CPU %.2f\n", ours / theirs,
              oursCpu / theirsCpu);
  SetKsefDocEnv(nullptr);
  // Success needs every invoice valid by both checkers. A missed speed goal shows only in the
  // printed figures and does not change the exit code.
  return invalid == 0 && rc == 0 ? 0 : 1;
}
