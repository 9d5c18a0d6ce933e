#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

// A new store: a row appended to the data module's store table and shown in
// the store dialog, posted on OK. Then the offer of an opening balance, which
// OpenBilans makes. The new stor_id, -1 when none was made.
qint64 AddStorage(QWidget *Parent, const std::function<void()> &OpenBilans);

// True when a store exists; otherwise offers to make one (AddStorage) and
// is true when it was made.
bool CheckStorageExists(QWidget *Parent, const std::function<void()> &OpenBilans);
