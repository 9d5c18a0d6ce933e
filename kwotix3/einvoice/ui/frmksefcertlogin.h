#pragma once

#include "einvoice/ksefcertlist.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class TKsefClient;
struct TPkcs12Serial;

// "Certyfikaty KSeF zainstalowane w systemie": the certificates of govlink's
// store that a login can sign with; import, attaching a private key and
// removal. Made once; each showing reloads the list.
class TfrmKsefCertLogin : public QDialog
{
  Q_OBJECT
public:
  // CertFile empty: "cert.dat" in the program's data folder.
  TfrmKsefCertLogin(TKsefClient &Client, QWidget *MainWindow, const QString &CertFile = {});
  ~TfrmKsefCertLogin() override;

  std::unique_ptr<TKsefCertList> CertList;
  QString SelectedCertThumbprint, SelectedCertPath, SelectedKeyPath;

  // The file choice (empty when cancelled) and the key password (false when
  // cancelled); tests answer them.
  std::function<QString(const QString &Title, const QString &Dir)> ChooseFile;
  std::function<bool(QString &Password)> AskPassword;
  // Reads a PKCS#12 bundle, ReadPkcs12Serial when empty; a test holds it
  // back to see the wait box.
  std::function<TPkcs12Serial(const QString &Path, const QString &Password,
                              const std::function<bool()> &Stop)>
      ReadPkcs12;

  void RefreshList();
  void lsbCertsItemClick();
  void bsSkinButton1Click();
  void btnCertDeleteClick();
  void btnAddKeyClick();
  void ImportCertificate();

  QListWidget *lsbCerts = nullptr;
  QPushButton *bsSkinButton1 = nullptr, *bsSkinButton2 = nullptr, *btnAddKey = nullptr,
              *btnCertImport = nullptr, *btnCertDelete = nullptr;

protected:
  void showEvent(QShowEvent *e) override;

private:
  TKsefCertItem *Selected();
  void Reload();
  void Warn(const QString &Msg);
  // Warns and gives false when a folder, device, FIFO or socket stands under File.
  bool Readable(const QString &File);
  // Reads a PKCS#12 file off this thread, behind a wait box that can be
  // left (the result then says Cancelled).
  TPkcs12Serial ReadBundle(const QString &Path, const QString &Password);
  // A handler's failure goes to a box instead of out of the event loop.
  void Guarded(const std::function<void()> &Work);

  TKsefClient &FClient;
  QWidget *FMainWindow;
};
