/*
 * Opens help viewer windows on registered topics, files, HTML texts and web addresses, and checks
 * what each one shows. The page is read back as plain text, mostly trimmed, so markup and outer
 * blanks don't count. A file or web page that fails to load is expected as page text, while an
 * unknown topic key is expected as an exception. LastHtmlViewer gives the newest window, which is
 * the one the fixture frees; tests that open several must free the others themselves.
 */
#include "core/exception.h"
#include "core/helptopics.h"
#include "core/ui/frmhtmlviewer.h"
#include "core/variablelist.h"
#include "support/screenshot.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QWindow>

#include <gtest/gtest.h>

#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class HelpViewer : public kwtest::HomeTest
{
protected:
  // Runs before each test, so with several tests in one process it has to cope with topics that
  // are already registered, although RegisterHelpTopic throws on a repeated key.
  void SetUp() override { RegisterHelpTopics(); }
  void TearDown() override
  {
    // Relies on LastHtmlViewer giving null once the last window is gone; a stale pointer here
    // would be deleted twice.
    if (auto *w = LastHtmlViewer())
      delete w;
  }
  static QString Text(TfrmHtmlViewer *w) { return w->Html->toPlainText(); }
};

TEST_F(HelpViewer, AllTopicsAreRegisteredOnceAndADuplicateKeyIsRefused)
{
  ASSERT_NE(HelpTopics(), nullptr);
  EXPECT_EQ(HelpTopics()->Count(), 50); // 25 topics, each content and title
  const QStringList keys{"DbManager",      "DbDriver",      "DbMariaDb",   "FormyPlatn",
                         "JednMiar",       "KontaBankowe",  "Dokumenty",   "Kontrahenci",
                         "Kontrahent",     "GrupyKontr",    "GrupaKontr",  "Towary",
                         "Towar",          "Uwagi",         "Stawki",      "Waluty",
                         "DokForm",        "DokTowary",     "DokTowar",    "DokPoz",
                         "ExportDokSheet", "KsefSignature", "DokSettings", "HistoriaMagazynu",
                         "storage_dok"};
  // The count can't tell a missing topic from an extra one, so each key is also looked up by its
  // title entry, stored as the key plus "Title".
  for (const auto &k : keys)
    EXPECT_TRUE(HelpTopics()->Exists(k + "Title")) << k.toStdString();
  EXPECT_EQ(HelpTopics()->GetString("KsefSignatureTitle"),
            "Składanie podpisu do uwierzytelnienia w KSeF");
  try {
    RegisterHelpTopic("DbManager", "x", "y");
    // FAIL records the failure and returns instead of throwing, so the catch below can't take it
    // for the expected exception.
    FAIL() << "no error";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Help topic already exists.");
  }
  // The refused call must not have replaced the first title with "y".
  EXPECT_EQ(HelpTopics()->GetString("DbManagerTitle"), "Menadżer baz danych");
}

TEST_F(HelpViewer, TopicPageUsesTheTemplateAndTheStyleSheetFromMemory)
{
  auto *w = ShowHelpTopic("Uwagi");
  ASSERT_EQ(w, LastHtmlViewer());
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(w->windowTitle(), "Pomoc - Tabela uwag");
  EXPECT_EQ(Text(w).trimmed(), "Tabela uwag"); // heading only, no paragraph
  EXPECT_GE(w->Html->CssRequests, 1);
  // The heading carries the style sheet's colour and italics.
  const QTextBlock first = w->Html->document()->firstBlock();
  EXPECT_EQ(first.text().trimmed(), "Tabela uwag");
  EXPECT_EQ(first.charFormat().foreground().color(), QColor("#6F8CA5"));
  EXPECT_TRUE(first.charFormat().fontItalic());
  kwtest::SaveScreenshot(w, "htmlviewer_uwagi");

  auto *t = ShowHelpTopic("DokForm");
  EXPECT_EQ(LastHtmlViewer(), t);
  EXPECT_EQ(t->windowTitle(), "Pomoc - Okno dokumentu");
  EXPECT_TRUE(Text(t).contains("Przycisk Zapisz zapisuje dokument"));
  kwtest::SaveScreenshot(t, "htmlviewer_dokform");
  // TearDown frees only the newest window, so the older one goes here. The last check then also
  // shows that deleting it left LastHtmlViewer on the newer one.
  delete w;

  EXPECT_THROW(ShowHelpTopic("NieMaTakiego"), EListError);
  EXPECT_EQ(LastHtmlViewer(), t); // no window for an unknown key
}

// Records the windows the window system blocks (a modal window elsewhere).
class BlockWatch : public QObject
{
public:
  // The pointers are only compared, never followed, so an object that has since died does no harm.
  QList<QObject *> Blocked;
  bool eventFilter(QObject *o, QEvent *e) override
  {
    if (e->type() == QEvent::WindowBlocked)
      Blocked << o;
    // False lets the event go on to its receiver; the filter only watches.
    return false;
  }
};

TEST_F(HelpViewer, HelpFromAModalWindowCanBeUsedWhileThatWindowIsOpen)
{
  QDialog modal;
  // Set before show(), because Qt applies a changed modality only when the window is next shown.
  modal.setWindowModality(Qt::ApplicationModal);
  modal.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &modal);
  BlockWatch watch;
  // Installed before the help window opens, since the block event may come while it is being
  // shown. processEvents then delivers what is still queued.
  qApp->installEventFilter(&watch);
  QPointer<TfrmHtmlViewer> help = ShowHelpTopic("DbManager");
  QCoreApplication::processEvents();
  qApp->removeEventFilter(&watch);
  ASSERT_FALSE(help.isNull());
  EXPECT_EQ(help->parentWidget(), &modal);
  // An application-wide filter sees events for widgets and for their native windows, so both
  // objects are looked for.
  EXPECT_FALSE(watch.Blocked.contains(help.data()) || watch.Blocked.contains(help->windowHandle()))
      << "help blocked by the modal window it was opened from";
  kwtest::SaveScreenshot(help, "htmlviewer_over_modal");
  // Closing ends the modal state but keeps the dialog alive. The first help window is its child
  // and dies with it when the test returns.
  modal.close();
  // Without a modal window it stands on its own.
  auto *free = ShowHelpTopic("Uwagi");
  EXPECT_EQ(free->parentWidget(), nullptr);
}

// The limit stops a value that contains its own token from growing for ever: each pass turns
// %%title%% into x%%title%%, so ten passes leave ten x and one token. Of eleven plain tokens the
// first ten become B and the last one stays.
TEST_F(HelpViewer, TokensAreReplacedAtMostTenTimes)
{
  struct Case
  {
    QString Page, Value, Expected;
  } cases[] = {
      {"<h1>%%title%%</h1><t>%%title%%</t>", "A", "<h1>A</h1><t>A</t>"},
      {"%%title%%", "x%%title%%", "xxxxxxxxxx%%title%%"}, // a value holding the token
      {QString("%%title%%").repeated(11), "B", QString("B").repeated(10) + "%%title%%"},
      {"brak", "C", "brak"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ReplaceHelpToken(c.Page, "%%title%%", c.Value), c.Expected) << c.Page.toStdString();
}

TEST_F(HelpViewer, FilesAndHtmlTextsAreShownWithTheirTitle)
{
  kwtest::TempDir dir;
  kwtest::WriteFile(dir.path() / "strona.html",
                    "<html><head><meta charset=\"utf-8\"><title>Zażółć</title></head>"
                    "<body><p>Treść pliku</p></body></html>");
  auto *f = ShowHelpFile(QString::fromStdString((dir.path() / "strona.html").string()));
  EXPECT_EQ(f->windowTitle(), "Pomoc - Zażółć");
  EXPECT_EQ(Text(f).trimmed(), "Treść pliku");
  delete f;

  auto *h = ShowHtmlViewer(3, "<p>tekst</p>");
  EXPECT_EQ(h->windowTitle(), "Pomoc");
  EXPECT_EQ(Text(h).trimmed(), "tekst");
  delete h;
  // A file that cannot be shown says so, not an empty window.
  const QString lost = QString::fromStdString((dir.path() / "brak.html").string());
  const QString folder = QString::fromStdString(dir.path().string());
  for (const auto &[file, why] : {std::pair{lost, QString("plik nie istnieje")},
                                  std::pair{folder, QString("to jest folder")}}) {
    auto *m = ShowHelpFile(file);
    EXPECT_EQ(Text(m).trimmed(), "Nie można wyświetlić pliku " + file + ": " + why + ".");
    EXPECT_EQ(m->windowTitle(), "Pomoc");
    delete m;
  }
  // The same text as above, but with 2 as the first argument the page stays empty.
  auto *none = ShowHtmlViewer(2, "<p>tekst</p>");
  EXPECT_EQ(Text(none).trimmed(), "");
  // Closing frees the window.
  QPointer<TfrmHtmlViewer> guard(none);
  none->btnClose->click();
  // Deferred deletion normally waits for an event loop, and none runs here, so the pending deletes
  // are sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
}

// Gives a loopback port that refuses connections. The zeroed address asks for port 0, so the
// system picks a free one; getsockname reads it back, and the socket is closed without ever having
// listened.
int ClosedPort()
{
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

TEST_F(HelpViewer, WebPagesAndTheirFailuresBecomeThePageText)
{
  kwtest::StandIn host("filehost.py");
  const QString base = QString::fromStdString(host.BaseUrl());
  auto *ok = ShowHelpUrl(base + "/name/pomoc.html");
  EXPECT_EQ(Text(ok).trimmed(), "named file");
  EXPECT_EQ(ok->windowTitle(), "Pomoc");
  // Null means no wait cursor was left behind; the failed connection at the end is checked for the
  // same.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  kwtest::SaveScreenshot(ok, "htmlviewer_url");
  delete ok;

  auto *missing = ShowHelpUrl(base + "/brak");
  EXPECT_EQ(Text(missing).trimmed(), "DoPostRequest failed. HTTP/1.0 404 Not Found");
  delete missing;

  // The viewer follows no redirect and says so.
  auto *moved = ShowHelpUrl(base + "/redirect/5");
  EXPECT_EQ(Text(moved).trimmed(), "Nie można wyświetlić strony " + base +
                                       "/redirect/5: serwer wskazał inny adres (HTTP 302 Found).");
  delete moved;

  auto *down = ShowHelpUrl(QString("http://127.0.0.1:%1/").arg(ClosedPort()));
  const QString t = Text(down);
  EXPECT_TRUE(t.startsWith("DoPostRequest failed. ")) << t.toStdString();
  // The reason after the prefix isn't fixed here; it only has to be present.
  EXPECT_GT(t.size(), QString("DoPostRequest failed. ").size()) << t.toStdString();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
