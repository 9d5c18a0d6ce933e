/*
 * Checks that a printer set-up survives a round trip through its text file, and that a file which
 * cannot be read in full is refused and deleted. Each test saves or writes PrinterSetup.cfg in the
 * test's home folder and then loads it into a newly made QPrinter, so a value found there can only
 * come from the file or from the printer's defaults.
 */
#include "shell/ui/programprinter.h"

#include "support/testenv.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <gtest/gtest.h>

namespace {

class PrinterSetupTest : public kwtest::HomeTest
{
protected:
  QString File() const
  {
    return QString::fromStdString((Home.home() / "PrinterSetup.cfg").string());
  }
  void Write(const char *text) { kwtest::WriteFile(File().toStdString(), text); }
};

TEST_F(PrinterSetupTest, ASavedSetUpComesBack)
{
  QPrinter a(QPrinter::HighResolution);
  a.setPageSize(QPageSize(QPageSize::A5));
  a.setPageOrientation(QPageLayout::Landscape);
  // Left, top, right and bottom all differ, so margins written or read in the wrong order do not
  // go unnoticed.
  a.setPageMargins(QMarginsF(12.5, 10, 8, 20), QPageLayout::Millimeter);
  a.setColorMode(QPrinter::GrayScale);
  ASSERT_TRUE(SavePrinterSetup(a, File()));
  const std::string text = kwtest::ReadFile(File().toStdString());
  EXPECT_NE(text.find("PageSize=A5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Orientation=Landscape\n"), std::string::npos) << text;

  QPrinter b(QPrinter::HighResolution);
  ASSERT_TRUE(LoadPrinterSetup(b, File()));
  EXPECT_EQ(b.pageLayout().pageSize().id(), QPageSize::A5);
  EXPECT_EQ(b.pageLayout().orientation(), QPageLayout::Landscape);
  const QMarginsF m = b.pageLayout().margins(QPageLayout::Millimeter);
  EXPECT_NEAR(m.left(), 12.5, 0.01);
  EXPECT_NEAR(m.bottom(), 20, 0.01);
  EXPECT_EQ(b.colorMode(), QPrinter::GrayScale);

  // A paper of its own size, and a printer that is no longer installed.
  Write("Printer=Gone away\nPaperMm=100.00x150.00\nPageSize=\n");
  QPrinter c(QPrinter::HighResolution);
  const QString before = c.printerName();
  ASSERT_TRUE(LoadPrinterSetup(c, File()));
  // A printer name that is not found is no error: the current printer stays, and the rest of the
  // file still applies.
  EXPECT_EQ(c.printerName(), before);
  const QSizeF mm = c.pageLayout().pageSize().size(QPageSize::Millimeter);
  EXPECT_NEAR(mm.width(), 100, 0.5);
  EXPECT_NEAR(mm.height(), 150, 0.5);
}

TEST_F(PrinterSetupTest, AFileThatDoesNotReadIsDeleted)
{
  QPrinter p(QPrinter::HighResolution);
  EXPECT_FALSE(LoadPrinterSetup(p, File())); // none yet
  const char *bad[] = {"Orientation=Sideways\n", "PaperMm=abc\n", "MarginsMm=1;2;3\n",
                       "just some words\n",      "Duplex=Both\n", "PaperMm=0x297\n"};
  for (const char *text : bad) {
    // A good value before the bad one is not kept either.
    Write((std::string("Orientation=Landscape\n") + text).c_str());
    // A new printer for each text starts in portrait, so landscape at the end would mean that the
    // good first line had been applied before the bad one was found.
    QPrinter q(QPrinter::HighResolution);
    EXPECT_FALSE(LoadPrinterSetup(q, File())) << text;
    EXPECT_FALSE(QFile::exists(File())) << text;
    EXPECT_EQ(q.pageLayout().orientation(), QPageLayout::Portrait) << text;
  }
}

} // namespace
