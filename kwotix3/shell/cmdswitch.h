#pragma once

#include <QString>
#include <QStringList>

// A command-line switch: "-", the command, ":", then the arguments. For
// Open and Print everything after ":" is the file name; for other commands
// the rest is split at its first "/" (else its first "-") into two
// arguments. False for text that does not begin with "-" or has no ":".
bool ParseCmdSwitch(const QString &Text, QString &Cmd, QString &Arg1, QString &Arg2);

// The parameters of a second start as handed to the running instance: file
// names, also those of Open and Print switches, made absolute against the
// caller's folder; each piece followed by U+0000.
QString MakeHandOverText(const QStringList &Params, const QString &CallerFolder);
// The pieces of a handed-over text up to the first empty one.
QStringList SplitHandOverText(const QString &Text);
// One piece of a command line or a hand-over as a shell command
// (command, first and second argument); false for what is neither a switch
// nor a file name.
bool CommandOfParam(const QString &Param, QString &Cmd, QString &Arg1, QString &Arg2);

// One line of a shell macro such as [Open "/home/a/dok.kw3"]: the items
// between the brackets (a comma text) give the command, its first argument
// and the rest joined with single blanks. False for a line that is not
// bracketed or holds no item.
bool ParseDdeMacroLine(const QString &Line, QString &Cmd, QString &Arg1, QString &Arg2);
