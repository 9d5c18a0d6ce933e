#pragma once

#include <QList>
#include <QtGlobal>

class TDbConnection;

// One received goods item: its id and the quantity taken in.
struct TPrzyjTowRow
{
  qint64 TowarId;
  double Ilosc;
};

// Adds every quantity to the goods' simple stock (towar.ilosc) in one
// transaction, each as an increment, so a document issued meanwhile is not
// overwritten. An id not in the table rolls the whole booking back.
void BookPrzyjTow(TDbConnection &Conn, const QList<TPrzyjTowRow> &Rows);
