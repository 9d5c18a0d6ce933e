#pragma once

#include <QByteArray>
#include <QString>
#include <QStyledItemDelegate>

class QTableView;
class QWidget;

// The common look of the program's data grids: read-only, whole-row
// selection, alternating row colours, the Tahoma font, a row height by what
// the grid shows, and the column layout kept in the registry under
// GridLayoutName. A window calls it
// when it is shown, before its data source is switched on.
void SetGridProperties(QTableView *Grid);

// What the grids' cells read: dates, times and fractions in the program's
// formats rather than the locale's (a fraction never cut to six digits nor
// put in exponent form). SetGridProperties puts it on a grid that has no
// delegate of its own; a window's own delegate derives from it.
class TGridDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString displayText(const QVariant &value, const QLocale &locale) const override;
};
// Set on a grid that has no saved layout to restore: its columns are sized
// to their headings at once and to their contents (each within
// KMaxAutoColumnWidth) when a model first has rows, until the user sizes or
// moves one.
inline constexpr const char *KAutoSizeProperty = "kwAutoSizeColumns";
inline constexpr int KMaxAutoColumnWidth = 320;
// Sizes the columns to their contents and headings, none wider than
// KMaxAutoColumnWidth unless its heading needs more.
void SizeColumnsToContents(QTableView *Grid);
// Marks the layout as the user's own (a column chooser calls it).
void MarkGridLayoutChanged(QTableView *Grid);
bool GridLayoutChanged(const QTableView *Grid);
// Stores the grid's column layout under its name (when the window closes),
// only when the user changed it: a layout nobody made is never kept. Once
// stored the layout counts as unchanged.
void SaveGridLayout(QTableView *Grid);
// SaveGridLayout for every grid of the window that SetGridProperties
// prepared, so that no grid of a window is left out.
void SaveGridLayouts(QWidget *Window);
// The saved layout a grid is shown with: none while the database setting
// NewDbFirstRun is set, nor for "grKsefInvoices".
QByteArray GridLayoutToRestore(const QTableView *Grid);
// The layout SaveGridLayout kept for a grid (QHeaderView state); empty when
// none.
QByteArray SavedGridLayout(const QTableView *Grid);
// The registry key of a grid's layout: KGridLayoutsKey, a backslash, the
// owner window's form name and the grid's name.
QString GridLayoutName(const QTableView *Grid);
// The key holding every grid's layout, one subkey a grid.
inline constexpr const char *KGridLayoutsKey = "TERVANE\\Kwotix3\\Grids2";
// Removes every saved layout ("Reset grids"): each grid opens next time at
// its default columns.
void DeleteSavedGridLayouts();
