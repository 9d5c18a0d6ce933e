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

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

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
  fs::create_directories(govlinkData);
  kwtest::WriteFile(govlinkData / "config.env", "ENV=test\nIDENTIFIER=5260250274\n");
  SetLangTexts(0);

  auto d = CreateDokOfClass(*DokTypeClass(501));
  d->Clear();
  auto *k = dynamic_cast<TDokKSeFBase *>(d.get());
  k->Sprzedawca().SetNIP("5260250274");
  k->SetInvoicingDate(QDateTime(QDate(2026, 3, 6), QTime(10, 0)));
  k->SetInvoiceHash("aGFzaA");

  TKsefClientRunner runner;
  QStringList log;
  TDokLoader loader;
  loader.OnMakeQRCode = [&](const QString &text, const QString &file) {
    TaskMakeQRCode(runner, text, file, log);
  };
  loader.OpenFromStream(
      TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d->SaveToString().toUtf8()));
  qputenv("PATH", savedPath);

  const QString file = dynamic_cast<TDokKSeFBase *>(loader.Dok())->QRCode1File();
  ASSERT_FALSE(file.isEmpty()) << log.join("\n").toStdString();
  EXPECT_EQ(file, PathTool().LocalAppData() + "img/qrcode0000.png");
  QFile png(file);
  ASSERT_TRUE(png.open(QIODevice::ReadOnly));
  EXPECT_TRUE(png.read(8).startsWith("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(runner.Parser.Response.Status, "ok");
}

} // namespace
