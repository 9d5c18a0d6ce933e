#pragma once

#include "core/anydacmodule.h" // TMsgDlgType

#include <QString>

#include <functional>

class QWidget;

// The message boxes of the database windows and the date fields. The shell routes them to the
// program's message boxes; until then a plain QMessageBox is shown. Returns
// true for Yes (a question) or OK.
using TDbMessageBox =
    std::function<bool(const QString &Msg, TMsgDlgType Type, bool YesNo, const QString &Caption)>;
TDbMessageBox &DbMessageBox();

// A question with Yes and No; true for Yes.
bool DbAsk(const QString &Msg, const QString &Caption = QString(),
           TMsgDlgType Type = TMsgDlgType::mtConfirmation);
void DbTell(const QString &Msg, TMsgDlgType Type, const QString &Caption = QString());
// The text of an error for the user.
QString DbErrorMessage(const std::exception &e);
