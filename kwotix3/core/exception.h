#pragma once

#include <QString>

#include <stdexcept>

// Errors of kwotix3 carry a Polish message meant for the user; what() gives
// it as UTF-8 for logs and tests.
class Exception : public std::runtime_error
{
public:
  explicit Exception(const QString &message)
      : std::runtime_error(message.toStdString()), FMessage(message)
  {
  }
  const QString &Message() const { return FMessage; }

private:
  QString FMessage;
};

// A missing name, a wrong type or size in a typed value list.
class EListError : public Exception
{
public:
  using Exception::Exception;
};

// A text that does not convert to a number, money, date or Boolean.
class EConvertError : public Exception
{
public:
  using Exception::Exception;
};
