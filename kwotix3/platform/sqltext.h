#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Text tools of the database layer: the escapes and conditional sections of
// our SQL, macros and named parameters. All of them leave string literals,
// quoted identifiers and comments untouched.
enum class TSqlDialect { SQLite, MySQL };

// Keeps the text between "{if NAME}" and "{fi}" only when NAME is the
// dialect ("SQLITE" or "MYSQL", any case); sections may nest.
QString SqlApplyConditionals(const QString &text, TSqlDialect dialect);

// "{fn NOW()}" becomes the engine's current local date and time; any other
// "{fn X(...)}" becomes X(...).
QString SqlExpandEscapes(const QString &text, TSqlDialect dialect);

// "&NAME" and "!NAME" are replaced by the macro's text when NAME is defined
// (case ignored). Macro texts come from the program itself, never from input.
QString SqlExpandMacros(const QString &text, const QMap<QString, QString> &macros);

// ":name" parameters become positional "?" markers; Names lists the parameter
// of each marker in order (a name used twice has two markers).
struct TSqlParamText
{
  QString Sql;
  QStringList Names;
};
TSqlParamText SqlPositionalParams(const QString &text, TSqlDialect dialect);

// What the engine is given for a text whose macros are expanded: its
// conditionals, escapes and parameters applied as above. Kept per thread for
// the texts asked last (the same few statements run for every record); a
// copy, as the kept ones are dropped when they grow too many.
TSqlParamText SqlEngineText(const QString &text, TSqlDialect dialect);

// Index of the first occurrence of the separator outside quotes and comments
// at or after from, or -1.
qsizetype SqlFindSeparator(const QString &text, qsizetype from, const QString &separator,
                           TSqlDialect dialect);

// Whether the text holds nothing but blanks, comments and separators.
bool SqlIsBlank(const QString &text);
