#pragma once

#include "einvoice/ksefclienttypes.h"

#include <QList>
#include <QString>

#include <memory>

class TKsefClient;

// One line of "cert.dat": the service's certificate record (fields 1-11),
// then what the file adds to it, in the file's order.
struct TFileKsefCertListItem : TKsefCertListItem
{
  QString thumbprint; // empty when not installed in the store
  QString certPath;
  QString keyPath;
};

class TKsefCertItem : public TFileKsefCertListItem
{
public:
  TKsefCertItem() = default;
  explicit TKsefCertItem(const TFileKsefCertListItem &R) : TFileKsefCertListItem(R) {}
  void ToRecord(TFileKsefCertListItem &R) const { R = *this; }
};

// The KSeF certificates the user logs in with, kept in "cert.dat" together
// with what govlink's certificate store does not hold (default, type, the
// files they came from), and brought into line with that store on Load.
class TKsefCertList
{
public:
  // Empty path: "Kwotix/certyfikaty.dat" in the user's configuration folder.
  // Console may be null: Load then only reads the file.
  explicit TKsefCertList(const QString &FilePath = {}, TKsefClient *Console = nullptr);

  void Load();
  // Replaces the file as a whole; raises "Błąd zapisu pliku certyfikatów: …".
  void Save();
  void AddCertificate(const TFileKsefCertListItem &Item);
  void AddCertificate(const TKsefCertListItem &Item, const QString &Cert, const QString &Key);
  void DeleteCertificate(int Index);
  TKsefCertItem *GetItemObject(int Index);
  void Clear();
  int FindByCertSerialNumber(const QString &CertSerialNumber) const;
  int Count() const { return int(FList.size()); }

  QString DefaultCertSerialNumber;
  const QString &Path() const { return FPath; }

  // The file's text forms, public for their tests.
  static QString EscapeField(const QString &S);
  static QStringList SplitLine(const QString &Line);
  static QString FormatDateTime(double V);
  static double ParseDateTime(const QString &S);

private:
  void MergeStore(const QList<TWinCertItem> &Store);

  QList<std::shared_ptr<TKsefCertItem>> FList;
  QString FPath;
  TKsefClient *FConsole;
};

// The service's certificate status as the windows show it ("Active" is
// "Aktywny"); a status the service adds later is shown as it comes.
QString KsefCertStatusLabel(const QString &Status);
