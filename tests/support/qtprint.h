#pragma once

// Lets gtest show a QString as its text when a check fails, instead of the
// bytes of its characters. Included in every kwotix3 test (see
// tests/CMakeLists.txt), so all of them print alike.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
  *os << '"' << s.toStdString() << '"';
}
