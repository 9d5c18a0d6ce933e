#pragma once

#include <QString>

#include <optional>

// A TCP port as a setting holds it (a number or its text, blanks around it
// allowed): 1 to 65535, else nothing. A stored value from an older program
// or a hand-edited file may be any number or text; none of them may reach a
// connection, which would take it modulo 65536 or as a default.
inline std::optional<int> PortNumber(const QString &Stored)
{
  bool ok = false;
  const int port = Stored.trimmed().toInt(&ok);
  if (!ok || port < 1 || port > 65535)
    return std::nullopt;
  return port;
}
