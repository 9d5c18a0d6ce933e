// A document window's printout saved as a PDF of page pictures and read back
// with poppler: page count and size, one JPEG per page at 400 dpi, the
// information fields, and page 1 against the window's own drawing.
#include "core/anydacmodule.h"
#include "core/currency.h"
#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/pathtool.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"
#include "docwindows/ui/makepdfdocument.h"
#include "docwindows/ui/vrreportdokform.h"
#include "masterdata/walutytable.h"
#include "printing/vrreport.h"
#include "shell/appstartup.h"
#include "support/scriptedmessages.h"
#include "support/nonregularfiles.h"
#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

std::string Tool(const std::vector<std::string> &argv)
{
  const kwtest::ProcessResult r = kwtest::RunProcess(argv);
  EXPECT_EQ(r.ExitCode, 0) << argv[0] << ": " << r.Output;
  return r.Output;
}

// Mean difference of grey values, 0..255, of two pictures of one size.
double MeanDifference(const QImage &a, const QImage &b)
{
  const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
  const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
  if (x.size() != y.size())
    return 255;
  double sum = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c)
      sum += std::abs(int(x.constScanLine(r)[c]) - int(y.constScanLine(r)[c]));
  return sum / (double(x.width()) * x.height());
}

class MakePdfTest : public kwtest::HomeTest
{
protected:
  // The windows' settings as they stood, put back for the tests after.
  std::function<TVariableList *()> FKeptDbSettings = TVrReportDokForm::DbSettings();
  MakePdfTest()
  {
    // The page pictures go to the program's temporary folder: a private one.
    FHadTmp = qEnvironmentVariableIsSet("TMPDIR");
    FOldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(FTmp.path().string()));
    PathTool().RefreshPaths();
    S = std::make_unique<TAppStartup>();
    EXPECT_TRUE(S->OpenDatabase());
    LoadLangFiles(QString::fromStdString((kwtest::SourceDir() / "kwotix3/resources/lang").string()),
                  QString::fromStdString((FTmp.path() / "lang").string()));
    SetLangTexts(0);
    TVrReportDokForm::DbSettings() = [this]() -> TVariableList * { return &Db(); };
    Db().SetString("SprzedNazwa", "Pracownia Lipowa Sp. z o.o.");
    Db().SetString("SprzedAdres", "ul. Lipowa 4, 30-001 Kraków");
  }
  ~MakePdfTest() override
  {
    Currencies.reset();
    TVrReportDokForm::DbSettings() = FKeptDbSettings;
    if (FHadTmp)
      qputenv("TMPDIR", FOldTmp);
    else
      qunsetenv("TMPDIR");
    PathTool().RefreshPaths();
  }
  TVariableList &Db() { return *S->Settings().DbMain(); }

  // An issued 501 with enough lines for three pages.
  std::unique_ptr<TVrReportDokForm> Invoice(int lines)
  {
    std::unique_ptr<TVrReportDokForm> w(TVrReportDokForm::CreateNew(501, -1));
    TDokSprzedazy *d = w->Sales();
    d->SetNumer("FV 7/2026");
    d->Nabywca().SetName("Hurtownia Dębowa S.A.");
    d->Nabywca().SetAddress("ul. Dębowa 9, 00-950 Warszawa");
    for (int i = 0; i < lines; ++i)
      d->Towary().NewTowar(QString(), QStringLiteral("Pozycja numer %1").arg(i + 1), QString(),
                           QString(), QStringLiteral("szt."), QString(), QString(), -1, 1 + i % 3,
                           Currency::Parse(u"12.50"), false, false, 0, Currency::Parse(u"0.23"),
                           Currency(), 0, Currency(), QString(), QString(), QDate(), Currency(),
                           false);
    d->SetID(7);
    w->ReMakeReport();
    return w;
  }
  // A page as the window draws it at 400 dpi, scaled to a size.
  static QImage Drawn(TVrReportDokForm &w, int page, QSize size)
  {
    QImage img(3307, 4677, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      w.PrintOnCanvas(&p, page, 400);
    }
    return img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // Page n (from 1) of a PDF rendered by poppler at 40 dpi.
  QImage Rendered(const std::string &pdf, int n)
  {
    const std::string base = (FTmp.path() / "page").string();
    Tool({"pdftoppm", "-r", "40", "-f", std::to_string(n), "-l", std::to_string(n), "-png",
          "-singlefile", pdf, base});
    return QImage(QString::fromStdString(base + ".png"));
  }
  QStringList PagePictures() const
  {
    return QDir(PathTool().Temp()).entryList({"pdf*.jpg"}, QDir::Files);
  }

  kwtest::TempDir FTmp;
  QByteArray FOldTmp;
  bool FHadTmp = false;
  std::unique_ptr<TAppStartup> S;
  std::unique_ptr<TWalutyTable> Currencies;
  kwtest::ScriptedMessages Boxes;
};

TEST_F(MakePdfTest, ThreePagesOfPicturesWithTheDocumentsInformation)
{
  Db().SetString("SprzedWystawil", "Józef Żółć");
  auto w = Invoice(90);
  ASSERT_EQ(w->PagesCount(), 3) << "the fixture should fill three pages";
  const std::string out = (FTmp.path() / "faktura.pdf").string();
  w->MakePdfDocument(QString::fromStdString(out), 3);

  const std::string info = Tool({"pdfinfo", out});
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       595.28 x 841.89 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Faktura FV 7/2026\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          Józef Żółć\n"), std::string::npos) << info;
  EXPECT_NE(Tool({"qpdf", "--check", out}).find("No syntax or stream encoding errors"),
            std::string::npos);

  // One 3307 x 4677 JPEG per page, drawn over the whole page (400 dpi).
  const std::string list = Tool({"pdfimages", "-list", out});
  int images = 0;
  for (int page = 1; page <= 3; ++page) {
    const std::string row = "   " + std::to_string(page) + "     " + std::to_string(page - 1) +
                            " image    3307  4677  rgb     3   8  jpeg";
    EXPECT_NE(list.find(row), std::string::npos) << list;
  }
  for (std::size_t at = list.find(" image "); at != std::string::npos;
       at = list.find(" image ", at + 1))
    ++images;
  EXPECT_EQ(images, 3) << list;
  EXPECT_NE(list.find("400   400"), std::string::npos) << list;

  // Page 1 is the window's page 1, and clearly not its page 2.
  const QImage first = Rendered(out, 1);
  ASSERT_FALSE(first.isNull());
  const double same = MeanDifference(first, Drawn(*w, 0, first.size()));
  const double other = MeanDifference(first, Drawn(*w, 1, first.size()));
  EXPECT_LT(same, 4.0);
  EXPECT_GT(other, 15.0);
  EXPECT_TRUE(PagePictures().isEmpty()) << PagePictures().join(", ").toStdString();
}

TEST_F(MakePdfTest, AFailedSaveKeepsNothingAndPutsTheModeBack)
{
  auto w = Invoice(3);
  w->Dok()->SetPrintMode(2);
  const QString out = QString::fromStdString((FTmp.path() / "brak" / "f.pdf").string());
  EXPECT_THROW(w->MakePdfDocument(out, 0), std::exception);
  EXPECT_FALSE(QFile::exists(out));
  EXPECT_TRUE(PagePictures().isEmpty()) << PagePictures().join(", ").toStdString();
  EXPECT_EQ(w->Dok()->PrintMode(), 2);

  // A window with no page gives the writer's own error.
  Db().SetString("SprzedWystawil", "");
  w->vrReport1->OnBeginDoc = [] { throw std::runtime_error("Zepsuty układ"); };
  EXPECT_THROW(w->MakePdfDocument(QString::fromStdString((FTmp.path() / "g.pdf").string()), 3),
               std::exception);
  EXPECT_TRUE(PagePictures().isEmpty());
}

// The user's file keeps its mode; a link to it stays and the file it names
// gets the new PDF. What is no regular file is refused before a page is
// drawn and left as it is, with nothing beside it.
TEST_F(MakePdfTest, ReplacesOnlyRegularFilesKeepingTheirMode)
{
  auto w = Invoice(3);
  const kwtest::TempDir out;
  const auto name = [&](const char *file) {
    return QString::fromStdString((out.path() / file).string());
  };
  kwtest::WriteFile(out.path() / "own.pdf", "%PDF-old");
  ::chmod((out.path() / "own.pdf").c_str(), 0600);
  kwtest::WriteFile(out.path() / "target.pdf", "%PDF-old");
  ::chmod((out.path() / "target.pdf").c_str(), 0640);
  std::filesystem::create_symlink("target.pdf", out.path() / "link.pdf");
  using P = std::filesystem::perms;
  const struct
  {
    const char *Saved, *Written;
    std::filesystem::perms Mode;
  } replaced[] = {
      {"own.pdf", "own.pdf", P::owner_read | P::owner_write},
      {"link.pdf", "target.pdf", P::owner_read | P::owner_write | P::group_read},
  };
  for (const auto &c : replaced) {
    SCOPED_TRACE(c.Saved);
    w->MakePdfDocument(name(c.Saved), 0);
    const std::string written = (out.path() / c.Written).string();
    EXPECT_NE(Tool({"pdfinfo", written}).find("Pages:           1\n"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(out.path() / c.Written).permissions(), c.Mode);
  }
  EXPECT_EQ(QFileInfo(name("link.pdf")).symLinkTarget(), name("target.pdf"));

  kwtest::NonRegularFiles special(out.path(), "f", ".pdf");
  const auto entries = [&] {
    return QDir(name("")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  };
  const QStringList before = entries();
  for (const kwtest::NonRegularFile &c : special.List) {
    SCOPED_TRACE(c.What);
    const QString file = QString::fromStdString(c.Path.string());
    const QString kind = c.Kind == S_IFIFO    ? "potok (FIFO)"
                         : c.Kind == S_IFSOCK ? "gniazdo"
                                              : "urządzenie";
    try {
      w->MakePdfDocument(file, 0);
      ADD_FAILURE() << "not refused";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), "Nie można zapisać pliku " + file + ": pod tą nazwą jest " + kind +
                                 ", a nie zwykły plik. Pozostaje bez zmian.");
    }
    // Fatal: the device comes only after the refusal is seen.
    ASSERT_EQ(std::filesystem::status(c.Path).type(), c.Type);
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(PagePictures().isEmpty()) << PagePictures().join(", ").toStdString();
  }
}

TEST_F(MakePdfTest, ForeignCurrencyInModeFourUnconvertedThenZlotyAgain)
{
  // The currency table open, as the program keeps it, for the formats.
  Currencies = std::make_unique<TWalutyTable>(&S->Module().MainADConnection);
  Currencies->Open();
  ChangeLocales("PLN");
  const QString pln = FormatSettings().CurrencyString;
  auto w = Invoice(2);
  TDokSprzedazy *d = w->Sales();
  d->SetWaluta("EUR");
  d->SetKurs(Currency::Parse(u"4.2500"));
  d->Stngs().SetBoolean("DokCurrEnableConvert", true);
  d->Stngs().SetBoolean("DokOrigCopyOff2013", false);
  d->SetPrintMode(0);
  QString during;
  w->vrReport1->OnEndDoc = [&] { during = FormatSettings().CurrencyString; };
  const std::string out = (FTmp.path() / "eur.pdf").string();
  w->MakePdfDocument(QString::fromStdString(out), 4);
  w->vrReport1->OnEndDoc = {};
  EXPECT_NE(during, pln) << "the euro's format while the pages are laid out";
  EXPECT_EQ(FormatSettings().CurrencyString, pln);
  EXPECT_EQ(d->PrintMode(), 0);

  const QImage page = Rendered(out, 1);
  ASSERT_FALSE(page.isNull());
  // The window itself in mode 4 and in 3 (converted) and 0 (marked).
  auto drawnIn = [&](int mode) {
    d->SetPrintMode(mode);
    w->ReMakeReport();
    return Drawn(*w, 0, page.size());
  };
  const double same = MeanDifference(page, drawnIn(4));
  EXPECT_LT(same, 3.0);
  EXPECT_GT(MeanDifference(page, drawnIn(3)), same + 0.3) << "amounts converted to PLN";
  EXPECT_GT(MeanDifference(page, drawnIn(0)), same + 0.3) << "the original's mark";
}

} // namespace
