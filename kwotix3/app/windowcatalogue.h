#pragma once

// Every window and dialog of kwotix3 that shows or edits stored data,
// by class name, opened on the wired main window the way the program opens
// it (its opener, its action, its list row), so that a test can open each
// on a database or a document of its own and look at it loaded.
//
// Usage (the main window wired by WireMainWindow, its database open):
//
//   TWindowContext c{&Main};
//   c.DokWindow = Main.CreateFrmDok(FileName); // for the entries that need one
//   for (const TWindowEntry &e : WindowCatalogue()) {
//     if (!e.Suits(c))
//       continue;
//     const bool opened = e.Open(c, [&](QWidget &w) {
//       // w is built and loaded, shown (a modal dialog: inside its own loop);
//       // look at its children, type into it, ...
//       return TWindowEnd::Confirm; // OK with no edit, or close (no OK)
//     });
//     // opened: whether the window came up and Visit ran (each time).
//   }
//
// A list window's entry visits the list; an entry of a row's dialog (Needs
// "row") visits the dialog once for every row of the list the user may edit,
// or for the row RowId names. A window whose OK starts a job runs it as the
// program does, and Job names where the job writes; one whose job cannot
// run in a test (a sending, a restore over the database walked) or acts
// only on what the user types is visited and then closed without OK,
// whatever Visit says, and Cancelled tells why. A dialog opened from
// another one (a price in the goods dialog) ends its outer window with OK.
// A window whose OK bears a name of its own ("Eksportuj") is confirmed by
// that button. A window class that shows no stored data is in
// WindowsWithoutStoredData() with why; tests/kwotix3/app checks that every
// subclass of a Qt widget in kwotix3's sources is in one of the two. A
// dialog built without a class of its own is catalogued by its Qt class
// ("QInputDialog.Skin").

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TfrmMain;
class TCustomFrmDok;

struct TWindowContext
{
  TfrmMain *Main = nullptr;            // the wired main window over its open database
  TCustomFrmDok *DokWindow = nullptr;  // the document window a document's dialog opens from
  qint64 RowId = -1;                   // a row's dialog: only this row (-1: every row)
  TCustomFrmDok *NotaWindow = nullptr; // an accounting note's window, for its positions
  QString DokFile;                     // a document file, for what opening a file shows
  bool Issuing = false;                // whether "Gotowe" may store DokWindow's document
  TCustomFrmDok *HandWindow = nullptr; // a sales document numbered by hand
  // A document of each kind family whose header dialog shows tabs or
  // fields of its own, by family: "Korekta", "Zaliczkowa", "Rozliczeniowa",
  // "WZ" (see KindFamilies()).
  QMap<QString, TCustomFrmDok *> KindWindows;
};

// The kind families a header dialog is opened on besides the invoice.
const QStringList &KindFamilies();

// How a visited window ends: OK pressed with no edit (or closed, for a
// window without OK), or cancelled (Cancel, Esc, closed without saving).
enum class TWindowEnd { Confirm, Cancel };
using TWindowVisit = std::function<TWindowEnd(QWidget &Window)>;

struct TWindowEntry
{
  // The window's class, as its metaObject names it; "Class.Way" where a
  // class is opened in more than one way.
  QString Name;
  QString Edits; // what it shows or edits: a table, "settings", "document", a document part
  // What it opens on: "" the database alone, "dokument" a document window
  // (TWindowContext::DokWindow), "nota" an accounting note's window,
  // "file" a document file (DokFile; the window it opens stays), "hand" a
  // sales document numbered by hand (HandWindow), "kind <family>" the
  // document of that family (KindWindows), "issuing"
  // the document window's "Gotowe" (it stores the document: only when the
  // context allows it), "row" a row of the table it edits.
  QString Needs;
  // Opens the window on the context as the program does, calls Visit once
  // it is loaded (for each row, for a row's dialog) and ends it as Visit
  // says. False when the window did not come up (Visit not called); the
  // reason is in LastWindowError().
  std::function<bool(const TWindowContext &, const TWindowVisit &)> Open;
  // Where the job its OK starts writes (a place's start: "dokument.", "body
  // "): a comparison of before and after leaves these out and compares the
  // rest, what OK writes besides (a setting, a remembered choice).
  QStringList Job = {};
  // Why the window is closed without OK whatever a visit says (empty: it
  // is ended as the visit says).
  QString Cancelled = {};

  bool Suits(const TWindowContext &c) const
  {
    if (Needs == u"dokument" || Needs == u"issuing")
      return c.DokWindow && (Needs != u"issuing" || c.Issuing);
    if (Needs == u"nota")
      return c.NotaWindow;
    if (Needs == u"hand")
      return c.HandWindow;
    if (Needs.startsWith(u"kind "))
      return c.KindWindows.value(Needs.mid(5));
    return Needs != u"file" || !c.DokFile.isEmpty();
  }
};

// The catalogue, in the order a user meets the windows.
const QList<TWindowEntry> &WindowCatalogue();
const TWindowEntry *FindCatalogueWindow(const QString &Name);
// Widget classes of kwotix3 that are not windows of stored data (a part of
// a window, a progress box, the help): class name → why.
const QMap<QString, QString> &WindowsWithoutStoredData();

// Ends a window as a user would: Confirm presses its OK (a button box's OK,
// else a shown button "OK" or "Zapisz"), or closes a window that has none;
// Cancel rejects it or closes it. A window still open after OK (a refusal)
// is closed unsaved and reported in LastWindowError().
void EndWindow(QWidget &Window, TWindowEnd How);

// Why the last Open returned false (or an unexpected window it met), empty
// when it came up as expected.
QString LastWindowError();
