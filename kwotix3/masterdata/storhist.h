#pragma once

#include "core/currency.h"

#include <QList>
#include <QString>

#include <memory>

class TDbConnection;
class TDokMagazynowy;

// What the warehouse history is narrowed to besides its store.
enum TStorHistShowMode { shAll, shTowar, shStorProd, shKontr };

// The saved documents of the store, newest first, with the contractor's
// symbol, the address record of the document and the adding user's names;
// only the given types when any; in the goods, batch or contractor mode only
// the documents of that id.
QString StorHistDocSql(qint64 StoreId, TStorHistShowMode Mode, qint64 SlaveId,
                       const QList<int> &Types);
// The item rows of a document with their batches, narrowed as the mode says.
QString StorHistItemSql(qint64 StorDocId, TStorHistShowMode Mode, qint64 SlaveId);
// The net unit price of an item row: a gross price divided by one plus the
// rate, the rate limited to 0..0.99.
Currency StorHistCenaNetto(Currency Price, bool IsBrutto, Currency Rate);

// The saved document rebuilt for printing: its header, store, contractor as
// it stood on the document, remarks, the issuer it was saved with (the
// adding user for a row that kept none), and one line
// per item row (negative for issues): every row of the document, whatever a
// history's grid is narrowed to. Null when no such document.
std::unique_ptr<TDokMagazynowy> LoadStorDok(TDbConnection &Conn, qint64 StorDocId);
