// The warehouse windows on the main window wired as the program wires it:
// a document saved and shown in its printout, reprinted from the history,
// and the line editor choosing goods in the stock browser.
#include "warehousepath.h"

#include "core/ui/gridproperties.h"
#include "docwindows/doklistfilter.h"
#include "masterdata/ui/frmstorage.h"
#include "support/griddrag.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"

#include <QHeaderView>

#include <map>

namespace docpath {
namespace {

const QString KMonth = QDate::currentDate().toString("MM/yyyy");

// Every grid of a table window keeps the columns a user sized: closed and
// opened again it shows them. While the database is new (NewDbFirstRun) the
// saved layout is not put back, and closing unchanged writes nothing over it.
TEST_F(WarehousePath, EveryGridOfATableWindowKeepsItsColumnsAndShowsNoneOnANewDatabase)
{
  TStorDokStore(Conn(), CurrentUser().UserId()).SaveStorDok(*Dok(1, 5));
  Db().SetInteger("DefDokDaysIndex", TDokListFilter::pAll);
  // Width of each grid's first column shown, by grid name.
  using TWidths = std::map<QString, int>;
  auto window = [this](const char *Action, const std::function<void(QTableView *, int)> &Step) {
    ModalSeen = false;
    int grids = 0;
    OnModal([&grids, Step](QWidget *m) {
      QCoreApplication::processEvents();
      for (QTableView *g : m->findChildren<QTableView *>()) {
        if (g->window() != m || !g->isVisible() || !g->model() || g->model()->columnCount() < 2)
          continue;
        const QHeaderView *h = g->horizontalHeader();
        int c = 0;
        while (c < h->count() && h->isSectionHidden(h->logicalIndex(c)))
          ++c;
        EXPECT_LT(c, h->count()) << g->objectName().toStdString();
        if (c == h->count())
          continue;
        ++grids;
        Step(g, h->logicalIndex(c));
      }
      if (auto *d = qobject_cast<QDialog *>(m))
        d->reject();
    });
    Trigger(Action);
    EXPECT_TRUE(ModalSeen) << Action;
    EXPECT_GT(grids, 0) << Action;
  };
  for (const char *action : {"actTableDokumenty2", "actStorageHistory", "actStorageBrowse",
                             "actTableWaluty", "actTableVAT", "actTableKontrahenci"}) {
    SCOPED_TRACE(action);
    Db().SetBoolean("NewDbFirstRun", false);
    TWidths defaults, sized, shown;
    window(action, [&](QTableView *g, int c) {
      defaults[g->objectName()] = g->columnWidth(c);
      kwtest::DragColumnEdge(g, c, 77);
      sized[g->objectName()] = g->columnWidth(c);
    });
    for (const auto &[grid, w] : sized)
      EXPECT_EQ(w, defaults[grid] + 77) << grid.toStdString();
    window(action, [&](QTableView *g, int c) {
      shown[g->objectName()] = g->columnWidth(c);
      // A layout saved wider than the one shown now, as another day's.
      g->setColumnWidth(c, shown[g->objectName()] + 150);
      MarkGridLayoutChanged(g);
      SaveGridLayout(g);
      g->setColumnWidth(c, shown[g->objectName()]);
    });
    EXPECT_EQ(shown, sized) << "kept";
    Db().SetBoolean("NewDbFirstRun", true);
    window(action, [&](QTableView *g, int c) {
      EXPECT_NE(g->columnWidth(c), sized[g->objectName()] + 150) << g->objectName().toStdString();
      if (QString(action) == "actTableDokumenty2")
        kwtest::SaveScreenshot(g->window(), "documents-table-new-database");
    });
    Db().SetBoolean("NewDbFirstRun", false);
    window(action, [&](QTableView *g, int c) { shown[g->objectName()] = g->columnWidth(c); });
    for (auto &[grid, w] : sized)
      w += 150;
    EXPECT_EQ(shown, sized) << "the saved layout is shown again, nothing was written over it";
  }
}

TEST_F(WarehousePath, SavedDocumentIsPrintedAndReprintedFromTheHistory)
{
  // An opening balance from the goods in stock, saved with "Gotowe".
  std::string saved;
  QString caption;
  int lines = 0;
  OnModal([&](QWidget *m) {
    auto *d = qobject_cast<TfrmStorageDok *>(m);
    ASSERT_NE(d, nullptr) << m->metaObject()->className();
    caption = d->windowTitle();
    lines = d->Dok->Towary().Count();
    OnPreview(saved);
    d->btnOk->click();
  });
  Trigger("actStorageDokBO");
  EXPECT_TRUE(ModalSeen);
  EXPECT_EQ(caption, "Nowy dokument: Bilans otwarcia");
  EXPECT_EQ(lines, 1) << "the goods in stock were loaded";
  EXPECT_NE(saved.find(("Bilans otwarcia nr BO/0001/MAG/" + KMonth).toStdString()),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("Blat dębowy"), std::string::npos) << saved;
  EXPECT_NE(saved.find("10,00"), std::string::npos) << saved;

  // 5 more received, then 12 issued: from the batch of 10 and the one of 5.
  TStorDokStore store(Conn(), CurrentUser().UserId());
  store.SaveStorDok(*Dok(1, 5));
  auto wz = Dok(2, 12);
  store.SaveStorDok(*wz);
  // As saved, the issue prints as its one line.
  std::string issued;
  OnPreview(issued);
  TfrmStorageDok::ShowPrintout()(W.get(), *wz);
  EXPECT_NE(issued.find("12,00"), std::string::npos) << issued;
  EXPECT_EQ(issued.find("-10,00"), std::string::npos) << issued;
  std::string reprint;
  OnModal([&](QWidget *m) {
    auto *h = qobject_cast<TfrmStorageHistory *>(m);
    ASSERT_NE(h, nullptr) << m->metaObject()->className();
    h->grDocs->setCurrentIndex(h->grDocs->model()->index(0, 0)); // the newest: the WZ
    OnPreview(reprint);
    h->actOpen->trigger();
    h->reject();
  });
  Trigger("actStorageHistory");
  EXPECT_TRUE(ModalSeen);
  EXPECT_NE(reprint.find(("Wydanie na zewnątrz nr WZ/0001/MAG/" + KMonth).toStdString()),
            std::string::npos)
      << reprint;
  EXPECT_NE(reprint.find("-10,00"), std::string::npos) << reprint;
  EXPECT_NE(reprint.find("-2,00"), std::string::npos) << reprint;
  EXPECT_NE(reprint.find(docpath::KBuyerName.toStdString()), std::string::npos) << reprint;
  EXPECT_NE(reprint.find("Magazyn główny"), std::string::npos) << reprint;
}

TEST_F(WarehousePath, ReprintFromTheHistoryReadsAsThePrintoutAfterSaving)
{
  ExpectReprintIsTheSavedPrintout();
}

TEST_F(WarehousePath, AnotherProgramsIssuerIsReprinted)
{
  ExpectTheOtherProgramsIssuerIsReprinted();
}

TEST_F(WarehousePath, LineEditorChoosesGoodsInTheStockBrowser)
{
  TVrReportDokForm *f = NewDocument();
  ASSERT_NE(f, nullptr);
  QString browser;
  bool choosing = false, withPrice = false;
  OnModal([&](QWidget *m) {
    auto *e = qobject_cast<TfrmDokTowar *>(m);
    ASSERT_NE(e, nullptr) << m->metaObject()->className();
    ModalSteps.Queue([&] {
      auto *s = qobject_cast<TfrmStorage *>(QApplication::activeModalWidget());
      ASSERT_NE(s, nullptr) << "the stock browser";
      browser = s->windowTitle();
      choosing = s->actSelect->isVisible();
      withPrice = s->TryGetCena;
      s->reject();
    });
    e->actBrowseStorage->trigger();
    e->reject();
  });
  f->actDodajTowar->trigger();
  EXPECT_EQ(browser, "Zawartość magazynu");
  EXPECT_TRUE(choosing);
  EXPECT_TRUE(withPrice);
}

// A PZ from a contractor whose country the ISO list lacks (Greece as EU VAT
// numbers write it): the window shows the stored code and the document is
// saved with it.
TEST_F(WarehousePath, ContractorWithACountryOutsideTheListIsKept)
{
  TStorDokStore(Conn(), CurrentUser().UserId()).SaveStorDok(*Dok(6, 10));
  const int greek = AddContractor("EMPORIKI", "Emporiki A.E.", "Odos 1, Ateny", "", 0);
  Conn().ExecSQL(
      QStringLiteral("UPDATE kontrahent SET kraj = 'EL' WHERE kontr_id = %1").arg(greek));
  QString shown, stored;
  QStringList boxes;
  std::string printed;
  OnModal([&](QWidget *m) {
    auto *d = qobject_cast<TfrmStorageDok *>(m);
    ASSERT_NE(d, nullptr) << m->metaObject()->className();
    PickContractor(*d, greek);
    shown = d->cmbKraj->currentText();
    stored = d->Dok->Kontrahent().CountryCode();
    PickGoods(*d);
    d->edtIlosc->setText("2");
    d->actTowSave->trigger();
    Boxes.Shown.clear();
    OnPreview(printed);
    d->btnOk->click();
    for (const TMessageDlgRequest &r : Boxes.Shown)
      boxes << r.Msg;
    if (d->isVisible())
      d->reject();
  });
  Trigger("actStorageDokPZ");
  EXPECT_TRUE(ModalSeen);
  EXPECT_EQ(shown, "EL");
  EXPECT_EQ(stored, "EL");
  EXPECT_EQ(boxes, QStringList{});
  EXPECT_EQ(Conn()
                .ExecSQLScalar("SELECT a.kraj FROM storedoc d JOIN kontr_adr a ON "
                               "a.kontradr_id = d.kontradr_id WHERE d.stordoc_type = 1")
                .toString(),
            "EL");
  EXPECT_NE(printed.find("(EL)"), std::string::npos) << printed;
}

} // namespace
} // namespace docpath
