#pragma once

#include <QString>
#include <QStringList>

// The comma text of string lists as the stored association texts and the
// shell's macros write it: items separated by commas or blanks; an item in
// double quotes keeps its blanks and commas, a doubled quote inside stands
// for one.
QStringList SplitCommaText(const QString &Text);
// Items joined with commas; an item holding a blank, a control character,
// a comma or a double quote is quoted with its quotes doubled.
QString JoinCommaText(const QStringList &Items);
