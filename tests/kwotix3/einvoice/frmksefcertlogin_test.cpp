// The certificate window offscreen, over the real govlink's certificate store.
#include "einvoice/pkcs12file.h"
#include "einvoice/ui/frmksefcertlogin.h"
#include "kwotix3/einvoice/ksefclientfixture.h"
#include "support/nonregularfiles.h"
#include "support/pkcs12files.h"
#include "support/privatekeyring.h"
#include "support/screenshot.h"
#include "support/silentserver.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <future>

using namespace ksefclienttest;

namespace {

class KsefCertLogin : public KsefClientTest
{
protected:
  QWidget Main;
  std::unique_ptr<TfrmKsefCertLogin> F;
  QStringList Files; // answers of the file choice, in order
  QStringList Asked; // titles of the file choices shown
  QString Password;

  void SetUp() override
  {
    KsefClientTest::SetUp();
    if (IsSkipped())
      return;
    F = std::make_unique<TfrmKsefCertLogin>(K, &Main, Q(Home.home() / "cert.dat"));
    F->ChooseFile = [this](const QString &title, const QString &) {
      Asked << title;
      return Files.isEmpty() ? QString() : Files.takeFirst();
    };
    F->AskPassword = [this](QString &p) {
      p = Password;
      return !Password.isEmpty();
    };
  }
  void TearDown() override
  {
    F.reset();
    KsefClientTest::TearDown();
  }
  // A self-signed certificate and its key, made by openssl; the key
  // encrypted when a password is given.
  fs::path MakeCert(const std::string &name, const std::string &cn, const std::string &serial,
                    const std::string &pass = "")
  {
    const fs::path dir = Home.home() / "certs";
    fs::create_directories(dir);
    const std::string key = (dir / (name + ".key")).string(),
                      crt = (dir / (name + ".pem")).string();
    std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days "
                      "365 -subj '/CN=" +
                      cn + "' -set_serial 0x" + serial + " -keyout '" + key + "' -out '" + crt +
                      "' " + (pass.empty() ? "-nodes" : "-passout pass:" + pass) + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return dir / name;
  }
  // A certificate of its own in a PKCS#12 file under Password; its path.
  std::string MakeBundle(const std::string &name, const std::string &serial,
                         const std::string &Password)
  {
    const fs::path base = MakeCert(name, "Anna Nowak uwierzytelnienie", serial);
    const std::string p12 = base.string() + ".p12";
    const std::string cmd = "openssl pkcs12 -export -in '" + base.string() + ".pem' -inkey '" +
                            base.string() + ".key' -out '" + p12 + "' -passout pass:" + Password;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return p12;
  }
  QStringList Titles() const
  {
    QStringList t;
    for (int i = 0; i < F->lsbCerts->count(); ++i)
      t << F->lsbCerts->item(i)->text().section('\n', 0, 0);
    return t;
  }
  void Select(const QString &serial)
  {
    for (int i = 0; i < F->lsbCerts->count(); ++i)
      if (F->lsbCerts->item(i)->text().contains("(" + serial + ")"))
        F->lsbCerts->setCurrentRow(i);
  }
  void Import(const QStringList &files, bool separateKey, const QString &password = {})
  {
    Files = files;
    Password = password;
    Boxes->Push(separateKey ? mrYes : mrNo);
    F->ImportCertificate();
  }
};

TEST_F(KsefCertLogin, ImportsListsAcceptsAndRemovesThroughTheStore)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  const fs::path auth = MakeCert("auth", "Jan Kowalski uwierzytelnienie", "0A1B2C3D4E5F6071");
  const fs::path offline = MakeCert("off", "Firma offline", "00000000000000FF", "tajne");

  // Two PEM pairs, the second key encrypted under a password.
  // One question only: this platform's store has no confirmation to ask for.
  Import({Q(auth.string() + ".pem"), Q(auth.string() + ".key")}, true);
  EXPECT_EQ(BoxTexts(),
            QStringList{"Czy do tego certyfikatu jest oddzielny plik klucza prywatnego?"});
  Import({Q(offline.string() + ".pem"), Q(offline.string() + ".key")}, true, "tajne");
  F->show();
  ASSERT_EQ(F->lsbCerts->count(), 2) << Log.join("\n").toStdString();
  EXPECT_TRUE(Titles()[0].endsWith("(728224406569967729)  Typ: Uwierzytelnianie"))
      << Titles().join("|").toStdString();
  EXPECT_TRUE(Titles()[1].endsWith("(255)  Typ: Offline")) << Titles().join("|").toStdString();
  EXPECT_TRUE(F->lsbCerts->item(0)->text().contains("\nPodmiot: Jan Kowalski uwierzytelnienie\n"
                                                    "Okres ważności: "));
  EXPECT_TRUE(F->lsbCerts->item(0)->text().endsWith("\nStatus: Aktywny"));
  bool envPassword = false;
  for (const QString &l : Log)
    envPassword |= l.contains("installcert") && l.contains("--pin-env") && !l.contains("tajne");
  EXPECT_TRUE(envPassword) << "the password stays off the command line";
  for (const QString &l : Log)
    EXPECT_FALSE(l.contains("installcert") && l.contains(" -u")) << l.toStdString();
  kwtest::SaveScreenshot(F.get(), "ksef_cert_login");

  // A serial already listed installs nothing.
  Boxes->Shown.clear();
  Log.clear();
  Files = {Q(offline.string() + ".pem")};
  F->ImportCertificate();
  EXPECT_EQ(BoxTexts(), QStringList{"Certyfikat o takim numerze seryjnym już jest dodany."});
  EXPECT_FALSE(Commands().join("|").contains("installcert"));
  // An unreadable file.
  kwtest::WriteFile(Home.home() / "junk.pem", "not a certificate");
  Boxes->Shown.clear();
  Files = {Q(Home.home() / "junk.pem")};
  F->ImportCertificate();
  EXPECT_EQ(BoxTexts(), QStringList{"Błędny plik certyfikatu. Nie można dokończyć czynności."});

  // Accepting: only an authentication certificate with a thumbprint.
  Boxes->Shown.clear();
  Select("255");
  F->bsSkinButton1->click();
  EXPECT_EQ(F->result(), QDialog::Accepted);
  EXPECT_EQ(F->SelectedCertThumbprint, "");
  EXPECT_EQ(BoxTexts(),
            QStringList{"Ten certyfikat nie jest do uwierzytelniania. Nie można kontynuować."});
  F->show();
  Select("728224406569967729");
  F->bsSkinButton1->click();
  EXPECT_TRUE(TKsefClient::IsThumbprint(F->SelectedCertThumbprint))
      << F->SelectedCertThumbprint.toStdString();
  EXPECT_TRUE(kwtest::ReadFile(Home.home() / "cert.dat").starts_with("728224406569967729\r\n"))
      << "the default is saved at once";
  const QString tp = F->SelectedCertThumbprint;
  F->show();
  EXPECT_EQ(F->lsbCerts->currentRow(), 0) << "the default is selected";

  // Removal asks first; No keeps it, Yes removes it from the store.
  Boxes->Shown.clear();
  Boxes->Push(mrNo);
  F->btnCertDeleteClick();
  EXPECT_EQ(BoxTexts(), QStringList{"Nastapi odinstalowanie wybranego certyfikatu. Kontynuować?"});
  EXPECT_EQ(F->lsbCerts->count(), 2);
  Boxes->Push(mrYes);
  F->btnCertDeleteClick();
  ASSERT_EQ(F->lsbCerts->count(), 1);
  EXPECT_TRUE(Titles()[0].contains("(255)"));
  EXPECT_TRUE(Commands().join("|").contains("uninstallcert -t " + tp));
}

// No Secret Service at the first start: govlink cannot keep its data key.
// The start says so in Polish, an import is refused with it before a
// file is chosen, and nothing without its key is listed.
TEST_F(KsefCertLogin, WithoutAKeyringEveryStepSaysWhyAndNothingIsListed)
{
  KW_WITHOUT_SECRET_SERVICE();
  StartKsefUninitialised();
  K.TaskInit();
  ASSERT_EQ(Boxes->Shown.size(), 1u) << Log.join("\n").toStdString();
  const QString told = Boxes->Shown[0].Msg;
  EXPECT_EQ(Boxes->Shown[0].DlgType, TMsgDlgType::mtError);
  EXPECT_TRUE(told.startsWith("Nie udało się przygotować programu govlink do pracy z KSeF; bez "
                              "tego nie zadziała logowanie, import certyfikatów ani wysyłka "
                              "faktur. Szczegóły błędu są w dzienniku konsoli KSeF.\n\n"
                              "Program govlink nie ma dostępu do pęku kluczy systemu"))
      << told.toStdString();
  EXPECT_FALSE(told.contains("FATAL")) << told.toStdString();
  EXPECT_TRUE(told.endsWith("Uruchom i odblokuj pęk kluczy, a następnie uruchom program "
                            "ponownie."))
      << told.toStdString();

  const fs::path auth = MakeCert("auth", "Jan Kowalski uwierzytelnienie", "0A1B2C3D4E5F6071");
  Boxes->Shown.clear();
  QString refusal;
  try {
    Import({Q(auth.string() + ".pem"), Q(auth.string() + ".key")}, true);
  } catch (const Exception &e) {
    refusal = e.Message();
  }
  EXPECT_EQ(refusal, told);
  EXPECT_TRUE(Asked.isEmpty()) << Asked.join("|").toStdString();
  EXPECT_FALSE(Commands().join("|").contains("installcert")) << Commands().join("|").toStdString();
  F->show();
  EXPECT_EQ(F->lsbCerts->count(), 0) << Titles().join("|").toStdString();
  kwtest::SaveScreenshot(F.get(), "ksef_cert_login_no_keyring");
}

TEST_F(KsefCertLogin, Pkcs12FileIsReadHereAndInstalledUnderItsPassword)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  const std::string p12 = MakeBundle("p12", "0102030405060708", "hasło12");

  // A wrong password: nothing reaches the store.
  Files = {Q(p12)};
  Password = "zle";
  F->ImportCertificate();
  EXPECT_EQ(BoxTexts(), QStringList{"Nieprawidłowe hasło do pliku certyfikatu."});
  EXPECT_FALSE(Commands().join("|").contains("installcert"));
  // A cancelled password question stops quietly.
  Boxes->Shown.clear();
  Files = {Q(p12)};
  Password.clear();
  F->ImportCertificate();
  EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join("|").toStdString();

  // The right one: no question, the bundle holds its key.
  Boxes->Shown.clear();
  Files = {Q(p12)};
  Password = "hasło12";
  F->ImportCertificate();
  EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join("|").toStdString();
  EXPECT_EQ(Asked, (QStringList{"Wybierz certyfikat", "Wybierz certyfikat", "Wybierz certyfikat"}));
  ASSERT_EQ(F->lsbCerts->count(), 1) << Log.join("\n").toStdString();
  // 0x0102030405060708 in decimal, as govlink lists serials.
  EXPECT_TRUE(Titles()[0].endsWith("(72623859790382856)  Typ: Uwierzytelnianie"))
      << Titles().join("|").toStdString();
  bool viaEnv = false;
  for (const QString &l : Log)
    viaEnv |= l.contains("installcert -c") && l.contains("--pin-env") && !l.contains("hasło12");
  EXPECT_TRUE(viaEnv) << Log.join("\n").toStdString();

  // The same bundle again is refused by its serial.
  Boxes->Shown.clear();
  Files = {Q(p12)};
  F->ImportCertificate();
  EXPECT_EQ(BoxTexts(), QStringList{"Certyfikat o takim numerze seryjnym już jest dodany."});

  // An old bundle without a MAC (RC2-40): nothing checks a password, so the
  // one asked for is tried; both installed under it.
  const fs::path old = MakeCert("old", "Anna Nowak uwierzytelnienie", "0A0B0C0D0E0F1011");
  const std::string oldP12 = old.string() + ".p12";
  const std::string oldCmd =
      "openssl pkcs12 -export -legacy -nomac -certpbe PBE-SHA1-RC2-40 -in '" + old.string() +
      ".pem' -inkey '" + old.string() + ".key' -out '" + oldP12 + "' -passout pass:stare12";
  ASSERT_EQ(std::system(oldCmd.c_str()), 0) << oldCmd;
  Boxes->Shown.clear();
  Files = {Q(oldP12)};
  Password = "stare12";
  F->ImportCertificate();
  EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join("|").toStdString();
  EXPECT_EQ(F->lsbCerts->count(), 2) << Log.join("\n").toStdString();
}

// A bundle is read off the window's thread behind a wait box that can be
// left. The read is held back until the test has left the box, so the box
// is seen while the read waits, whatever the machine's speed.
TEST_F(KsefCertLogin, AHostileBundleIsReadBehindAWaitBoxThatCanBeLeft)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  const std::string p12 = MakeBundle("p12", "0102030405060708", "hasło12");
  // scrypt asking for minutes of work, under a valid MAC.
  const fs::path hostile =
      kwtest::Pkcs12Files::Scrypt(p12, "hasło12", Home.home() / "scrypt.p12", 16384, 8, 10000);
  std::promise<void> left;
  std::shared_future<void> leftSeen = left.get_future().share();
  bool released = false;
  // After govlink's look at the file, the window's read waits until the box
  // was left.
  F->ReadPkcs12 = [leftSeen](const QString &path, const QString &password,
                             const std::function<bool()> &stop) {
    leftSeen.wait();
    return ReadPkcs12Serial(path, password, stop);
  };
  auto release = [&] {
    if (!released)
      left.set_value();
    released = true;
  };

  QString leaving;
  bool buttonOff = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QDialog *box = kwtest::VisibleWaitBox();
    if (!box)
      return;
    poll.stop();
    box->adjustSize();
    kwtest::SaveScreenshot(box, "ksef_cert_login_wait");
    auto *b = box->findChild<QPushButton *>(QStringLiteral("btnPrzerwij"));
    ASSERT_NE(b, nullptr);
    b->click();
    buttonOff = !b->isEnabled();
    for (QLabel *l : box->findChildren<QLabel *>())
      leaving += l->text();
    kwtest::SaveScreenshot(box, "ksef_cert_login_wait_left");
    release();
  });
  poll.start();
  Files = {Q(hostile)};
  Password = "hasło12";
  F->ImportCertificate();
  poll.stop();
  release();
  F->ReadPkcs12 = nullptr;
  EXPECT_EQ(leaving, QString::fromUtf8("Przerywanie odczytu…"));
  EXPECT_TRUE(buttonOff);
  EXPECT_EQ(kwtest::VisibleWaitBox(), nullptr);
  EXPECT_TRUE(BoxTexts().isEmpty()) << "left: nothing to say";
  EXPECT_FALSE(Commands().join("|").contains("installcert"));

  // Not left: refused as over-costly, nothing installed.
  Files = {Q(hostile)};
  F->ImportCertificate();
  EXPECT_EQ(BoxTexts(),
            QStringList{"Odczyt pliku certyfikatu wymaga przekształcenia hasła o parametrach "
                        "scrypt N=16384 r=8 p=10000, potrzebującego 27019264 bajtów pamięci "
                        "(dopuszczalne najwyżej N=1048576 r=32 p=16 i 33554432 bajtów pamięci). "
                        "Plik nie zostanie odczytany."});
  EXPECT_FALSE(Commands().join("|").contains("installcert"));
  F->show();
  EXPECT_EQ(F->lsbCerts->count(), 0);
}

TEST_F(KsefCertLogin, PrivateKeyIsCopiedOnlyIntoTheConfiguredFolder)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  // Entries straight in the file; the store's listing keeps only what it has.
  const fs::path a = MakeCert("a", "A uwierzytelnienie", "ABCDEF0123456789");
  Import({Q(a.string() + ".pem"), Q(a.string() + ".key")}, true);
  F->show();
  ASSERT_EQ(F->lsbCerts->count(), 1) << Log.join("\n").toStdString();
  const fs::path folder = Home.home() / "keys";
  struct Case
  {
    const char *folder;
    const char *warning;
  } cases[] = {
      {"", "Nie podano ścieżki folderu certyfikatów. Spróbuj poprawić ustawienia w menu (Plik -> "
           "Ustawienia -> Sprzedawca -> KSeF)."},
      {"/nie/ma/takiego", "Ścieżka folderu certyfikatów jest niepoprawna. Spróbuj poprawić "
                          "ustawienia w menu (Plik -> Ustawienia -> Sprzedawca -> KSeF)."}};
  for (const Case &c : cases) {
    Reg().SetString("KsefCertFolder", c.folder);
    Boxes->Shown.clear();
    Files = {Q(a.string() + ".key")};
    F->btnAddKeyClick();
    EXPECT_EQ(BoxTexts(), QStringList{c.warning});
  }
  fs::create_directories(folder);
  EXPECT_TRUE(fs::is_empty(folder));
  Reg().SetString("KsefCertFolder", Q(folder));
  Boxes->Shown.clear();
  Files = {Q(a.string() + ".key")};
  F->btnAddKeyClick();
  const fs::path target = folder / "12379813738877118345.key";
  EXPECT_EQ(BoxTexts(), QStringList{"Kopiowanie klucza do: " + Q(target)});
  EXPECT_EQ(kwtest::ReadFile(target), kwtest::ReadFile(a.string() + ".key"));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(F->CertList->GetItemObject(0)->keyPath, Q(target));
  EXPECT_NE(kwtest::ReadFile(Home.home() / "cert.dat").find(target.string()), std::string::npos);
  // Again: the existing file is reported, not silently reused.
  Boxes->Shown.clear();
  Files = {Q(a.string() + ".pem")};
  F->btnAddKeyClick();
  ASSERT_EQ(Boxes->Shown.size(), 2u);
  EXPECT_EQ(Boxes->Shown[1].Msg, "Dodanie pliku klucza prywatnego nieudane. Błąd:\nPlik już "
                                 "istnieje: " +
                                     Q(target));
  EXPECT_EQ(kwtest::ReadFile(target), kwtest::ReadFile(a.string() + ".key"));
}

// A FIFO picked as the certificate, its key or the key to copy (its writer
// behind it, so a reader that takes it ends): refused naming it, before
// govlink is given it or a copy is made.
TEST_F(KsefCertLogin, AFifoPickedIsRefusedBeforeGovlinkOrACopyReadsIt)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  const fs::path a = MakeCert("a", "A uwierzytelnienie", "ABCDEF0123456789");
  const auto told = [](const fs::path &p) {
    return "Nie można odczytać pliku " + Q(p) +
           ": pod tą nazwą jest potok (FIFO), a nie zwykły "
           "plik.";
  };
  {
    const kwtest::FedFifo cert(Home.home() / "cert-fifo.pem", kwtest::ReadFile(a.string() + ".pem"),
                               2);
    Boxes->Shown.clear();
    Log.clear();
    Files = {Q(cert.Path)};
    F->ImportCertificate();
    EXPECT_EQ(BoxTexts(), QStringList{told(cert.Path)});
    EXPECT_TRUE(Log.filter(Q(cert.Path)).isEmpty()) << Log.join("\n").toStdString();
  }
  {
    const kwtest::FedFifo key(Home.home() / "key-fifo.key", kwtest::ReadFile(a.string() + ".key"));
    Boxes->Shown.clear();
    Import({Q(a.string() + ".pem"), Q(key.Path)}, true);
    EXPECT_EQ(BoxTexts(), (QStringList{"Czy do tego certyfikatu jest oddzielny plik klucza "
                                       "prywatnego?",
                                       told(key.Path)}));
    EXPECT_TRUE(Log.filter(Q(key.Path)).isEmpty()) << Log.join("\n").toStdString();
  }
  Import({Q(a.string() + ".pem"), Q(a.string() + ".key")}, true);
  F->show();
  ASSERT_EQ(F->lsbCerts->count(), 1) << Log.join("\n").toStdString();
  const fs::path folder = Home.home() / "keys";
  fs::create_directories(folder);
  Reg().SetString("KsefCertFolder", Q(folder));
  const kwtest::FedFifo key(Home.home() / "copy-fifo.key", kwtest::ReadFile(a.string() + ".key"));
  Boxes->Shown.clear();
  Files = {Q(key.Path)};
  F->btnAddKeyClick();
  EXPECT_EQ(BoxTexts(), QStringList{told(key.Path)});
  EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
