// The QR picture of a sent e-invoice made by the real govlink.
#include "core/pathtool.h"
#include "documents/dokksefbase.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokloader.h"
#include "einvoice/ksefclientrunner.h"
#include "einvoice/ksefqrcode.h"
#include "einvoice/ksefutils.h"
#include "support/testenv.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A second workstation: govlink's data folder is new, nobody has logged in
// there. The invoice was issued on 31 January and taken by KSeF on
// 2 February, its hash stored in standard Base64; the picture reads back as
// the service's link: the issue date and the hash in Base64URL.
TEST(KsefQRCode, OpenedInvoiceGetsThePictureGovlinkMade)
{
  kwtest::ScopedHome home;
  kwtest::TempDir bin;
  const QByteArray savedPath = qgetenv("PATH");
  qputenv("PATH", QByteArray(bin.path().c_str()) + ":" + savedPath);
  fs::create_symlink(kwtest::ProgramPath("govlink"), bin.path() / "govlink");
  KsefClientPathTool().RefreshPaths();
  PathTool().RefreshPaths();
  const fs::path govlinkData = home.data() / "Tervane" / "govlink";
  ASSERT_FALSE(fs::exists(govlinkData));
  SetLangTexts(0);

  auto d = CreateDokOfClass(*DokTypeClass(501));
  d->Clear();
  auto *k = dynamic_cast<TDokKSeFBase *>(d.get());
  k->Sprzedawca().SetNIP("5260250274");
  k->SetDataWyst(QDate(2026, 1, 31));
  k->SetInvoicingDate(QDateTime(QDate(2026, 2, 2), QTime(10, 0)));
  k->SetInvoiceHash("UtQp9Gpc51y+u3xApZjIjgkpZ01js+J8KflSPW8WzIE=");

  TKsefClientRunner runner;
  QStringList log;
  TDokLoader loader;
  loader.OnMakeQRCode = [&](const QString &text, const QString &file) {
    TaskMakeQRCode(runner, text, file, log);
  };
  // Sent to the test environment.
  QString body = d->SaveToString();
  ASSERT_TRUE(body.contains("<KSeFEnv></KSeFEnv>")) << body.toStdString();
  body.replace("<KSeFEnv></KSeFEnv>", "<KSeFEnv>TEST</KSeFEnv>");
  loader.OpenFromStream(TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + body.toUtf8()));
  // Opened in a window, which shows the code.
  loader.PreparePictures();
  qputenv("PATH", savedPath);

  const QString file = dynamic_cast<TDokKSeFBase *>(loader.Dok())->QRCode1File();
  ASSERT_FALSE(file.isEmpty()) << log.join("\n").toStdString();
  EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(PathTool().LocalAppData()) +
                                 "img/qrcode-[0-9a-f]{64}\\.png$")
                  .match(file)
                  .hasMatch())
      << file.toStdString();
  QFile png(file);
  ASSERT_TRUE(png.open(QIODevice::ReadOnly));
  EXPECT_TRUE(png.read(8).startsWith("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(runner.Parser.Response.Status, "ok");
  EXPECT_EQ(kwtest::RunProcess({"zbarimg", "--nodbus", "-q", "--raw", file.toStdString()}).Output,
            "https://qr-test.ksef.mf.gov.pl/invoice/5260250274/31-01-2026/"
            "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE\n");
}

// A picture govlink could not make raises its reason, for the box.
TEST(KsefQRCode, AFailedRunRaisesGovlinksReason)
{
  kwtest::ScopedHome home;
  kwtest::TempDir bin, out;
  const QByteArray savedPath = qgetenv("PATH");
  qputenv("PATH", QByteArray(bin.path().c_str()) + ":" + savedPath);
  fs::create_symlink(kwtest::ProgramPath("govlink"), bin.path() / "govlink");
  KsefClientPathTool().RefreshPaths();
  TKsefClientRunner runner;
  QStringList log;
  const QString target = QString::fromStdString((out.path() / "no" / "q.png").string());
  try {
    TaskMakeQRCode(runner, "https://qr-test.ksef.mf.gov.pl/invoice/x", target, log);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception &e) {
    const QString what = QString::fromUtf8(e.what());
    EXPECT_TRUE(what.startsWith("program govlink nie utworzył kodu QR (")) << what.toStdString();
    EXPECT_TRUE(what.contains(target)) << what.toStdString();
  }
  qputenv("PATH", savedPath);
}

} // namespace
