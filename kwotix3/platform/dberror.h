#pragma once

#include <QString>

#include <stdexcept>

// A failure of the database layer. The message is the Polish text shown to
// the user; the engine's own error text is kept apart for the console.
class EDatabaseError : public std::runtime_error
{
public:
  explicit EDatabaseError(const QString &message, int engineCode = 0)
      : std::runtime_error(message.toStdString()), FMessage(message), FEngineCode(engineCode)
  {
  }
  const QString &Message() const { return FMessage; }
  int EngineCode() const { return FEngineCode; }

private:
  QString FMessage;
  int FEngineCode;
};
