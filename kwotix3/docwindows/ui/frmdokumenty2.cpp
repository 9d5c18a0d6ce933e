/*
 * Presents the stored documents as a table in a dialog and runs the work started from it, such as
 * opening, printing, deleting, copying into a new document and checking the whole list. Combo
 * boxes set a filter whose SQL fills one dataset, which a model and a colouring delegate show in
 * the grid; the grid's current row and the dataset's record follow each other in both directions.
 * Work over several rows moves the dataset from row to row and loads documents from the database,
 * mostly through a store tied to the current connection. Registration creates one window on first
 * use and keeps it between showings.
 */
#include "docwindows/ui/frmdokumenty2.h"

#include "core/appdatamodule.h"
#include "core/datetimeconv.h"
#include "core/dbsettings.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/gridtext.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "core/ui/formbounds.h"
#include "core/ui/frmtablecolumns.h"
#include "core/ui/gridproperties.h"
#include "core/ui/windowaction.h"
#include "core/user.h"
#include "core/userfile.h"
#include "documents/dokksefbase.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "docwindows/dokderive.h"
#include "docwindows/dokrowcheck.h"
#include "docwindows/dokstore.h"
#include "docwindows/kzbvexport.h"
#include "docwindows/ui/frmdokprop.h"
#include "docwindows/ui/frmgrupaprintsel.h"
#include "docwindows/ui/frmksefrefedit.h"
#include "docwindows/ui/frmkzbvvdzixmlexport.h"
#include "docwindows/ui/frmsynmemo.h"
#include "docwindows/ui/vrreportdokform.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmkontrprop.h"
#include "platform/dbquery.h"
#include "shell/applog.h"
#include "shell/messagedlg.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Kept as one text with blanks between the names, because showEvent splits it there and adds an
// empty item for each name. Such an empty item still counts as not set for DbInt and DbFlag.
const QString KSettingKeys =
    QStringLiteral("DefaultDokSort DefaultDokFilter DefaultDokID DefDokDaysIndex DefDokYearIndex "
                   "DefDokGridRowSize DokTbrSearchShow");

// Null when there is no settings manager, so callers test the result before using it.
TDBSettings *DbMain()
{
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

// Nothing comes back for a missing database, a missing or empty item, or a read that throws, so
// the caller supplies its own default through value_or or an if.
std::optional<qint64> DbInt(const QString &Name)
{
  TDBSettings *db = DbMain();
  try {
    if (db && db->Exists(Name) && !db->IsEmpty(Name))
      return db->GetInteger(Name);
  } catch (const std::exception &) {
  }
  return std::nullopt;
}

// Any obstacle reads as false: no settings, no item, an empty item or a read that throws. The
// caller cannot tell an unset flag from one stored as false.
bool DbFlag(const QString &Name)
{
  TDBSettings *db = DbMain();
  try {
    return db && db->Exists(Name) && !db->IsEmpty(Name) && db->GetBoolean(Name);
  } catch (const std::exception &) {
    return false;
  }
}

// The program's own Exception carries its text as a QString, which is taken as it stands; other
// standard exceptions give bytes from what(), read as UTF-8.
QString Message(const std::exception &e)
{
  const auto *ex = dynamic_cast<const Exception *>(&e);
  return ex ? ex->Message() : QString::fromUtf8(e.what());
}

// The stored number is an index into the seven names: 0 gives "Polski", 3 gives "Polski -
// Angielski". Null and numbers outside 0 to 6 give an empty text, so the array is not read past
// its end.
QString LanguageName(const QVariant &v)
{
  static const char *const names[] = {
      "Polski",    "Polski - Niemiecki", "Niemiecki", "Polski - Angielski",
      "Angielski", "Polski - Francuski", "Francuski"};
  if (v.isNull())
    return QString();
  const int j = v.toInt();
  return j >= 0 && j <= 6 ? QString::fromUtf8(names[j]) : QString();
}

// Columns in the order the grid shows them, with whether each is shown at first.
const QList<QPair<const char *, bool>> &GridColumns()
{
  // A name's position here is its column's place in the grid. The modelReset handler in the
  // constructor applies place and visibility when no layout of the user's can be restored; it
  // passes over a name the dataset lacks and hides a column not named here.
  static const QList<QPair<const char *, bool>> c = {
      {"dok_id", true},        {"user_id", false},       {"C_dok_typ_s", true},
      {"C_jezyk_s", true},     {"numer", true},          {"waluta", true},
      {"datawyst", true},      {"datasprz", true},       {"dozaplaty", true},
      {"pozdozapl", true},     {"waluta_b", false},      {"dozaplaty_b", false},
      {"pozdozapl_b", false},  {"data_dost_dok", true},  {"termin", true},
      {"kontr_id", true},      {"L_kontr_nazwa", false}, {"L_kontr_symbol", true},
      {"L_kontr_nip", true},   {"guid", false},          {"C_poterminie", true},
      {"ksef_nr", true},       {"ksef_invref", true},    {"ksef_sesref", true},
      {"ksef_invhash", false}, {"ksef_invdate", false},  {"status_code", true},
      {"status_descr", true}};
  return c;
}

// Decides in one place which fields are money, so drawing, alignment, the clipboard and the search
// agree. A new amount column has to be added here, or it is shown by the general rule.
bool IsDokAmount(const QString &Field)
{
  return Field == QLatin1String("dozaplaty") || Field == QLatin1String("pozdozapl") ||
         Field == QLatin1String("dozaplaty_b") || Field == QLatin1String("pozdozapl_b");
}

// A field of the documents grid as its cell shows it: amounts as every grid
// shows money, the rest as every grid shows it.
QString DokCellText(const QString &Field, const QVariant &Value)
{
  if (IsDokAmount(Field))
    return GridAmountText(Value);
  return GridValueText(Value);
}

// Cells of the documents grid: type colours, overdue amounts, the KSeF mark.
class TDokGridDelegate : public TGridDelegate
{
public:
  TDokGridDelegate(TfrmDokumenty2 *W, QObject *parent) : TGridDelegate(parent), FW(W) {}

  QString displayText(const QVariant &value, const QLocale &locale) const override
  {
    return TGridDelegate::displayText(value, locale);
  }

  // The kind column fits the longest kind's name, whatever kinds the rows
  // it is sized by hold; the number column the longest number read.
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    // The base size is the lower limit: expandedTo at the end can widen it but not shrink it. The
    // cast relies on the grid showing TDbDatasetModel directly; a proxy model in between would
    // make it invalid.
    const QSize s = TGridDelegate::sizeHint(option, index);
    const auto *m = static_cast<const TDbDatasetModel *>(index.model());
    const QString field = m->ColumnField(index.column());
    const bool numer = field == QLatin1String("numer");
    if (field != QLatin1String("C_dok_typ_s") && !numer)
      return s;
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    if (numer) {
      // FitNumerColumn updates this text as rows arrive, so measuring a single cell is enough to
      // cover the rows read so far, including those the view itself does not measure.
      o.text = FLongestNumer;
    } else if (FLongestFont != o.font || FLongest.isEmpty()) {
      // Going through the names of codes 0 to 999 is too much for a call made per cell, so the
      // result is kept and worked out again just when the font differs or no name is held yet.
      FLongestFont = o.font;
      FLongest.clear();
      for (int typ = 0; typ < 1000; ++typ)
        if (const QString n = DokTypeName(typ);
            o.fontMetrics.horizontalAdvance(n) > o.fontMetrics.horizontalAdvance(FLongest))
          FLongest = n;
    }
    if (!numer)
      o.text = FLongest;
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    return s.expandedTo(style->sizeFromContents(QStyle::CT_ItemViewItem, &o, QSize(), w));
  }

  // An amount's text as every grid shows money, for drawing, sizing and
  // what the cell is read as alike.
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
  {
    // The base class fills the option first and the amount text then replaces what it put there;
    // in the other order the base call would overwrite it. The raw value is read by row number,
    // which the model and the dataset share.
    TGridDelegate::initStyleOption(option, index);
    const auto *m = static_cast<const TDbDatasetModel *>(index.model());
    const QString field = m->ColumnField(index.column());
    if (IsDokAmount(field)) {
      option->text = DokCellText(field, FW->qDokumenty.FieldAt(index.row(), field));
      option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
  }

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override
  {
    // Works on a copy, as the option passed in is const. The order decides which mark wins: the
    // kind's background comes first and the KSeF colour of the number cell replaces it, while the
    // overdue red touches just the text and can appear on top of a kind colour.
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const auto *m = static_cast<const TDbDatasetModel *>(index.model());
    const QString field = m->ColumnField(index.column());
    const TDbDataset &d = FW->qDokumenty;
    const int row = index.row();
    const QVariant typ = d.FieldAt(row, QStringLiteral("dok_typ"));
    if (field == QLatin1String("pozdozapl") &&
        doklist::PozostaloOverdue(d.FieldAt(row, field), d.FieldAt(row, QStringLiteral("termin")),
                                  FW->Today())) {
      // Both palette roles are set, so the amount stays red in a selected row too, where the style
      // draws with the highlighted text colour.
      o.palette.setColor(QPalette::Text, Qt::red);
      o.palette.setColor(QPalette::HighlightedText, Qt::red);
    }
    if (FTypeColors) {
      // An invalid colour means the kind has none, and the background from the base option stays.
      const QColor c = doklist::DokTypeColor(typ.toInt());
      if (c.isValid())
        o.backgroundBrush = c;
    }
    if (field == QLatin1String("numer")) {
      const QColor k = doklist::NumerKsefColor(FW->KsefRowAt(row), FKsef);
      if (k.isValid()) {
        // Marked over the selection as well.
        o.state &= ~QStyle::State_Selected;
        o.backgroundBrush = k;
      }
    }
    // The style is asked directly, with the option changed above, so that the colours set here are
    // the ones drawn.
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
  }

  // Taken from the settings on each showing, before the list opens; until then no kind colours are
  // drawn.
  bool FTypeColors = false;
  doklist::TKsefSettings FKsef;
  QString FLongestNumer; // of the rows read, in the grid's font

private:
  TfrmDokumenty2 *FW;
  mutable QFont FLongestFont;
  mutable QString FLongest;
};

// "Anuluj" of the export dialog, or No to going on after an error: the run
// ends.
class EExportAborted : public Exception
{
public:
  // Being an Exception, it goes through the same handler as an ordinary failure; the export loop
  // recognises it by its type and stops instead of taking the next row.
  EExportAborted() : Exception(QStringLiteral("Procedura przerwana.")) {}
};

// The auxiliary window of a run over rows: nothing in it to keep, so it
// closes without a question.
void CloseAux(QPointer<TCustomFrmDok> &Aux)
{
  // The pointer is empty when no row needed the window, or when the window was destroyed in the
  // meantime.
  if (!Aux)
    return;
  if (Aux->Dok())
    Aux->Dok()->SetModified(false);
  // Inside an MDI area the form's parent is the QMdiSubWindow around it, and that is what gets
  // closed; a form without such a parent is closed itself.
  if (QWidget *sub = Aux->parentWidget(); sub && qobject_cast<QMdiSubWindow *>(sub))
    sub->close();
  else
    Aux->close();
}

} // namespace

TfrmDokumenty2::TfrmDokumenty2(TfrmMain *Main, QWidget *parent)
    : QDialog(parent ? parent : Main), FMain(Main)
{
  setObjectName(QStringLiteral("TfrmDokumenty2"));
  setWindowTitle(QStringLiteral("Tabela dokumentów"));
  // The listener captures this, so its number is kept for the destructor to remove it. Left
  // registered, it would be called on a destroyed window at the next change.
  FChangesId = TDokChanges::Add([this] { DocumentsChanged(); });
  // The row loops wait through this function and not through Pause directly, so replacing it
  // changes the waiting in all of them at once.
  Wait = [this](int ms) { Pause(ms); };

  auto action = [this](const char *name, const QString &caption, const QKeySequence &key = {}) {
    return AddWindowAction(this, QLatin1String(name), caption, key);
  };
  actOpen = action("actOpen", QStringLiteral("Otwórz"), QKeySequence(Qt::CTRL | Qt::Key_O));
  actProperties =
      action("actProperties", QStringLiteral("Szczegóły"), QKeySequence(Qt::CTRL | Qt::Key_Return));
  actKontrahent =
      action("actKontrahent", QStringLiteral("Kontrahent"), QKeySequence(Qt::CTRL | Qt::Key_K));
  actDelete = action("actDelete", QStringLiteral("Usuń"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  actNaviFirst = action("actNaviFirst", QStringLiteral("Pierwszy"));
  actNaviPrior = action("actNaviPrior", QStringLiteral("Poprzedni"));
  actNaviNext = action("actNaviNext", QStringLiteral("Następny"));
  actNaviLast = action("actNaviLast", QStringLiteral("Ostatni"));
  actHelp = action("actHelp", QStringLiteral("Pomoc"), QKeySequence(Qt::Key_F1));
  actCopy = action("actCopy", QStringLiteral("&Kopiuj"), QKeySequence(Qt::CTRL | Qt::Key_C));
  actSearch = action("actSearch", QStringLiteral("&Szukaj"), QKeySequence(Qt::CTRL | Qt::Key_F));
  actSearch->setCheckable(true);
  actSearchNow = action("actSearchNow", QStringLiteral("Szukaj"), QKeySequence(Qt::Key_F3));
  actTableColumns = action("actTableColumns", QStringLiteral("Kolumny"));
  actPrint = action("actPrint", QStringLiteral("Drukuj"), QKeySequence(Qt::CTRL | Qt::Key_P));
  actSimilar = action("actSimilar", QStringLiteral("Ten sam typ"));
  actSimFakturaVat = action("actSimFakturaVat", QStringLiteral("&Faktura"));
  actSimFakturaWDT = action("actSimFakturaWDT", QStringLiteral("Faktura WDT"));
  actSimFakturaEksport = action("actSimFakturaEksport", QStringLiteral("Faktura &eksportowa"));
  actSimFakturaOSS = action("actSimFakturaOSS", QStringLiteral("Faktura &OSS"));
  actSimFakturaMarza = action("actSimFakturaMarza", QStringLiteral("Faktura &marża"));
  actSimFakturaWewn = action("actSimFakturaWewn", QStringLiteral("Faktura &wewnętrzna"));
  actSimRachunek = action("actSimRachunek", QStringLiteral("&Rachunek"));
  actSimKosztorys = action("actSimKosztorys", QStringLiteral("&Kosztorys"));
  actSimWZ = action("actSimWZ", QStringLiteral("&WZ"));
  actSaveToFile = action("actSaveToFile", QStringLiteral("Zapisz do pliku"),
                         QKeySequence(Qt::CTRL | Qt::Key_S));
  actExtractBlobToFile =
      action("actExtractBlobToFile", QString(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_B));
  actExtractKsefBlobToFile =
      action("actExtractKsefBlobToFile", QString(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_K));
  actClose = action("actClose", QStringLiteral("&Zamknij"));
  // Reached by their keys only.
  actEditXml = action("actEditXml", QString(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_E));
  actEditKsefRef =
      action("actEditKsefRef", QString(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_R));
  actExportKZBV_VDZI_XML =
      action("actExportKZBV_VDZI_XML", QStringLiteral("Eksportuj KZBV/VDZI XML"),
             QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_X));
  // The text editor, the KSeF data editor and the export dialog are shown through this function,
  // so a replacement can answer for them without a window on the screen.
  ExecDialog = [](QDialog &d) { return d.exec(); };

  // A disabled action does not run, whatever reached it.
  auto on = [this](QAction *a, std::function<void()> fn) {
    connect(a, &QAction::triggered, this, [a, fn] {
      if (a->isEnabled())
        fn();
    });
  };
  // Ends the modal run with mrYes; whoever called exec then opens the selected rows once the
  // dialog is gone. Shown without modality, the window has nobody waiting for that result, so
  // nothing happens.
  on(actOpen, [this] {
    if (isModal())
      done(mrYes);
  });
  on(actProperties, [this] { PropertiesExecute(); });
  on(actKontrahent, [this] { KontrahentExecute(); });
  on(actDelete, [this] { DeleteExecute(); });
  on(actNaviFirst, [this] { MoveTo(0); });
  on(actNaviPrior, [this] { MoveTo(qDokumenty.RecNo() - 1); });
  on(actNaviNext, [this] { MoveTo(qDokumenty.RecNo() + 1); });
  on(actNaviLast, [this] {
    // The list is read in blocks, so the rest has to be fetched before the record count can name
    // the last row.
    qDokumenty.FetchAll();
    MoveTo(qDokumenty.RecordCount() - 1);
  });
  on(actHelp, [] {
    if (TDictWindow::ShowHelpTopic())
      TDictWindow::ShowHelpTopic()(QStringLiteral("Dokumenty"));
  });
  on(actCopy, [this] {
    // The edit value is formatted by DokCellText, so the clipboard gets the text the documents
    // grid shows for that cell.
    const QModelIndex i = Grid->currentIndex();
    if (i.isValid())
      QApplication::clipboard()->setText(
          DokCellText(FModel->ColumnField(i.column()), i.data(Qt::EditRole)));
  });
  on(actSearch, [this] { ToggleSearch(); });
  on(actSearchNow, [this] { SearchNow(); });
  on(actTableColumns, [this] {
    TfrmTableColumns dlg(this);
    dlg.ADDataset = &qDokumenty;
    dlg.Grid = Grid;
    if (dlg.Execute()) {
      dlg.Apply();
      // The choice is the user's layout, kept when the window closes.
      MarkGridLayoutChanged(Grid);
      // Saved at once, because the next read of the list resets the header and puts back whatever
      // this field holds.
      FHeaderState = Grid->horizontalHeader()->saveState();
    }
  });
  on(actPrint, [this] { PrintExecute(); });
  on(actSimilar, [this] { SimilarExecute(0); });
  // The numbers are the kind codes handed to SimilarExecute, where 0 stands for the row's own
  // kind. UpdateActions holds the same pairs, so the two lists have to change together.
  const QList<QPair<QAction *, int>> similar = {
      {actSimFakturaVat, 501}, {actSimFakturaWDT, 502},   {actSimFakturaEksport, 503},
      {actSimFakturaOSS, 504}, {actSimFakturaMarza, 505}, {actSimFakturaWewn, 34},
      {actSimRachunek, 20},    {actSimKosztorys, 1},      {actSimWZ, 199}};
  // The init capture makes a plain copy of the code, since a lambda could not capture a structured
  // binding by name before C++20.
  for (const auto &[a, typ] : similar)
    on(a, [this, typ = typ] { SimilarExecute(typ); });
  on(actSaveToFile, [this] { SaveToFileExecute(); });
  on(actExtractBlobToFile, [this] { ExtractBlobToFile(QStringLiteral("file")); });
  on(actExtractKsefBlobToFile, [this] { ExtractBlobToFile(QStringLiteral("ksef")); });
  on(actClose, [this] { done(mrCancel); });
  on(actEditXml, [this] { EditXmlExecute(); });
  on(actEditKsefRef, [this] { EditKsefRefExecute(); });
  on(actExportKZBV_VDZI_XML, [this] { ExportKZBV_VDZI_XMLExecute(); });

  auto *root = new QVBoxLayout(this);
  auto *filters = new QHBoxLayout;
  auto combo = [this, filters](const char *name, const QString &label) {
    auto *c = new QComboBox(this);
    c->setObjectName(QLatin1String(name));
    // Wide enough to read the chosen entry, narrow enough for a 1024-pixel screen.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(11);
    filters->addWidget(new QLabel(label, this));
    filters->addWidget(c);
    // This signal also comes when the code sets an index, which is why ComboChanged can be
    // silenced through FUpdatingFilter. The activated signal below comes just from the user's
    // choice and hands the focus to the grid.
    connect(c, &QComboBox::currentIndexChanged, this, [this, c] { ComboChanged(c); });
    connect(c, &QComboBox::activated, this, [this] {
      if (isVisible() && Grid->isEnabled())
        Grid->setFocus();
    });
    return c;
  };
  cmbSort = combo("cmbSort", QStringLiteral("Sortuj"));
  cmbTyp = combo("cmbTyp", QStringLiteral("Typ dokumentu"));
  cmbNabywcy = combo("cmbNabywcy", QStringLiteral("Nabywcy/niezapłacone"));
  cmbDni = combo("cmbDni", QStringLiteral("Dni"));
  cmbRok = combo("cmbRok", QStringLiteral("Rok"));
  filters->addStretch();
  root->addLayout(filters);

  const TSearchBar search = MakeSearchBar(this, actSearchNow);
  pnlSearch = search.Bar;
  pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
  lblSearch = search.Label;
  edtSearch = search.Edit;
  edtSearch->installEventFilter(this);
  pnlSearch->hide();
  root->addWidget(pnlSearch);

  auto *middle = new QHBoxLayout;
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("grdDokumenty"));
  Grid->installEventFilter(this);
  middle->addWidget(Grid, 1);
  auto *side = new QVBoxLayout;
  for (QAction *a : {actOpen, actPrint, actProperties, actKontrahent, actDelete, actSearch,
                     actTableColumns, actClose}) {
    auto *b = new QPushButton(a->text(), this);
    b->setObjectName(QStringLiteral("btn_") + a->objectName());
    // QDialog makes its push buttons auto-default, which would let Enter press one of them; here
    // Enter belongs to eventFilter.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, a, &QAction::trigger);
    // A plain QPushButton does not follow an action, so the enabled state is carried over by hand.
    // The text is copied once above; later changes of the action's caption do not reach the
    // button.
    connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
    side->addWidget(b);
  }
  side->addStretch();
  middle->addLayout(side);
  root->addLayout(middle, 1);

  mnuSimilar = new QMenu(QStringLiteral("Utwórz podobny"), this);
  mnuSimilar->addAction(actSimilar);
  mnuSimilar->addSeparator();
  for (QAction *a :
       {actSimFakturaVat, actSimFakturaWDT, actSimFakturaEksport, actSimFakturaOSS,
        actSimFakturaMarza, actSimFakturaWewn, actSimRachunek, actSimKosztorys, actSimWZ})
    mnuSimilar->addAction(a);
  PopupMenu = new QMenu(this);
  for (QAction *a : {actOpen, actPrint, actProperties, actKontrahent, actDelete})
    PopupMenu->addAction(a);
  PopupMenu->addSeparator();
  PopupMenu->addMenu(mnuSimilar);
  PopupMenu->addSeparator();
  PopupMenu->addAction(actCopy);
  PopupMenu->addAction(actExportKZBV_VDZI_XML);
  Grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Grid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopupMenu->popup(Grid->viewport()->mapToGlobal(p)); });
  connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { actProperties->trigger(); });

  // The list: every column of `dokument` and what is worked out from them.
  qDokumenty.UpdateTable = QStringLiteral("dokument");
  qDokumenty.KeyFields = {QStringLiteral("dok_id")};
  qDokumenty.ReadOnly = true;
  // A long list shows its first rows at once; the rest is read when needed.
  qDokumenty.FetchOnDemand = true;
  qDokumenty.FetchBlock = 200;
  qDokumenty.AddCalcField(QStringLiteral("C_dok_typ_s"), [](const TDbDataset &d) -> QVariant {
    // Whole: the longest names ("Faktura rozliczeniowa eksportowa") pass 30
    // characters.
    return DokTypeName(d.Field(QStringLiteral("dok_typ")).toInt());
  });
  qDokumenty.AddCalcField(QStringLiteral("C_jezyk_s"), [](const TDbDataset &d) -> QVariant {
    return LanguageName(d.Field(QStringLiteral("jezyk")));
  });
  // Makes a calculated field out of one member of TKontr. The buyer is looked up in the FKontr
  // map, so a row costs no query; a buyer missing from the map gives a null value.
  auto lookup = [this](QString TKontr::*member) {
    return [this, member](const TDbDataset &d) -> QVariant {
      const auto it = FKontr.constFind(d.Field(QStringLiteral("kontr_id")).toLongLong());
      return it == FKontr.constEnd() ? QVariant() : QVariant(it.value().*member);
    };
  };
  qDokumenty.AddCalcField(QStringLiteral("L_kontr_nazwa"), lookup(&TKontr::Nazwa));
  qDokumenty.AddCalcField(QStringLiteral("L_kontr_symbol"), lookup(&TKontr::Symbol));
  qDokumenty.AddCalcField(QStringLiteral("L_kontr_nip"), lookup(&TKontr::Nip));
  // The date comes from the window's Today(), as in the delegate's overdue test, so the number of
  // days and the red amount are judged by the same day.
  qDokumenty.AddCalcField(QStringLiteral("C_poterminie"), [this](const TDbDataset &d) -> QVariant {
    return TAppDataModule::DaysOverdue(d.Field(QStringLiteral("termin")),
                                       d.Field(QStringLiteral("pozdozapl")),
                                       QDateTime(Today(), QTime::currentTime()));
  });
  qDokumenty.DisplayLabels = {
      {QStringLiteral("dok_id"), QStringLiteral("ID")},
      {QStringLiteral("dok_typ"), QStringLiteral("Typ")},
      {QStringLiteral("C_dok_typ_s"), QStringLiteral("Typ dokumentu")},
      {QStringLiteral("C_jezyk_s"), QStringLiteral("Język")},
      {QStringLiteral("numer"), QStringLiteral("Numer")},
      {QStringLiteral("waluta"), QStringLiteral("Waluta")},
      {QStringLiteral("datawyst"), QStringLiteral("Data wystawienia")},
      {QStringLiteral("datasprz"), QStringLiteral("Data sprzedaży")},
      {QStringLiteral("dozaplaty"), QStringLiteral("Do zapłaty")},
      {QStringLiteral("pozdozapl"), QStringLiteral("Pozostało")},
      {QStringLiteral("waluta_b"), QStringLiteral("Waluta B")},
      {QStringLiteral("dozaplaty_b"), QStringLiteral("Do zapłaty B")},
      {QStringLiteral("pozdozapl_b"), QStringLiteral("Pozostało B")},
      {QStringLiteral("data_dost_dok"), QStringLiteral("Data dostarczenia dokumentu")},
      {QStringLiteral("termin"), QStringLiteral("Termin")},
      {QStringLiteral("kontr_id"), QStringLiteral("ID nabywcy")},
      {QStringLiteral("L_kontr_nazwa"), QStringLiteral("Nazwa kontrahenta")},
      {QStringLiteral("L_kontr_symbol"), QStringLiteral("Symbol kontrahenta")},
      {QStringLiteral("L_kontr_nip"), QStringLiteral("NIP kontrahenta")},
      {QStringLiteral("guid"), QStringLiteral("GUID")},
      {QStringLiteral("C_poterminie"), QStringLiteral("Dni po terminie")},
      {QStringLiteral("ksef_nr"), QStringLiteral("Numer KSeF")},
      {QStringLiteral("ksef_invref"), QStringLiteral("Nr referencyjny faktury")},
      {QStringLiteral("ksef_sesref"), QStringLiteral("Nr referencyjny sesji")},
      {QStringLiteral("ksef_invhash"), QStringLiteral("Skrót (hash) faktury")},
      {QStringLiteral("ksef_invdate"), QStringLiteral("Data fakturowania")},
      {QStringLiteral("status_code"), QStringLiteral("Kod statusu KSeF")},
      {QStringLiteral("status_descr"), QStringLiteral("Opis statusu KSeF")}};
  FModel = new TDbDatasetModel(&qDokumenty, this);
  Grid->setModel(FModel);
  // Other methods take this delegate back from the grid with a static_cast, so no delegate of
  // another class may be set on it.
  Grid->setItemDelegate(new TDokGridDelegate(this, Grid));
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Every read resets the header: the user's layout is kept as it changes
  // and put back after each read of the list.
  auto keep = [this] {
    // Records a new width or order while the list is open and the layout counts as the user's.
    // Without the FRestoringLayout test, the signals sent during a restore would overwrite
    // FHeaderState with a half-restored header.
    if (!FRestoringLayout && qDokumenty.Active() && GridLayoutChanged(Grid))
      FHeaderState = Grid->horizontalHeader()->saveState();
  };
  connect(Grid->horizontalHeader(), &QHeaderView::sectionMoved, this, keep);
  connect(Grid->horizontalHeader(), &QHeaderView::sectionResized, this, keep);
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    QHeaderView *h = Grid->horizontalHeader();
    FRestoringLayout = true;
    // restoreState is the last term, so it runs just when there is something to restore; a state
    // the header refuses makes own false and the default order below is used.
    const bool own = GridLayoutChanged(Grid) && !FHeaderState.isEmpty() && qDokumenty.Active() &&
                     h->restoreState(FHeaderState);
    // Otherwise the columns in the grid's order, the first ones hidden.
    for (int pos = 0; !own && pos < GridColumns().size(); ++pos)
      for (int c = 0; c < FModel->columnCount(); ++c)
        if (FModel->ColumnField(c) == QLatin1String(GridColumns()[pos].first)) {
          // Places are filled from the left: with pos at 2 and the earlier columns found, places 0
          // and 1 are already final, and the move shifts just the columns to the right of them.
          h->moveSection(h->visualIndex(c), pos);
          Grid->setColumnHidden(c, !GridColumns()[pos].second);
        }
    for (int c = 0; !own && c < FModel->columnCount(); ++c) {
      bool listed = false;
      for (const auto &col : GridColumns())
        listed = listed || FModel->ColumnField(c) == QLatin1String(col.first);
      // A column such as dok_typ is not in the list and gets hidden; the delegate and the actions
      // still read its code from the dataset, while the user sees the kind's name.
      if (!listed)
        Grid->setColumnHidden(c, true);
    }
    FRestoringLayout = false;
    // Has to follow the layout, because the width is fitted just when the column is visible and
    // the layout is not the user's own.
    FitNumerColumn(0, FModel->rowCount() - 1);
    SyncGridToDataset();
    UpdateActions();
  });
  // Rows fetched later arrive by this signal without a reset, so the longest number is brought up
  // to date from the new rows alone.
  connect(FModel, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex &, int First, int Last) { FitNumerColumn(First, Last); });
  connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &cur) {
            // Carries the grid's row to the dataset, the opposite way to SyncGridToDataset. The
            // comparison keeps the two from answering each other when the dataset is already on
            // that row.
            if (cur.isValid() && cur.row() != qDokumenty.RecNo())
              qDokumenty.MoveTo(cur.row());
            UpdateActions();
          });

  DokProp = new TfrmDokProp(this);
  DokProp->ShowKontrahent = [this] { KontrahentExecute(); };
  SynMemo = new TfrmSynMemo(this);
  KsefRefEdit = new TfrmKsefRefEdit(this);
  KzbvExport = new TfrmKZBV_VDZI_XML_Export(this);
  PrintSel = new TfrmGrupaPrintSel(this);
  PrintSel->PrinterSetup = [this] {
    // The printer setup belongs to the main window, so its action is triggered there; without a
    // main window or that action the call does nothing.
    if (QAction *a = FMain ? FMain->Action(QStringLiteral("actFilePrinterSettings")) : nullptr)
      a->trigger();
  };
  resize(1000, 600);
  UpdateActions();
}

TfrmDokumenty2::~TfrmDokumenty2()
{
  TDokChanges::Remove(FChangesId);
}

void TfrmDokumenty2::DocumentsChanged()
{
  // The reread is left to the event loop, so it does not run inside the code that reports the
  // change. After several reports in a row the first queued call clears the mark in ApplyFilter
  // and the later ones return at once. A hidden window just keeps the mark.
  FListStale = true;
  if (isVisible())
    QTimer::singleShot(0, this, [this] { RereadIfStale(); });
}

void TfrmDokumenty2::RereadIfStale()
{
  // A running row loop holds row numbers that a reread would make wrong. The mark then stays, and
  // ~TRowLoop asks again when the loop ends.
  if (!FListStale || !isVisible() || FRowLoops > 0 || !qDokumenty.Active())
    return;
  try {
    ApplyFilter();
  } catch (const std::exception &e) {
    ShowError(Message(e));
  }
}

TfrmDokumenty2::TRowLoop::~TRowLoop()
{
  // Loops may be nested, so the reread waits for the outermost one, which brings the count to 0.
  // The window is the timer's context object, so the call is dropped if the window is destroyed
  // first.
  if (--F.FRowLoops == 0 && F.FListStale)
    QTimer::singleShot(0, &F, [f = &F] { f->RereadIfStale(); });
}

TDokStore *TfrmDokumenty2::Store()
{
  TAppDataModule *m = AppDataModule();
  // Null without a connection, so callers test the result.
  if (!m || !m->Connected())
    return nullptr;
  // A store works on one connection. When the data module has another connection object, a new
  // store replaces the old one together with its loaded document and UpdatedDokID, so pointers
  // obtained from the old store must not be used afterwards.
  if (!FStore || FStoreConnection != &m->Connection()) {
    FStore = std::make_unique<TDokStore>(m->Connection(), m);
    FStoreConnection = &m->Connection();
    FStore->OnLogInfo = [](const QString &s, const QString &t) { LogInfo(s, t); };
  }
  return FStore.get();
}

int TfrmDokumenty2::UpdatedDokID() const
{
  // Reads FStore directly, so asking for the id does not create a store. -1 means there is no such
  // document, and done() puts that value back.
  return FStore ? FStore->UpdatedDokID : -1;
}

int TfrmDokumenty2::RowId() const
{
  // Reads the dataset's current record and not the grid's selection, so a loop over rows has to
  // call MoveTo first. -1 stands for no row.
  return qDokumenty.Active() && !qDokumenty.IsEmpty()
             ? qDokumenty.Field(QStringLiteral("dok_id")).toInt()
             : -1;
}

QString TfrmDokumenty2::RowGuid() const
{
  return qDokumenty.Active() && !qDokumenty.IsEmpty()
             ? qDokumenty.Field(QStringLiteral("guid")).toString()
             : QString();
}

doklist::TKsefSettings TfrmDokumenty2::KsefSettings() const
{
  // Without a stored start date, or with one that cannot be read, ProdStart keeps its initial
  // value while Enable still counts.
  doklist::TKsefSettings s;
  s.Enable = DbFlag(QStringLiteral("KsefEnable"));
  TDBSettings *db = DbMain();
  try {
    const QString k = QStringLiteral("KsefProdStartDate");
    if (db && db->Exists(k) && !db->IsEmpty(k))
      s.ProdStart = kwdt::ToQDate(db->GetDateTime(k));
  } catch (const std::exception &) {
  }
  return s;
}

doklist::TKsefRow TfrmDokumenty2::KsefRowAt(int Row) const
{
  // Reads by row number and leaves the dataset's current record where it is, so it can be called
  // for any cell being painted.
  doklist::TKsefRow r;
  r.DokTyp = qDokumenty.FieldAt(Row, QStringLiteral("dok_typ")).toInt();
  r.DataWyst = qDokumenty.FieldAt(Row, QStringLiteral("datawyst")).toDate();
  r.InvRef = qDokumenty.FieldAt(Row, QStringLiteral("ksef_invref")).toString();
  r.KsefNr = qDokumenty.FieldAt(Row, QStringLiteral("ksef_nr")).toString();
  r.StatusCode = qDokumenty.FieldAt(Row, QStringLiteral("status_code")).toInt();
  return r;
}

void TfrmDokumenty2::FitNumerColumn(int First, int Last)
{
  // First equal to 0 means the list was read from its beginning, so the longest number is sought
  // anew; a later block just extends it. After "FV 1" and "FV 12", a block with "FV 123" makes
  // that one the longest. An empty list passes Last = -1 and the loop does not run.
  auto *d = static_cast<TDokGridDelegate *>(Grid->itemDelegate());
  const QFontMetrics fm(Grid->font());
  if (First == 0)
    d->FLongestNumer.clear();
  for (int r = First; r <= Last; ++r)
    if (const QString n = qDokumenty.FieldAt(r, QStringLiteral("numer")).toString();
        fm.horizontalAdvance(n) > fm.horizontalAdvance(d->FLongestNumer))
      d->FLongestNumer = n;
  // Counts down to -1 when the model has no such column, which the test below uses to leave.
  int c = FModel->columnCount() - 1;
  while (c >= 0 && FModel->ColumnField(c) != QLatin1String("numer"))
    --c;
  // Narrowed never: the width the list came with may be the heading's.
  if (c < 0 || GridLayoutChanged(Grid) || Grid->isColumnHidden(c))
    return;
  // The view's own measure, through the delegate (public in the base class).
  if (const int w = static_cast<const QAbstractItemView *>(Grid)->sizeHintForColumn(c);
      w > Grid->columnWidth(c))
    Grid->setColumnWidth(c, w);
}

void TfrmDokumenty2::Pause(int Ms)
{
  // Events are handled while waiting, so windows repaint, but the user and timers can reach this
  // window as well; TRowLoop exists to hold back a reread that could come in this way. A wait of 0
  // returns at once without handling events.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms)
    QApplication::processEvents(QEventLoop::AllEvents, Ms - int(t.elapsed()));
}

void TfrmDokumenty2::ShowError(const QString &Text)
{
  MessageDlgs().bsMessageDlg(Text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// ---- showing and the list

void TfrmDokumenty2::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  if (TDBSettings *db = DbMain())
    for (const QString &k : KSettingKeys.split(u' '))
      db->AddEmptyItem(k);
  // Centres the window on its parent's window: with that centre at (960, 540) and this window 1000
  // by 600, rect().center() is (499, 299) and the corner goes to (461, 241). Bounds loaded below
  // come later and so have the last word.
  if (QWidget *p = parentWidget())
    move(p->window()->geometry().center() - rect().center());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this);
  // ToggleSearch reverses the state, so it is called just when the bar is hidden; otherwise a
  // second showing would close a bar that is already open.
  if (DbFlag(QStringLiteral("DokTbrSearchShow")) && pnlSearch->isHidden())
    ToggleSearch();
  SetGridProperties(Grid);
  // The grid has no columns before the list opens: its saved layout is put
  // in place once they are there.
  if (!GridLayoutChanged(Grid)) {
    FHeaderState = GridLayoutToRestore(Grid);
    // The mark makes the modelReset handler treat FHeaderState as the user's layout once the
    // columns exist.
    if (!FHeaderState.isEmpty())
      MarkGridLayoutChanged(Grid);
  }
  // Set again after SetGridProperties, so that several rows can be chosen whatever that call has
  // set.
  Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  const bool typeColors = DbFlag(QStringLiteral("ItfShowDokTypeColors"));
  // Kind colours and row striping both use the background, so striping gives way when the colours
  // are on.
  Grid->setAlternatingRowColors(!typeColors);
  auto *d = static_cast<TDokGridDelegate *>(Grid->itemDelegate());
  d->FTypeColors = typeColors;
  // Read once per showing, so that painting a cell does not query the settings.
  d->FKsef = KsefSettings();
  // A height outside 14 to 100 is brought to the nearer limit: 8 becomes 14 and 250 becomes 100.
  // SaveSettings applies the same limits.
  if (const auto h = DbInt(QStringLiteral("DefDokGridRowSize")))
    Grid->verticalHeader()->setDefaultSectionSize(int(std::clamp<qint64>(*h, 14, 100)));
  try {
    OpenList();
  } catch (const std::exception &e) {
    ShowError(Message(e));
  }
  Grid->setFocus();
}

void TfrmDokumenty2::FillCombos()
{
  // The caller has to raise FUpdatingFilter first. Clearing and filling a combo box signals index
  // changes, and each of them would otherwise start a read of the list.
  const QDate today = Today();
  Filter.Today = today;
  auto fill = [](QComboBox *c, const QStringList &items, int index) {
    c->clear();
    c->addItems(items);
    // An index outside the items falls back to the first one: a stored 8 in a list of 5 entries
    // selects entry 0.
    c->setCurrentIndex(index >= 0 && index < items.size() ? int(index) : 0);
  };
  fill(cmbSort, TDokListFilter::SortItems(),
       int(DbInt(QStringLiteral("DefaultDokSort")).value_or(0)));
  fill(cmbTyp, TDokListFilter::KindItems(), TylkoZal ? TDokListFilter::kAdvances : 0);
  fill(cmbNabywcy, TDokListFilter::BuyerItems(), KontrID >= 0 ? TDokListFilter::bBuyer : 0);
  // A list opened for one buyer covers all periods whatever the settings hold; otherwise a stored
  // index wins over the default worked out from the date.
  int period = TDokListFilter::DefaultPeriod(today);
  if (KontrID >= 0)
    period = TDokListFilter::pAll;
  else if (const auto p = DbInt(QStringLiteral("DefDokDaysIndex")))
    period = int(*p);
  fill(cmbDni, TDokListFilter::PeriodItems(), period);
  fill(cmbRok, TDokListFilter::YearItems(today),
       int(DbInt(QStringLiteral("DefDokYearIndex")).value_or(0)));
}

void TfrmDokumenty2::LoadKontrahenci()
{
  // Emptied before the connection test, so without a connection the buyer columns have no values
  // rather than old ones.
  FKontr.clear();
  TAppDataModule *m = AppDataModule();
  if (!m || !m->Connected())
    return;
  TDbQuery q(&m->Connection());
  q.SetSQL(QStringLiteral("select kontr_id, nazwa, symbol, nip from kontrahent"));
  q.Open();
  // The column numbers follow the select list: 0 is the id, then name, symbol and nip. Name and
  // symbol are cut to 200 and 30 characters.
  for (; !q.Eof(); q.Next())
    FKontr.insert(q.AsInteger(0), {q.AsString(1).left(200), q.AsString(2).left(30), q.AsString(3)});
}

void TfrmDokumenty2::OpenList()
{
  // Shown again: the filters stay as the user left them, the rows are read
  // anew (documents may have been stored since in a document window).
  if (qDokumenty.Active() && KontrID <= 0 && UpdatedDokID() <= 0 && !FCallerFilter) {
    ApplyFilter();
    return;
  }
  TAppDataModule *m = AppDataModule();
  if (!m || !m->Connected())
    return;
  // A caller sets KontrID or TylkoZal before showing the window and finds the combo boxes preset
  // for it. Since done() clears both, they have to be set again for the next showing.
  const bool caller = KontrID >= 0 || TylkoZal;
  // The user's choices are put aside just when the plain table gives way to a caller's view. A
  // second caller's view in a row leaves them alone, as the combo boxes then hold the first
  // caller's presets.
  if (caller && !FCallerFilter) {
    FOwnFilter = TOwnFilter{};
    if (qDokumenty.Active())
      FOwnFilter = {cmbTyp->currentIndex(), cmbNabywcy->currentIndex(), cmbDni->currentIndex(),
                    cmbRok->currentIndex()};
  }
  // Say the user had chosen kind 2. A showing for buyer 17 replaces it by its presets, and the
  // next plain showing fills the combo boxes and then sets kind 2 again. A Kind below 0 means
  // nothing was put aside.
  const bool restore = FCallerFilter && !caller && FOwnFilter.Kind >= 0;
  FCallerFilter = caller;
  qDokumenty.Close();
  qDokumenty.Connection = &m->Connection();
  ++FUpdatingFilter;
  FillCombos();
  if (restore) {
    cmbTyp->setCurrentIndex(FOwnFilter.Kind);
    cmbNabywcy->setCurrentIndex(FOwnFilter.Buyer);
    cmbDni->setCurrentIndex(FOwnFilter.Period);
    cmbRok->setCurrentIndex(FOwnFilter.Year);
  }
  Filter.Sort = cmbSort->currentIndex();
  Filter.Kind = cmbTyp->currentIndex();
  Filter.Buyer = cmbNabywcy->currentIndex();
  Filter.Period = cmbDni->currentIndex();
  Filter.Year = cmbRok->currentIndex();
  Filter.KontrID = KontrID;
  // Works from the period and year copied above, and has to run before ApplyFilter asks the filter
  // for its SQL and parameters.
  Filter.ComputeRange();
  --FUpdatingFilter;
  // Remembered for done(), which puts the shared buyers' dataset back into this state.
  FWasDtsKontrEnabled = m->adtKontrahent.DataSourceEnabled;
  m->adtKontrahent.DataSourceEnabled = true;
  ApplyFilter();
}

void TfrmDokumenty2::ComboChanged(QComboBox *Combo)
{
  if (FUpdatingFilter > 0)
    return;
  Filter.Today = Today();
  // Period and year depend on each other. The filter works out the matching choice and the other
  // combo box is moved to it with the guard raised, since that change would call this method
  // again.
  if (Combo == cmbDni) {
    ++FUpdatingFilter;
    Filter.PeriodChosen(cmbDni->currentIndex());
    cmbRok->setCurrentIndex(Filter.Year);
    --FUpdatingFilter;
  } else if (Combo == cmbRok) {
    ++FUpdatingFilter;
    Filter.YearChosen(cmbRok->currentIndex());
    cmbDni->setCurrentIndex(Filter.Period);
    --FUpdatingFilter;
  } else if (Combo == cmbNabywcy) {
    // The buyer filter takes the buyer of the current row. With no rows, or with an id that is not
    // positive, the earlier KontrID stays.
    if (qDokumenty.Active() && !qDokumenty.IsEmpty()) {
      const int k = qDokumenty.Field(QStringLiteral("kontr_id")).toInt();
      if (k > 0)
        KontrID = k;
    }
  }
  ApplyFilter();
}

void TfrmDokumenty2::ApplyFilter()
{
  if (FUpdatingFilter > 0)
    return;
  TAppDataModule *m = AppDataModule();
  if (!m || !m->Connected())
    return;
  // Period and year are not copied here, because OpenList or ComboChanged has already given them
  // to the filter.
  Filter.Sort = cmbSort->currentIndex();
  Filter.Kind = cmbTyp->currentIndex();
  Filter.Buyer = cmbNabywcy->currentIndex();
  Filter.KontrID = KontrID;
  // An advance is deducted once: what a stored settlement took is not offered.
  Filter.ExceptIds =
      TylkoZal ? dokderive::SettledZaliczkaIds(m->Connection(), KontrID) : QList<int>();
  // Taken before Close, since the current record goes with the rows.
  const int remembered = RowId();
  // Cleared before the read, so a change reported while the rows are being read marks the list
  // again.
  FListStale = false;
  // Has to come before Open, because the calculated buyer columns look their values up in this
  // map.
  LoadKontrahenci();
  qDokumenty.Close();
  qDokumenty.Connection = &m->Connection();
  qDokumenty.SetFiltered(false);
  qDokumenty.SQL = Filter.SQL();
  qDokumenty.Params = Filter.Params();
  qDokumenty.DataSourceEnabled = true;
  qDokumenty.Open();
  // The row to stand on is sought in this order: the one current before the read, the one the
  // store reports as updated, the one from the settings. The filter may have left it out; Locate
  // then finds nothing and its result is not used.
  int id = remembered > 0 ? remembered : UpdatedDokID();
  if (id <= 0)
    id = int(DbInt(QStringLiteral("DefaultDokID")).value_or(-1));
  if (id > 0)
    qDokumenty.Locate(QStringLiteral("dok_id"), id);
  SyncGridToDataset();
  UpdateActions();
}

// Carries the dataset's record to the grid. If the grid is already on that row, it returns without
// touching the selection, so several marked rows stay marked; otherwise ClearAndSelect leaves just
// the one row.
void TfrmDokumenty2::SyncGridToDataset()
{
  if (!Grid->selectionModel())
    return;
  const int r = qDokumenty.RecNo();
  if (r < 0 || r >= FModel->rowCount())
    return;
  const QModelIndex cur = Grid->currentIndex();
  if (cur.isValid() && cur.row() == r)
    return;
  // Without a current cell the leftmost column is taken: logicalIndex(0) names the column at
  // visual place 0, and std::max turns the -1 of an empty header into 0.
  int col = cur.isValid() ? cur.column() : Grid->horizontalHeader()->logicalIndex(0);
  Grid->selectionModel()->setCurrentIndex(FModel->index(r, std::max(col, 0)),
                                          QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
  Grid->scrollTo(FModel->index(r, std::max(col, 0)));
}

void TfrmDokumenty2::MoveTo(int Row)
{
  if (!qDokumenty.Active() || qDokumenty.IsEmpty())
    return;
  // A number outside the list goes to the nearer end: "Poprzedni" on the first row asks for -1 and
  // gets 0, and with 200 records 500 becomes 199.
  qDokumenty.MoveTo(std::clamp(Row, 0, qDokumenty.RecordCount() - 1));
  const QModelIndex cur = Grid->currentIndex();
  // NoUpdate moves the current cell and leaves the selection alone, so the rows the user marked
  // stay marked while a loop steps through them.
  Grid->selectionModel()->setCurrentIndex(
      FModel->index(qDokumenty.RecNo(), cur.isValid() ? cur.column() : 0),
      QItemSelectionModel::NoUpdate);
  UpdateActions();
}

QList<int> TfrmDokumenty2::ChosenRows() const
{
  // Rows come in the order of the selection ranges and are not sorted: ranges 5-6 and 2-2 give 5,
  // 6, 2. A row in two ranges is taken once. With nothing selected the current record is the
  // choice, and a closed or empty list without a selection gives an empty result.
  QList<int> rows;
  if (const QItemSelectionModel *s = Grid->selectionModel())
    for (const QItemSelectionRange &r : s->selection())
      for (int row = r.top(); row <= r.bottom(); ++row)
        if (!rows.contains(row))
          rows << row;
  if (rows.isEmpty() && qDokumenty.Active() && !qDokumenty.IsEmpty())
    rows << qDokumenty.RecNo();
  return rows;
}

bool TfrmDokumenty2::CurrentOpened() const
{
  TCustomFrmDok *df = nullptr;
  // Open documents are recognised by GUID, so a row without one counts as not open.
  const QString guid = RowGuid();
  return FMain && !guid.isEmpty() && FMain->IsDocOpened(guid, df);
}

void TfrmDokumenty2::UpdateActions()
{
  // Judged by the dataset's current record, so it has to be called after a move or a read. The
  // enabled state matters beyond looks, because the handlers made in the constructor run just for
  // an enabled action.
  const bool rows = qDokumenty.Active() && !qDokumenty.IsEmpty();
  const bool opened = rows && CurrentOpened();
  actOpen->setEnabled(rows && !opened);
  actProperties->setEnabled(rows);
  actKontrahent->setEnabled(rows);
  actCopy->setEnabled(rows);
  actPrint->setEnabled(rows);
  actSaveToFile->setEnabled(rows);
  TSettings *ps = ProgramSettings();
  const bool kzbv = ps && ps->EnableKZBV_VDZI_XML_Export;
  actExportKZBV_VDZI_XML->setVisible(kzbv);
  actExportKZBV_VDZI_XML->setEnabled(kzbv && rows);
  actEditXml->setEnabled(rows);
  actEditKsefRef->setEnabled(rows);
  // Asked just when there is a row; a closed or empty list has no record for KsefRowAt to read.
  const bool refused = rows && doklist::DeleteRefused(KsefRowAt(qDokumenty.RecNo()));
  actDelete->setEnabled(rows && !opened && !(ps && ps->DisableDokDelete) && !refused);
  const int typ = rows ? qDokumenty.Field(QStringLiteral("dok_typ")).toInt() : 0;
  const bool vat = DbFlag(QStringLiteral("SprzedVAT"));
  const QList<QPair<QAction *, int>> similar = {
      {actSimilar, 0},         {actSimFakturaVat, 501},
      {actSimFakturaWDT, 502}, {actSimFakturaEksport, 503},
      {actSimFakturaOSS, 504}, {actSimFakturaMarza, 505},
      {actSimFakturaWewn, 34}, {actSimRachunek, 20},
      {actSimKosztorys, 1},    {actSimWZ, 199}};
  for (const auto &[a, t] : similar)
    a->setEnabled(doklist::SimilarEnabled(t, typ, rows, vat));
}

// Closing does not destroy the window: the dataset stays open and the next showing starts from it.
// That is why the caller's buyer, the advances flag and the updated id are reset here, or they
// would shape the next showing.
void TfrmDokumenty2::done(int r)
{
  if (TAppDataModule *m = AppDataModule())
    m->adtKontrahent.DataSourceEnabled = FWasDtsKontrEnabled;
  SaveSettings();
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this);
  SaveGridLayout(Grid);
  KontrID = -1;
  TylkoZal = false;
  if (FStore)
    FStore->UpdatedDokID = -1;
  QDialog::done(r);
}

void TfrmDokumenty2::SaveSettings()
{
  TDBSettings *db = DbMain();
  if (!db)
    return;
  // A failure to save goes to the log and does not keep the window from closing.
  try {
    db->SetInteger(QStringLiteral("DefaultDokSort"), cmbSort->currentIndex());
    if (qDokumenty.Active() && !qDokumenty.IsEmpty())
      db->SetInteger(QStringLiteral("DefaultDokID"), RowId());
    // The first row's height is used when there is one, because dragging a row changes that row
    // and not the default size.
    int h = Grid->verticalHeader()->defaultSectionSize();
    if (FModel->rowCount() > 0)
      h = Grid->rowHeight(0);
    db->SetInteger(QStringLiteral("DefDokGridRowSize"), std::clamp(h, 14, 100));
    // A caller's period is not the table's own.
    if (!FCallerFilter) {
      db->SetInteger(QStringLiteral("DefDokDaysIndex"), cmbDni->currentIndex());
      db->SetInteger(QStringLiteral("DefDokYearIndex"), cmbRok->currentIndex());
    }
    // isHidden tells the bar's own state, whereas isVisible would also be false when just the
    // window around it is hidden.
    db->SetBoolean(QStringLiteral("DokTbrSearchShow"), !pnlSearch->isHidden());
    db->Save();
  } catch (const std::exception &e) {
    LogInfo(QStringLiteral("TfrmDokumenty2"), Message(e));
  }
}

bool TfrmDokumenty2::eventFilter(QObject *watched, QEvent *event)
{
  if (event->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(event);
    // Enter on the number pad carries KeypadModifier; without removing it that key would not count
    // as pressed alone.
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (enter && mods == Qt::NoModifier) {
      if (watched == edtSearch)
        actSearchNow->trigger();
      else
        actProperties->trigger();
      // The key ends here, so the dialog does not go on to use Enter for a default button.
      return true;
    }
    // Limited to the grid, so that Delete in the search field still erases text.
    if (watched == Grid && k->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
      actDelete->trigger();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmDokumenty2::ToggleSearch()
{
  ToggleSearchBar({pnlSearch, edtSearch, lblSearch}, actSearch);
}

void TfrmDokumenty2::SearchNow()
{
  if (!qDokumenty.Active())
    return;
  TAppDataModule::TSearchOptions o;
  // The search compares the text the cells show, so an amount is found by its displayed form and
  // not by the stored number.
  o.ShownText = [](const TDbDataset &d, const QString &f) { return DokCellText(f, d.Field(f)); };
  TAppDataModule::SearchDataset(
      edtSearch->text(), [this](const QString &t) { lblSearch->setText(t); },
      QStringLiteral("dok_id"), qDokumenty, o);
  SyncGridToDataset();
  UpdateActions();
}

// ---- opening, deleting, details, contractor

void TfrmDokumenty2::OpenSelectedDocuments()
{
  // Held for the whole run. Events are handled between the rows, and a reread at such a moment
  // would make the remaining row numbers point at other documents.
  const TRowLoop loop(*this);
  TDokStore *store = Store();
  if (!FMain || !store)
    return;
  QStringList errors;
  // ChosenRows is evaluated once, before the first pass, so the moves made inside the loop do not
  // change which rows are visited.
  for (int row : ChosenRows()) {
    MoveTo(row);
    Wait(50);
    const QString numer = qDokumenty.Field(QStringLiteral("numer")).toString();
    try {
      TCustomFrmDok *df = nullptr;
      if (FMain->IsDocOpened(RowGuid(), df)) {
        FMain->BringToFront(df);
        continue;
      }
      const int id = RowId();
      QByteArray blob = qDokumenty.Connection
                            ->ExecSQLScalar(QStringLiteral("select fileblob from dokblob where "
                                                           "dok_id = :id"),
                                            {{QStringLiteral("id"), id}})
                            .toByteArray();
      // A missing record and an empty column both arrive here as an empty byte array.
      if (blob.isEmpty())
        throw Exception(
            QStringLiteral("Brak pliku dokumentu w bazie - plik nie jest zapisany. "
                           "Prawdopodobnie dokument nie został prawidłowo wystawiony."));
      QBuffer buf(&blob);
      if (!buf.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral(
            "Nie można otworzyć dokumentu. Nie udało się otworzyć strumienia danych."));
      TCustomFrmDok *w = FMain->CreateFrmDok(buf);
      if (!w)
        continue;
      // If anything fails once the window exists, the half-filled window is closed and the
      // exception goes on to the outer handler, which lists it and lets the loop take the next
      // row.
      try {
        store->UpdateDokDataFromDokRow(*w->Dok(), store->ReadDokRow(id));
        // What it is stored again over is checked against what it showed,
        // paid as its payments say now: taken through the window's loader,
        // which notes them as shown (a window holds its document in one).
        if (auto *f = dynamic_cast<TVrReportDokForm *>(w)) {
          store->TakeStoredPayments(f->DokLoader());
          f->DokLoader().MarkStored(blob);
          f->DokLoader().PreparePictures();
        }
      } catch (...) {
        if (QWidget *sub = w->parentWidget())
          sub->close();
        else
          w->close();
        throw;
      }
      // Gives the new window a chance to draw itself before the next one is created.
      QApplication::processEvents();
    } catch (const std::exception &e) {
      errors << QStringLiteral("* Dokument ") + numer + QStringLiteral(": ") + Message(e) +
                    QStringLiteral("\r\n");
    }
  }
  if (!errors.isEmpty())
    ShowError(QStringLiteral("Wystąpiły błędy. Niektóre dokumenty nie mogły zostać otwarte: ") +
              QStringLiteral("\n\r") + errors.join(QString()));
}

void TfrmDokumenty2::OpenSelectedDocumentsToMemory(const std::function<void(TDokument &)> &CallBack)
{
  const TRowLoop loop(*this);
  TDokStore *store = Store();
  if (!store)
    return;
  QStringList errors;
  for (int row : ChosenRows()) {
    MoveTo(row);
    Wait(50);
    const QString numer = qDokumenty.Field(QStringLiteral("numer")).toString();
    try {
      // An open document may hold changes that are not stored yet, while the callback would get
      // the stored state, so such a row is reported as an error.
      if (CurrentOpened())
        throw Exception(QStringLiteral("Dokument jest otwarty w głównym oknie. Najpierw należy go "
                                       "zamknąć i ponowić próbę. Numer dokumentu: ") +
                        numer);
      // The document is held by the store and the next row loads another one, so the callback has
      // to be finished with it when it returns.
      TDokument *d = store->OpenDokToMemory(RowId());
      if (CallBack && d)
        CallBack(*d);
    } catch (const std::exception &e) {
      errors << QStringLiteral("* Dokument ") + numer + QStringLiteral(": ") + Message(e) +
                    QStringLiteral("\r\n");
    }
  }
  if (!errors.isEmpty())
    ShowError(QStringLiteral("Wystąpiły błędy. Niektóre dokumenty nie mogły zostać wczytane: ") +
              QStringLiteral("\n\r") + errors.join(QString()));
}

void TfrmDokumenty2::DeleteExecute()
{
  if (!qDokumenty.Active() || qDokumenty.IsEmpty())
    return;
  // The same rule disables the action; testing it here covers a call that does not come through
  // the action.
  if (doklist::DeleteRefused(KsefRowAt(qDokumenty.RecNo()))) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Tego dokumentu nie można usunąć."),
                               TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, windowTitle());
    return;
  }
  if (MessageDlgs().bsMessageDlg(QStringLiteral("Czy jesteś pewien że chcesz usunąć wybrany "
                                                "dokument z tabeli dokumentów?"),
                                 TMsgDlgType::mtConfirmation,
                                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  try {
    TDokStore *store = Store();
    if (!store)
      throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
    // Deletes the current row's document alone, even when several rows are selected.
    store->DeleteDok(RowId());
  } catch (const std::exception &e) {
    ShowError(QStringLiteral("Nie udało się usunąć dokumentu:\r\n") + Message(e));
  }
  // Runs after a failed deletion too, so the grid shows what is stored at that point.
  qDokumenty.Refresh();
  SyncGridToDataset();
  UpdateActions();
}

void TfrmDokumenty2::PropertiesExecute()
{
  if (!qDokumenty.Active() || qDokumenty.IsEmpty())
    return;
  // The dialog works on the list's own dataset and may leave it on another record, which is why
  // the grid is lined up with it afterwards.
  DokProp->qDoks = &qDokumenty;
  DokProp->exec();
  SyncGridToDataset();
  UpdateActions();
}

void TfrmDokumenty2::KontrahentExecute()
{
  TAppDataModule *m = AppDataModule();
  if (!m || !qDokumenty.Active() || qDokumenty.IsEmpty())
    return;
  TDbDataset &k = m->adtKontrahent;
  if (!k.Connection)
    k.Connection = &m->Connection();
  if (!k.Active())
    k.Open();
  // This dataset belongs to the data module and is used elsewhere too; a master link or filter
  // left on it could hide the buyer from Locate.
  k.SetMaster(nullptr, QString(), QString());
  k.SetFiltered(false);
  const QVariant kontrId = qDokumenty.Field(QStringLiteral("kontr_id"));
  // A buyer another workstation added since the copy was read.
  if (!k.Locate(QStringLiteral("kontr_id"), kontrId))
    k.Refresh();
  if (!k.Locate(QStringLiteral("kontr_id"), kontrId)) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Tego nabywcy nie ma w bazie danych"),
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  const bool was = k.DataSourceEnabled;
  k.DataSourceEnabled = true;
  try {
    k.Edit();
    TfrmKontrProp dlg(this);
    dlg.Execute(k);
  } catch (const std::exception &e) {
    // An exception may leave the record in the edit state. The dataset outlives this method, so
    // the edit is cancelled before the error is shown.
    if (k.State() == TDbDataset::dsEdit)
      k.Cancel();
    ShowError(Message(e));
  }
  k.DataSourceEnabled = was;
  // Reads the list again together with the buyer map, so a changed name, symbol or nip shows in
  // its columns.
  ApplyFilter();
}

// ---- printing, similar documents, files

void TfrmDokumenty2::PrintWindow(TCustomFrmDok &W, const doklist::TPrintCopySelection &S)
{
  TDokument *d = W.Dok();
  if (!d)
    return;
  const int pages = W.PagesCount();
  // One page gives "1" and three give "1-3"; a count of 0 is passed as "1" too.
  const QString list = pages < 2 ? QStringLiteral("1") : QStringLiteral("1-%1").arg(pages);
  Wait(200);
  // The mode is part of the document, which may be open in the user's own window, so it is put
  // back both after success and after a failure.
  const int mode = d->PrintMode();
  try {
    const QList<int> modes = doklist::PrintModes(S);
    for (int i = 0; i < modes.size(); ++i) {
      d->SetPrintMode(modes[i]);
      // Made again for each mode, so that the printed pages follow the mode just set.
      W.ReMakeReport();
      if (BeforePrint)
        BeforePrint(W, modes[i]);
      W.PrintReport(list, 1);
      if (modes[i] != 1)
        Wait(50);
    }
  } catch (...) {
    d->SetPrintMode(mode);
    throw;
  }
  d->SetPrintMode(mode);
}

void TfrmDokumenty2::PrintExecute()
{
  const TRowLoop loop(*this);
  TDokStore *store = Store();
  if (!FMain || !store || !qDokumenty.Active() || qDokumenty.IsEmpty())
    return;
  doklist::TPrintCopySelection choice;
  // When set, ChoosePrint answers in place of the dialog, and false cancels the printing. Either
  // way the choice is made once and holds for all the chosen rows.
  if (ChoosePrint) {
    if (!ChoosePrint(choice))
      return;
  } else {
    if (PrintSel->exec() != QDialog::Accepted)
      return;
    choice = PrintSel->Selection;
  }
  const doklist::TKsefSettings ksef = KsefSettings();
  QPointer<TCustomFrmDok> aux;
  QStringList errors;
  for (int row : ChosenRows()) {
    MoveTo(row);
    const QString numer = qDokumenty.Field(QStringLiteral("numer")).toString();
    try {
      // A locked document is thrown like any other failure, so it appears in the closing message
      // and the remaining rows are still printed.
      if (doklist::PrintLocked(KsefRowAt(row), ksef))
        throw Exception(QStringLiteral("Dokument nie może być wydrukowany. Aktywna blokada."));
      PrintWindow(RowWindow(aux), choice);
    } catch (const std::exception &e) {
      errors << QStringLiteral("* Dokument ") + numer + QStringLiteral(": ") + Message(e) +
                    QStringLiteral("\r\n");
    }
    Wait(50);
  }
  if (!errors.isEmpty())
    ShowError(QStringLiteral("Wystąpiły błędy. Niektóre dokumenty nie mogły zostać wydrukowane: ") +
              QStringLiteral("\r\n") + errors.join(QString()));
  CloseAux(aux);
}

// Gives the window with the current row's document, or throws. Documents the user has open are
// taken from their own windows and the others share one: for rows A (open), B and C, A comes from
// its window, B creates Aux and C is loaded into that same Aux.
TCustomFrmDok &TfrmDokumenty2::RowWindow(QPointer<TCustomFrmDok> &Aux)
{
  TCustomFrmDok *df = nullptr;
  // The auxiliary window can also be found under the GUID. It is not taken for a window of the
  // user's, and the document is then loaded into it anew.
  if (FMain->IsDocOpened(RowGuid(), df) && df != Aux)
    return *df;
  TDokStore *store = Store();
  if (!store)
    throw Exception(QStringLiteral("Nie można otworzyć dokumentu"));
  QByteArray blob = qDokumenty.Connection
                        ->ExecSQLScalar(QStringLiteral("select fileblob from dokblob where "
                                                       "dok_id = :id"),
                                        {{QStringLiteral("id"), RowId()}})
                        .toByteArray();
  if (blob.isEmpty())
    throw Exception(QStringLiteral(
        "Brak pliku dokumentu w bazie - plik nie jest zapisany. Prawdopodobnie dokument nie "
        "został prawidłowo wystawiony."));
  QBuffer buf(&blob);
  if (!buf.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Nie można otworzyć dokumentu"));
  // The QPointer turns null if the window is destroyed between two rows, for instance during a
  // wait, and then a new window is made.
  if (!Aux) {
    Aux = FMain->CreateFrmDok(buf);
    if (!Aux)
      throw Exception(QStringLiteral("Nie można otworzyć dokumentu"));
  } else if (auto *f = dynamic_cast<TVrReportDokForm *>(Aux.data())) {
    f->DokLoader().OpenFromStream(buf);
  }
  store->UpdateDokDataFromDokRow(*Aux->Dok(), store->ReadDokRow(RowId()));
  if (auto *f = dynamic_cast<TVrReportDokForm *>(Aux.data())) {
    f->DokLoader().MarkStored(blob);
    // A reused window now holds another document, so its caption has to follow.
    f->SetCaption();
    f->DokLoader().PreparePictures();
  }
  return *Aux;
}

void TfrmDokumenty2::SimilarExecute(int DokTyp)
{
  TDokStore *store = Store();
  if (!FMain || !store || !qDokumenty.Active() || qDokumenty.IsEmpty())
    return;
  const int rowTyp = qDokumenty.Field(QStringLiteral("dok_typ")).toInt();
  const bool vat = DbFlag(QStringLiteral("SprzedVAT"));
  // Kind 0 asks for a copy of the row's own kind, which is not made for a legacy one.
  if (DokTyp == 0 && doklist::IsLegacyDokTyp(rowTyp))
    return;
  if (DokTyp == 504 && !vat)
    return;
  // The kind depends on the SprzedVAT flag: a request for 1 stays 1 with the flag set and becomes
  // 3 without it.
  if (DokTyp == 1 && !vat)
    DokTyp = 3;
  try {
    TDokument *d = store->OpenDokToMemory(RowId());
    if (!FMain->CreateFrmDok(d, DokTyp))
      return;
  } catch (const std::exception &e) {
    ShowError(Message(e));
    return;
  }
  // Closes with mrCancel, because mrYes would make the caller of exec open the selected rows as
  // well.
  done(mrCancel);
}

void TfrmDokumenty2::SaveToFileExecute()
{
  TDokStore *store = Store();
  if (!store || !qDokumenty.Active() || qDokumenty.IsEmpty())
    return;
  try {
    // Loads the document into the store, and the SaveToFile call below writes it from the store's
    // loader. No other document may be loaded through the store between the two.
    TDokument *d = store->OpenDokToMemory(RowId());
    TSettings *ps = ProgramSettings();
    const QString dir = ps ? ps->DefaultDokPath : QString();
    const QString name = d ? d->FileName() : QString();
    const QString filter = QStringLiteral("Dokumenty (*.kw3)");
    QString file;
    if (SaveFileName) {
      file =
          SaveFileName(QStringLiteral("Zapisz do pliku"), dir, name, filter, QStringLiteral("kw3"));
    } else {
      QFileDialog dlg(this, QStringLiteral("Zapisz do pliku"), dir, filter);
      dlg.setAcceptMode(QFileDialog::AcceptSave);
      dlg.setDefaultSuffix(QStringLiteral("kw3"));
      if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        file = dlg.selectedFiles().first();
    }
    // An empty name means cancelled, whether it comes from the dialog or from a SaveFileName
    // function set in its place. The remembered folder is then left as it was.
    if (file.isEmpty())
      return;
    if (ps)
      ps->DefaultDokPath = QFileInfo(file).absolutePath();
    // The save dialog has asked about replacing the file.
    store->DokLoader.OnConfirmOverwrite = [](const QString &) { return true; };
    store->DokLoader.SaveToFile(file, true);
  } catch (const std::exception &e) {
    ShowError(Message(e));
  }
}

// Part does two jobs: it becomes part of the offered file name, and it picks the column, where
// "ksef" means ksefblob and any other text fileblob.
void TfrmDokumenty2::ExtractBlobToFile(const QString &Part)
{
  if (!qDokumenty.Active() || qDokumenty.IsEmpty())
    return;
  try {
    TSettings *ps = ProgramSettings();
    const QString dir = ps ? ps->DefaultDokPath : QString();
    const QString name =
        SafeFileName(DokTypeTitleOrName(qDokumenty.Field(QStringLiteral("dok_typ")).toInt()) +
                     u'_' + Part + u'_' + qDokumenty.Field(QStringLiteral("numer")).toString());
    QString file;
    if (SaveFileName)
      file = SaveFileName(QString(), dir, name, QString(), QString());
    else
      file = QFileDialog::getSaveFileName(this, QString(), QDir(dir).filePath(name));
    if (file.isEmpty())
      return;
    if (ps)
      ps->DefaultDokPath = QFileInfo(file).absolutePath();
    // Only the two blob columns are ever named here.
    const QString column =
        Part == QLatin1String("ksef") ? QStringLiteral("ksefblob") : QStringLiteral("fileblob");
    const QVariant blob = qDokumenty.Connection->ExecSQLScalar(
        QStringLiteral("select ") + column + QStringLiteral(" from dokblob where dok_id = :id"),
        {{QStringLiteral("id"), RowId()}});
    // Tests for null and not for emptiness, so a stored blob of zero length passes and gives an
    // empty file.
    if (blob.isNull())
      throw Exception(
          QStringLiteral("Nie można otworzyć dokumentu. Nie można otworzyć strumienia danych."));
    SaveUserFile(file, blob.toByteArray());
  } catch (const std::exception &e) {
    ShowError(Message(e));
  }
}

// ---- editors and the laboratory export

namespace {

// The permission is asked about just for a logged-in user, and a failure while asking counts as no
// permission.
bool IsAdministrator()
{
  try {
    return CurrentUser().IsLogged() && CurrentUser().HasPermission(1);
  } catch (const std::exception &) {
    return false;
  }
}

} // namespace

void TfrmDokumenty2::EditXmlExecute()
{
  TDokStore *store = Store();
  if (!store || !qDokumenty.Active() || qDokumenty.IsEmpty())
    return;
  // The text holds the amounts of an issued, perhaps sent, document.
  if (!IsAdministrator()) {
    ShowError(QStringLiteral("Treść dokumentu może zmieniać tylko administrator."));
    return;
  }
  // Kept for the whole edit, so the text goes back to the document it came from even if the
  // dataset's record changes while the editor is open.
  const int id = RowId();
  // Stays as first read and is handed to StoreDokXml beside the new text at each attempt.
  QString shown;
  try {
    shown = store->OpenDokXml(id);
    SynMemo->SynEdit1->setPlainText(shown);
  } catch (const std::exception &e) {
    ShowError(Message(e));
    return;
  }
  SynMemo->SynEdit1->document()->setModified(false);
  // A text that cannot be stored is shown again with the reason.
  while (ExecDialog(*SynMemo) == QDialog::Accepted) {
    try {
      // The editor holds lines; the stored text ends them with CR LF as it
      // was written.
      QString text = SynMemo->SynEdit1->toPlainText();
      text.replace(u'\n', QStringLiteral("\r\n"));
      store->StoreDokXml(id, text, shown);
      LogInfo(QStringLiteral("TfrmDokumenty2"),
              QStringLiteral("Zmieniono treść dokumentu. ID = %1").arg(id));
      return;
    } catch (const std::exception &e) {
      // The loop then shows the editor again with the text as the user left it, because the stored
      // text is put into it just once, before the loop. Cancelling is the way out.
      ShowError(QStringLiteral("Nie zapisano dokumentu:\r\n") + Message(e));
    }
  }
}

void TfrmDokumenty2::EditKsefRefExecute()
{
  TDokStore *store = Store();
  if (!store || !qDokumenty.Active() || qDokumenty.IsEmpty())
    return;
  const bool admin = IsAdministrator();
  TDokKSeFBase *k = nullptr;
  try {
    k = dynamic_cast<TDokKSeFBase *>(store->OpenDokToMemory(RowId()));
  } catch (const std::exception &e) {
    ShowError(Message(e));
    return;
  }
  // The cast gives null for a document of another class, which has no KSeF data to edit, so the
  // method ends without a message.
  if (!k)
    return;
  if (!admin) {
    ShowError(QStringLiteral("Dane KSeF dokumentu może zmieniać tylko administrator."));
    return;
  }
  // These three have to be set before LoadValues. The document pointer leads into the store, so no
  // other document may be loaded there while the dialog uses it.
  KsefRefEdit->qDoks = &qDokumenty;
  KsefRefEdit->Store = store;
  KsefRefEdit->KSeFDok = k;
  KsefRefEdit->LoadValues();
  if (ExecDialog(*KsefRefEdit) == QDialog::Accepted) {
    qDokumenty.Refresh();
    SyncGridToDataset();
    UpdateActions();
  }
}

void TfrmDokumenty2::ExportKZBV_VDZI_XMLExecute()
{
  TSettings *ps = ProgramSettings();
  if (!FMain || !ps || !ps->EnableKZBV_VDZI_XML_Export || !qDokumenty.Active() ||
      qDokumenty.IsEmpty())
    return;
  // Path, region and both amounts are set back for each run, so values typed in an earlier run do
  // not carry over.
  KzbvExport->edtPath->setText(
      AddBackslash(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)) +
      QStringLiteral("Eksport dokumentów"));
  KzbvExport->cmbRegion->setCurrentIndex(0);
  KzbvExport->edtCenaNEM->setText(QStringLiteral("0"));
  KzbvExport->edtWartoscNEM->setText(QStringLiteral("0"));
  QList<int> rows = ChosenRows();
  const int current = qDokumenty.RecNo();
  // The current row is exported even if it is not selected: with rows 4 and 5 selected and the
  // current one 2, the order is 2, 4, 5.
  if (!rows.contains(current))
    rows.prepend(current);
  QPointer<TCustomFrmDok> aux;
  QStringList errors;
  for (int row : rows) {
    MoveTo(row);
    const QString numer = qDokumenty.Field(QStringLiteral("numer")).toString();
    try {
      // The cast gives null both for a window without a document and for a document of another
      // class, and either is reported as an error of this row.
      auto *d = dynamic_cast<TDokSprzedazy *>(RowWindow(aux).Dok());
      if (!d)
        throw Exception(QStringLiteral("Nie można otworzyć dokumentu"));
      ExportKzbvDocument(*d, numer);
    } catch (const std::exception &e) {
      errors << QStringLiteral("* Dokument ") + numer + QStringLiteral(": ") + Message(e) +
                    QStringLiteral("\n\r");
      // An aborted run is first listed with the errors and then leaves the loop; after any other
      // exception the next row follows.
      if (dynamic_cast<const EExportAborted *>(&e))
        break;
    }
  }
  if (!errors.isEmpty())
    ShowError(QStringLiteral("Wystąpiły błędy. Niektóre dokumenty nie mogły zostać "
                             "wyeksportowane: ") +
              QStringLiteral("\n\r") + errors.join(QString()));
  CloseAux(aux);
}

void TfrmDokumenty2::ExportKzbvDocument(TDokSprzedazy &Dok, const QString &Numer)
{
  Wait(200);
  TKzbvExport::TParams p = TKzbvExport::Preset(Dok);
  // The preset comes from the document, but the region is taken from the combo box, so the one
  // chosen for an earlier document of the run is kept.
  p.Region = KzbvExport->cmbRegion->currentText();
  KzbvExport->SetParams(p);
  KzbvExport->PrepareStawki();
  const int r = ExecDialog(*KzbvExport);
  // mrIgnore passes over this document alone; any other answer than mrOk, closing the dialog
  // included, ends the whole run.
  if (r == mrIgnore)
    return;
  if (r != mrOk)
    throw EExportAborted();
  try {
    // The forced rate changes a copy made for the file alone.
    const std::unique_ptr<TDokLoader> copy = TKzbvExport::Copy(Dok);
    auto *c = dynamic_cast<TDokSprzedazy *>(copy->Dok());
    if (!c)
      throw Exception(QStringLiteral("Nie można otworzyć dokumentu"));
    Currency rate;
    if (KzbvExport->ForcedRate(rate))
      TKzbvExport::ForceRate(*c, rate);
    p = KzbvExport->Params();
    // The text is made under the settings for the document's currency. They would stay in force
    // after this method, so PLN is set again on the failing path as well as on the normal one.
    ChangeLocales(c->Waluta());
    QByteArray text;
    try {
      text = TKzbvExport::Content(*c, p);
    } catch (...) {
      ChangeLocales(QStringLiteral("PLN"));
      throw;
    }
    ChangeLocales(QStringLiteral("PLN"));
    TKzbvExport::Write(KzbvExport->edtPath->text(), p.FileName, text);
  } catch (const std::exception &e) {
    // Yes lets the method return normally, so this failure has been shown once and is not repeated
    // in the closing list; any other answer ends the run.
    if (MessageDlgs().bsMessageDlg(
            QStringLiteral("Wystąpił problem przy eksportowaniu dokumentu ") + Numer +
                QStringLiteral(". Treść błędu: ") + Message(e) +
                QStringLiteral(" Czy mimo to kontynuować z następnym?"),
            TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
      throw EExportAborted();
  }
}

// ---- maintenance

QString TfrmDokumenty2::CheckRow()
{
  // An empty result means that nothing was found to report. A document that cannot be loaded gives
  // the error's text instead, so the loops over the list log it as a finding and go on.
  try {
    TDokStore *store = Store();
    if (!store)
      throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
    TDokument *d = store->OpenDokToMemory(RowId());
    QVariantMap row;
    // The values come from the list as it was read, so a list out of date would give differences
    // that are no longer there.
    for (const QString &c : dokrowcheck::ComparedColumns())
      row.insert(c, qDokumenty.Field(c));
    return d ? dokrowcheck::Compare(*d, row) : QString();
  } catch (const std::exception &e) {
    return Message(e);
  }
}

void TfrmDokumenty2::StartTest()
{
  const TRowLoop loop(*this);
  LogInfo(QStringLiteral("TEST"), QStringLiteral("Rozpoczęto sprawdzanie poprawności dokumentów."));
  if (!qDokumenty.Active())
    return;
  // The loop is bounded by the record count, so the rows not read yet have to be fetched first.
  qDokumenty.FetchAll();
  for (int row = 0; row < qDokumenty.RecordCount(); ++row) {
    MoveTo(row);
    const QString m = CheckRow();
    // Rows are counted from 1 in the log: index 0 is reported as 1.
    if (!m.isEmpty())
      LogInfo(QStringLiteral("TEST"), QStringLiteral("%1:  %2").arg(row + 1).arg(m));
  }
}

void TfrmDokumenty2::RemoveSprzedInfo()
{
  const TRowLoop loop(*this);
  AppLog().AddLine(QStringLiteral("Rozpoczęto korygowanie danych sprzedawcy. Zostaną usunięte "
                                  "linie zaczynające się od \"ING\" oraz od \"62\"."));
  if (!qDokumenty.Active())
    return;
  qDokumenty.FetchAll();
  for (int row = 0; row < qDokumenty.RecordCount(); ++row) {
    MoveTo(row);
    QString m = CheckRow();
    // Just documents that passed the check are changed; for the others the finding is logged and
    // the document stays as it is. An empty result also means that CheckRow had a store, which the
    // call below relies on.
    if (m.isEmpty()) {
      try {
        // Into the document as stored now: another user may have stored it
        // since the check read it.
        if (Store()->EditStored(RowId(), [](TDokSprzedazy &d) {
              QString info = d.Sprzedawca().InfoText();
              // False reports that no line was removed, and then m stays empty and the row is not
              // logged.
              if (!dokrowcheck::RemoveBankLines(info))
                return false;
              d.Sprzedawca().SetInfoText(info);
              return true;
            }))
          m = QStringLiteral("Zmodyfikowano informację sprzedawcy.");
      } catch (const std::exception &e) {
        m = Message(e);
      }
    }
    if (!m.isEmpty())
      AppLog().AddLine(QStringLiteral("%1:  %2").arg(row + 1).arg(m));
  }
}

// ---- registration

namespace {
// The window is a child of the main window and is destroyed with it; a QPointer then reads as null
// instead of pointing at freed memory.
QPointer<TfrmDokumenty2> Window;
QPointer<TfrmMain> MainWindow;
} // namespace

TfrmDokumenty2 *Dokumenty2Window()
{
  // Made at the first request and then kept. The result is null before the registration has run
  // and after the main window is gone, so callers test it.
  if (!Window && MainWindow)
    Window = new TfrmDokumenty2(MainWindow);
  return Window;
}

void RegisterDokumentyWindows(TfrmMain &Main)
{
  MainWindow = &Main;
  auto show = [](int Kontr) {
    TfrmDokumenty2 *w = Dokumenty2Window();
    if (!w)
      return int(mrNone);
    // Has to be set before exec, because showing the window reads the list. -1 means no particular
    // buyer.
    w->KontrID = Kontr;
    const int r = w->exec();
    // Opening waits until exec has returned, so the document windows do not appear behind a modal
    // dialog.
    if (r == mrYes)
      w->OpenSelectedDocuments();
    // Leaving with Esc gives QDialog::Rejected, which is passed on as mrCancel like the window's
    // own closing action.
    return r == QDialog::Rejected ? int(mrCancel) : r;
  };
  Main.RegisterWindow(QStringLiteral("TfrmDokumenty2"), [show](int) { return show(-1); });
  Main.RegisterWindow(QStringLiteral("TfrmDokumenty2.KontrID"),
                      [show](int Tag) { return show(Tag); });
  // The hidden panel's maintenance runs: the table shown without modality
  // over the whole list, closed afterwards.
  auto maintain = [](bool Test) {
    TfrmDokumenty2 *w = Dokumenty2Window();
    if (!w)
      return int(mrNone);
    // Without modality show() returns at once and the run can follow in this function. "Otwórz"
    // has no effect meanwhile, because its handler tests isModal().
    w->setModal(false);
    w->show();
    QApplication::processEvents();
    if (Test) {
      // A combo box signals just when its index changes, so these lines may or may not read the
      // list; the ApplyFilter call below reads it in either case.
      w->cmbNabywcy->setCurrentIndex(TDokListFilter::bAll);
      w->cmbRok->setCurrentIndex(0);
    }
    // Read anew: a list kept from an earlier showing may be out of date.
    w->ApplyFilter();
    if (Test) {
      w->StartTest();
    } else {
      w->RemoveSprzedInfo();
    }
    w->done(mrCancel);
    return int(mrOk);
  };
  Main.RegisterWindow(QStringLiteral("TfrmDokumenty2.StartTest"),
                      [maintain](int) { return maintain(true); });
  Main.RegisterWindow(QStringLiteral("TfrmDokumenty2.RemoveSprzedInfo"),
                      [maintain](int) { return maintain(false); });
}
