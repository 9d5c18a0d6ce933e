#pragma once

#include <QString>

#include <stdexcept>

// A failure of the database layer. The message is the Polish text shown to
// the user; the engine's own error text is kept apart for the console.
class EDatabaseError : public std::runtime_error
{
public:
  explicit EDatabaseError(const QString &message, int engineCode = 0,
                          const QString &serverText = QString())
      : std::runtime_error(message.toStdString()), FMessage(message), FEngineCode(engineCode),
        FServerText(serverText)
  {
  }
  const QString &Message() const { return FMessage; }
  int EngineCode() const { return FEngineCode; }
  // What the engine itself said, for the console and the log.
  const QString &ServerText() const { return FServerText.isEmpty() ? FMessage : FServerText; }

private:
  QString FMessage;
  int FEngineCode;
  QString FServerText;
};

// A row refused for a key another row already holds: SQLite's primary-key
// and unique constraints (extended codes), the server's duplicate entry.
inline bool IsDuplicateKeyError(const EDatabaseError &e)
{
  const int c = e.EngineCode();
  return c == 1555 || c == 2067 || c == 1062 || c == 1022 || c == 1586;
}
