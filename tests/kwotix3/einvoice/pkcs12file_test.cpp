/*
 * Checks what ReadPkcs12Serial reports for PKCS#12 bundles that are good, locked, damaged, too
 * costly or not regular files. Helpers write each bundle into a temporary folder, a table pairs it
 * with a password and the expected outcome and text, and one loop reads them all. The variants
 * derive mostly from one legacy bundle, so a row differs from the readable one by little more than
 * the trait it tests.
 */
#include "einvoice/pkcs12file.h"
#include "support/nonregularfiles.h"
#include "support/pkcs12files.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

// What the certificate window is told of each kind of bundle: a wrong
// password only where a MAC refused it, every other failure in its own words.
TEST(Pkcs12File, EachOutcomeHasItsOwnMessage)
{
  // Declared first so that it is destroyed last, after the helper and the FIFO that work inside
  // this folder.
  kwtest::TempDir dir;
  kwtest::Pkcs12Files f(dir.path());
  const auto legacy = f.Make("legacy", "hasło", {"-legacy"});
  // With no MAC, nothing can tell a wrong password from damaged contents, which is why its row
  // expects Undecryptable and not WrongPassword.
  const auto noMac = f.Make("nomac", "hasło", {"-legacy", "-nomac", "-certpbe", "PBE-SHA1-RC2-40"});
  auto q = [](const std::filesystem::path &p) { return QString::fromStdString(p.string()); };
  const auto big = dir.path() / "big.p12";
  kwtest::WriteFile(big, kwtest::ReadFile(legacy) + std::string((1 << 20) + 1, '\0'));
  // Cuts the padded copy to exactly 1048577 bytes, one above the 1 MiB limit and the number its
  // message quotes.
  std::filesystem::resize_file(big, (1 << 20) + 1);
  // A bundle behind a FIFO is still no file: refused before it is read.
  const kwtest::FedFifo fifo(dir.path() / "fifo.p12", kwtest::ReadFile(legacy));
  std::filesystem::create_directory(dir.path() / "folder.p12");
  // The message quotes the path, so it is built with the same q() conversion that the loop uses
  // for the path it passes in.
  const auto refused = [&](const char *name, const char *kind) {
    return "Nie można odczytać pliku " + q(dir.path() / name) + ": pod tą nazwą jest " +
           QString::fromUtf8(kind) + ", a nie zwykły plik.";
  };
  // Each refusal row is meant to cross one limit. The scrypt row needs 128*8*(16384+10000+2) =
  // 27019264 bytes, under the 33554432 allowed, with N and r in range too, so p=10000 is what
  // exceeds its bound of 16. Likewise 2000001 repetitions pass the single-derivation limit but
  // stay far below the total of 10000000.
  struct Case
  {
    const char *What;
    std::filesystem::path File;
    QString Password;
    TPkcs12Read Read;
    // Expected start of the message, not necessarily all of it: the no-MAC row stops before its
    // sentence ends. Empty means that no message may be given.
    QString Message;
  } cases[] = {
      {"RC2-40 under its password", legacy, "hasło", TPkcs12Read::Ok, ""},
      {"a wrong password", legacy, "zle", TPkcs12Read::WrongPassword,
       "Nieprawidłowe hasło do pliku certyfikatu."},
      {"no MAC, a wrong password", noMac, "zle", TPkcs12Read::Undecryptable,
       "Nie udało się odszyfrować pliku certyfikatu ani podanym hasłem, ani bez hasła. Plik nie "
       "ma kodu MAC, więc hasła nie można sprawdzić"},
      // MAC 2147483647, RC2-40 part 2 * 2048 (key and IV), 3DES key 3 * 2048
      // (a key of two SHA-1 blocks and an IV).
      {"a hostile iteration count", f.Costly(legacy, -1, dir.path() / "costly.p12", 2147483647),
       "hasło", TPkcs12Read::Refused,
       "Odczyt pliku certyfikatu wymaga łącznie 2147493887 powtórzeń przekształcenia hasła "
       "(dopuszczalne najwyżej 10000000). Plik nie zostanie odczytany."},
      {"one derivation above its bound",
       f.Costly(f.Make("modern-one", "hasło"), -1, dir.path() / "one.p12", 2'000'001), "hasło",
       TPkcs12Read::Refused,
       "Odczyt pliku certyfikatu wymaga przekształcenia hasła o 2000001 powtórzeniach "
       "(dopuszczalne najwyżej 2000000 w jednym przekształceniu). Plik nie zostanie odczytany."},
      {"a file above 1 MiB", big, "", TPkcs12Read::Refused,
       "Błędny plik certyfikatu: plik ma 1048577 bajtów, a plik certyfikatu nie może być większy "
       "niż 1 MB. Nie można dokończyć czynności."},
      {"hostile scrypt",
       f.Scrypt(f.Make("modern", "hasło"), "hasło", dir.path() / "scrypt.p12", 16384, 8, 10000),
       "hasło", TPkcs12Read::Refused,
       "Odczyt pliku certyfikatu wymaga przekształcenia hasła o parametrach scrypt N=16384 r=8 "
       "p=10000, potrzebującego 27019264 bajtów pamięci (dopuszczalne najwyżej N=1048576 r=32 "
       "p=16 i 33554432 bajtów pamięci). Plik nie zostanie odczytany."},
      // N=2^17 is not below 2^(16*1): no password is tried, with or without a MAC.
      {"scrypt no implementation takes, no MAC",
       kwtest::Pkcs12Files::WithoutMac(
           f.Scrypt(f.Make("modern-s", "hasło"), "hasło", dir.path() / "s17.p12", 1 << 17, 1, 1),
           dir.path() / "s17-nomac.p12"),
       "hasło", TPkcs12Read::Refused,
       "Plik certyfikatu jest uszkodzony: parametrów przekształcenia hasła scrypt N=131072 r=1 "
       "p=1 nie przyjmuje żadna implementacja (N musi być potęgą dwójki większą od 1 i mniejszą "
       "niż 2^(16·r), a r·p mniejsze niż 2^30). Plik nie zostanie odczytany."},
      {"a count below 1", f.Costly(noMac, 0, dir.path() / "below-one.p12", -5), "hasło",
       TPkcs12Read::Refused,
       "Plik certyfikatu jest uszkodzony (liczba powtórzeń przekształcenia hasła -5). Plik nie "
       "zostanie odczytany."},
      {"a damaged private key", f.DamagedKey(dir.path() / "damaged-key.p12"), "",
       TPkcs12Read::Refused,
       "Klucz prywatny w pliku certyfikatu jest uszkodzony: nie podpisuje zgodnie z "
       "certyfikatem. Plik nie zostanie odczytany."},
      {"a FIFO", fifo.Path, "hasło", TPkcs12Read::Refused, refused("fifo.p12", "potok (FIFO)")},
      {"a folder", dir.path() / "folder.p12", "", TPkcs12Read::Refused,
       refused("folder.p12", "folder")},
      {"no bundle", f.Pem(), "", TPkcs12Read::NotPkcs12,
       "Błędny plik certyfikatu. Nie można dokończyć czynności."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    const TPkcs12Serial r = ReadPkcs12Serial(q(c.File), c.Password);
    EXPECT_EQ(int(r.Read), int(c.Read)) << r.Message.toStdString();
    // Every string starts with an empty one, so the empty case is tested separately; otherwise a
    // successful read carrying an error text would pass.
    EXPECT_TRUE(c.Message.isEmpty() ? r.Message.isEmpty() : r.Message.startsWith(c.Message))
        << r.Message.toStdString();
    // A serial may come back only with Ok; each failure must leave it empty.
    EXPECT_EQ(r.Serial, c.Read == TPkcs12Read::Ok ? kwtest::Pkcs12Files::Serial : "");
  }
}

} // namespace
