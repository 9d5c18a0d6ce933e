#pragma once

class QTableWidget;
class QTreeWidget;
class TFileAssociation;

// Editing a file type's verbs in a two-column table (verb, option) and
// listing file types in a tree view.

// One row a verb; with no verbs one empty row.
void FillCmdGrid(const TFileAssociation &Assoc, QTableWidget *CmdGrid);
// Replaces the verbs with the rows whose verb cell is not empty, read from
// the last row to the first.
void GetFromCmdGrid(TFileAssociation &Assoc, const QTableWidget *CmdGrid);
// Adds one item: the name, then description, "Yes"/"No" for an own type, the
// extensions as a comma text, the icon index and the verbs; the item's data
// points to the object.
void DisplayOnListView(TFileAssociation &Assoc, QTreeWidget *ListView);
