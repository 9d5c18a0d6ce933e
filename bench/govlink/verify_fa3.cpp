// The FA(3) check of "verify" on 1 000 invoices (schema compiled once, each
// invoice read from its file) against `xmllint --schema` on the same files in
// one run, and the ratio of the two times (goal: at most 1.0).
//   bench_govlink_verify_fa3 [invoices]

#include "common/readfile.h"
#include "datafolder.h"
#include "internal/ksef2api/schemafa3.h"
#include "invoicecommands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The stream is closed on return, so the text can be read by path straight after the call, by this
// process or by another.
void Write(const fs::path &p, std::string_view text)
{
  std::ofstream f(p, std::ios::binary);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// An invoice with n lines; numbers and amounts differ from one to the next.
std::string Invoice(int i)
{
  std::string lines;
  // Between 1 and 20 lines: i = 0 gives 1, i = 19 gives 20 and i = 20 starts again at 1.
  const int count = 1 + i % 20;
  for (int l = 1; l <= count; ++l)
    lines += "    <FaWiersz>\n      <NrWierszaFa>" + std::to_string(l) +
             "</NrWierszaFa>\n      <P_7>Towar " + std::to_string(l) +
             "</P_7>\n      <P_8A>szt.</P_8A>\n      <P_8B>" + std::to_string(l) +
             "</P_8B>\n      <P_9A>10.00</P_9A>\n      <P_11>" + std::to_string(l * 10) +
             ".00</P_11>\n      <P_12>23</P_12>\n    </FaWiersz>\n";
  // Line l has quantity l at 10.00, so the lines add up to 10 * (1 + 2 + ... + count), which is
  // count * (count + 1) * 5. Three lines give 10 + 20 + 30 = 60 = 3 * 4 * 5.
  const std::string net = std::to_string(count * (count + 1) * 5) + ".00";
  // The element order matters, since the schema prescribes sequences. P_15 repeats the net amount
  // because P_14_1 is fixed at 0.00.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">\n"
         "  <Naglowek>\n    <KodFormularza kodSystemowy=\"FA (3)\" "
         "wersjaSchemy=\"1-0E\">FA</KodFormularza>\n    <WariantFormularza>3</WariantFormularza>\n"
         "    <DataWytworzeniaFa>2026-02-01T10:00:00Z</DataWytworzeniaFa>\n"
         "    <SystemInfo>kwotix3</SystemInfo>\n  </Naglowek>\n"
         "  <Podmiot1>\n    <DaneIdentyfikacyjne>\n      <NIP>1234567890</NIP>\n"
         "      <Nazwa>Sprzedawca Sp. z o.o.</Nazwa>\n    </DaneIdentyfikacyjne>\n"
         "    <Adres>\n      <KodKraju>PL</KodKraju>\n      <AdresL1>ul. Prosta 1</AdresL1>\n"
         "    </Adres>\n  </Podmiot1>\n"
         "  <Podmiot2>\n    <DaneIdentyfikacyjne>\n      <NIP>5260250274</NIP>\n"
         "      <Nazwa>Nabywca S.A.</Nazwa>\n    </DaneIdentyfikacyjne>\n"
         "    <Adres>\n      <KodKraju>PL</KodKraju>\n      <AdresL1>ul. Krzywa 2</AdresL1>\n"
         "    </Adres>\n    <JST>2</JST>\n    <GV>2</GV>\n  </Podmiot2>\n"
         "  <Fa>\n    <KodWaluty>PLN</KodWaluty>\n    <P_1>2026-02-01</P_1>\n    <P_2>FV/" +
         std::to_string(i + 1) + "/2026</P_2>\n    <P_13_1>" + net + "</P_13_1>\n    <P_14_1>" +
         "0.00</P_14_1>\n    <P_15>" + net +
         "</P_15>\n    <Adnotacje>\n      <P_16>2</P_16>\n      <P_17>2</P_17>\n"
         "      <P_18>2</P_18>\n      <P_18A>2</P_18A>\n      <Zwolnienie>\n"
         "        <P_19N>1</P_19N>\n      </Zwolnienie>\n      <NoweSrodkiTransportu>\n"
         "        <P_22N>1</P_22N>\n      </NoweSrodkiTransportu>\n      <P_23>2</P_23>\n"
         "      <PMarzy>\n        <P_PMarzyN>1</P_PMarzyN>\n      </PMarzy>\n"
         "    </Adnotacje>\n    <RodzajFaktury>VAT</RodzajFaktury>\n" +
         lines + "  </Fa>\n</Faktura>\n";
}

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char **argv)
{
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
  // literal. Afterwards it holds the folder's real name.
  char tmpl[] = "/tmp/bench-verify-XXXXXX";
  if (!mkdtemp(tmpl))
    return 1;
  const fs::path dir = tmpl;
  const fs::path schemaDir = dir / "schema";
  fs::create_directories(schemaDir);
  const fs::path xsd = schemaDir / "schemat-FA(3)-v1-0E.xsd";
  Write(xsd, ksef2api::ShippedFa3Schema());
  // xmllint finds the imported base schemas through a catalogue.
  std::string catalog = "<?xml version=\"1.0\"?>\n<catalog "
                        "xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n";
  for (const auto &f : ksef2api::Fa3SchemaFiles()) {
    std::string address(f.Address);
    // The part after the last slash becomes the local file name, so these names must differ from
    // one another or a later file would replace an earlier one.
    std::string name = address.substr(address.rfind('/') + 1);
    // Gets neither a copy nor a catalogue entry: both sides are given the schema by its path, the
    // file written to xsd above.
    if (name == "schemat.xsd")
      continue;
    Write(schemaDir / name, f.Content);
    catalog +=
        "<uri name=\"" + address + "\" uri=\"file://" + (schemaDir / name).string() + "\"/>\n";
  }
  catalog += "</catalog>\n";
  Write(schemaDir / "catalog.xml", catalog);

  // The invoices are written before either clock starts, so making them counts for neither side.
  // The paths are kept because both sides go through the same list.
  std::vector<std::string> files;
  for (int i = 0; i < n; ++i) {
    fs::path p = dir / ("invoice-" + std::to_string(i) + ".xml");
    Write(p, Invoice(i));
    files.push_back(p.string());
  }

  // Ours: one process, the schema compiled once, each invoice from its file.
  auto t0 = std::chrono::steady_clock::now();
  int failures = 0;
  for (const auto &f : files) {
    // Reading is timed here because xmllint also reads each file within its own time. An invoice
    // that cannot be read counts as a failure, and the test of data comes first so that an empty
    // result is never dereferenced.
    auto data = kwfile::ReadRegularFile(f, kwfile::KInvoiceBound);
    if (!data || !govlink::checkInvoiceXML(xsd.string(), *data))
      ++failures;
  }
  const double ours = Seconds(std::chrono::steady_clock::now() - t0);

  // xmllint: one run over the same files.
  std::vector<std::string> args = {"xmllint", "--noout", "--nonet", "--schema", xsd.string()};
  // All paths go on one command line, so the invoice count is bounded by the system's limit on
  // argument size. Beyond it execvp fails and the child exits with 127.
  args.insert(args.end(), files.begin(), files.end());
  auto t1 = std::chrono::steady_clock::now();
  // The time for xmllint includes starting the process and loading the schema, just as ours
  // includes compiling it.
  pid_t pid = fork();
  if (pid == 0) {
    // Set in the child only, so the environment of this process stays as it was.
    setenv("XML_CATALOG_FILES", (schemaDir / "catalog.xml").c_str(), 1);
    // xmllint reports on every file through standard error; discarding it keeps a thousand lines
    // out of the results.
    std::freopen("/dev/null", "w", stderr);
    std::vector<char *> argvx;
    // Taken by reference, as the pointers must lead into args itself and stay valid until execvp.
    // The array has to end with a null pointer.
    for (auto &a : args)
      argvx.push_back(a.data());
    argvx.push_back(nullptr);
    execvp("xmllint", argvx.data());
    // Reached only when execvp fails. _exit leaves without flushing the stdio buffers copied from
    // the parent, which could otherwise be printed twice.
    _exit(127);
  }
  int status = 0;
  // Waiting for the child ends the timed part and gives the status; -1 is printed below if a
  // signal ended xmllint.
  waitpid(pid, &status, 0);
  const double theirs = Seconds(std::chrono::steady_clock::now() - t1);

  std::printf("invoices: %d, not valid (ours): %d, xmllint exit: %d\n", n, failures,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf(
      "verify (schema once): %.3f s\nxmllint --schema:     %.3f s\nratio: %.2f (goal <= 1.0)\n",
      ours, theirs, ours / theirs);
  fs::remove_all(dir);
  // Both checks must accept all invoices for an exit code of 0. The ratio has no part in it.
  return failures == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
