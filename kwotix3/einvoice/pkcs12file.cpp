/*
 * Opens a PKCS#12 file with a password and reports the serial number of its certificate, or a kind
 * of failure with a Polish message. The size is checked before and after reading, then the bytes
 * go to the shared reader, whose status is translated case by case. Only a read that ends well
 * reaches the last part, where OpenSSL turns the serial into decimal text.
 */
#include "pkcs12file.h"

#include "common/pkcs12read.h"
#include "core/userfile.h"

#include <QFileInfo>

#include <openssl/bn.h>
#include <openssl/x509.h>

#include <memory>

namespace {
// Lets unique_ptr release a BIGNUM through OpenSSL's own function.
struct BnFree
{
  void operator()(BIGNUM *p) const { BN_free(p); }
};
} // namespace

TPkcs12Serial ReadPkcs12Serial(const QString &path, const QString &password,
                               const std::function<bool()> &Stop)
{
  TPkcs12Serial r;
  const QString notPkcs12 =
      QStringLiteral("Błędny plik certyfikatu. Nie można dokończyć czynności.");
  // The result starts as NotPkcs12 with this message, so a plain "return r" further down reports
  // exactly that; other outcomes must set both Read and Message.
  r.Message = notPkcs12;
  // A certificate bundle is small; anything far larger is not one, and is
  // not read.
  const qint64 maxSize = qint64(kwpkcs12::KMaxFileSize);
  // The limit fills %1 here, in megabytes (a shift by 20 divides by 1048576). %2 stays open until
  // the size of the file or of the data read is known.
  const QString tooLarge =
      QStringLiteral("Błędny plik certyfikatu: plik ma %2 bajtów, a plik certyfikatu nie może być "
                     "większy niż %1 MB. Nie można dokończyć czynności.")
          .arg(maxSize >> 20);
  // Refuses by the size on disk, before any content is loaded. A path that is not a regular file
  // goes on to ReadUserFile.
  if (const QFileInfo fi(path); fi.isFile() && fi.size() > maxSize) {
    r.Read = TPkcs12Read::Refused;
    r.Message = tooLarge.arg(fi.size());
    return r;
  }
  QString unreadable;
  const std::optional<QByteArray> read = ReadUserFile(path, maxSize, unreadable);
  if (!read) {
    r.Read = TPkcs12Read::Refused;
    r.Message = unreadable;
    return r;
  }
  const QByteArray &data = *read;
  // Checked again on the bytes actually read, because the file may have changed since its size was
  // taken.
  if (data.size() > maxSize) {
    r.Read = TPkcs12Read::Refused;
    r.Message = tooLarge.arg(data.size());
    return r;
  }
  // The span only points at the bytes of data, which must therefore outlive the call.
  const kwpkcs12::Contents c = kwpkcs12::Read(
      std::span(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())),
      password.toStdString(), Stop);
  const QString detail = QString::fromStdString(c.Detail);
  // Each status but Ok returns from within the switch, so the code after it runs only for a file
  // that was read.
  switch (c.Result) {
  case kwpkcs12::Status::Ok:
    break;
  case kwpkcs12::Status::NotPkcs12:
    return r;
  case kwpkcs12::Status::TooLarge:
    r.Read = TPkcs12Read::Refused;
    r.Message = tooLarge.arg(data.size());
    return r;
  case kwpkcs12::Status::WrongPassword:
    r.Read = TPkcs12Read::WrongPassword;
    r.Message = QStringLiteral("Nieprawidłowe hasło do pliku certyfikatu.");
    return r;
  case kwpkcs12::Status::Undecryptable:
    r.Read = TPkcs12Read::Undecryptable;
    r.Message =
        QStringLiteral("Nie udało się odszyfrować pliku certyfikatu ani podanym hasłem, ani "
                       "bez hasła. Plik nie ma kodu MAC, więc hasła nie można sprawdzić "
                       "(%1).")
            .arg(detail);
    return r;
  // Three limits share this status: a nonzero Single means one derivation has too many iterations,
  // an empty Detail means the sum of them is too high, and otherwise Detail holds scrypt
  // parameters beyond the limits.
  case kwpkcs12::Status::TooCostly:
    r.Read = TPkcs12Read::Refused;
    r.Message =
        c.Single ? QStringLiteral("Odczyt pliku certyfikatu wymaga przekształcenia hasła o %1 "
                                  "powtórzeniach (dopuszczalne najwyżej %2 w jednym "
                                  "przekształceniu). Plik nie zostanie odczytany.")
                       .arg(c.Single)
                       .arg(kwpkcs12::KMaxDerivationCost)
        : c.Detail.empty()
            ? QStringLiteral("Odczyt pliku certyfikatu wymaga łącznie %1 powtórzeń przekształcenia "
                             "hasła (dopuszczalne najwyżej %2). Plik nie zostanie odczytany.")
                  .arg(c.Cost)
                  .arg(kwpkcs12::KMaxCost)
            : QStringLiteral("Odczyt pliku certyfikatu wymaga przekształcenia hasła o parametrach "
                             "%1, potrzebującego %2 bajtów pamięci (dopuszczalne najwyżej N=%3 "
                             "r=%4 p=%5 i %6 bajtów pamięci). Plik nie zostanie odczytany.")
                  .arg(detail, QString::fromStdString(c.Memory))
                  .arg(kwpkcs12::KMaxScryptN)
                  .arg(kwpkcs12::KMaxScryptR)
                  .arg(kwpkcs12::KMaxScryptP)
                  .arg(kwpkcs12::KMaxScryptMemory);
    return r;
  // An empty Detail means the iteration count, carried in Cost, is at fault; otherwise Detail
  // names the scrypt parameters.
  case kwpkcs12::Status::Damaged:
    r.Read = TPkcs12Read::Refused;
    r.Message =
        c.Detail.empty()
            ? QStringLiteral("Plik certyfikatu jest uszkodzony (liczba powtórzeń przekształcenia "
                             "hasła %1). Plik nie zostanie odczytany.")
                  .arg(c.Cost)
            : QStringLiteral("Plik certyfikatu jest uszkodzony: parametrów przekształcenia hasła "
                             "%1 nie przyjmuje żadna implementacja (N musi być potęgą dwójki "
                             "większą od 1 i mniejszą niż 2^(16·r), a r·p mniejsze niż 2^30). Plik "
                             "nie zostanie odczytany.")
                  .arg(detail);
    return r;
  case kwpkcs12::Status::KeyUnusable:
    r.Read = TPkcs12Read::Refused;
    r.Message = QStringLiteral("Klucz prywatny w pliku certyfikatu jest uszkodzony: nie podpisuje "
                               "zgodnie z certyfikatem. Plik nie zostanie odczytany.");
    return r;
  case kwpkcs12::Status::Cancelled:
    r.Read = TPkcs12Read::Cancelled;
    // The user ended the read, so the message set at the start must not be shown as an error.
    r.Message.clear();
    return r;
  case kwpkcs12::Status::NoCertificate:
    r.Read = TPkcs12Read::Refused;
    r.Message =
        QStringLiteral("Plik certyfikatu nie zawiera certyfikatu pasującego do klucza prywatnego.");
    return r;
  case kwpkcs12::Status::Failed:
    r.Read = TPkcs12Read::Refused;
    r.Message = QStringLiteral("Nie można odczytać pliku certyfikatu: %1").arg(detail);
    return r;
  }
  // ASN1_INTEGER_to_BN makes a new number here, which bn owns; the serial from
  // X509_get0_serialNumber still belongs to the certificate and is not freed.
  std::unique_ptr<BIGNUM, BnFree> bn(
      ASN1_INTEGER_to_BN(X509_get0_serialNumber(c.Cert.get()), nullptr));
  // A serial with the bytes 0A 1B becomes "2587".
  char *dec = bn ? BN_bn2dec(bn.get()) : nullptr;
  if (!dec)
    return r;
  r.Serial = QString::fromLatin1(dec);
  // The text was allocated by OpenSSL and must go back through OPENSSL_free, after QString has
  // made its copy.
  OPENSSL_free(dec);
  r.Read = TPkcs12Read::Ok;
  r.Message.clear();
  return r;
}
