#pragma once

#include "core/jsondocument.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The values of the version-check answer, picked out of its token stream by
// position. Names are matched without regard to case; a value of another
// kind or at another place is ignored.
class TWebCommData
{
public:
  int32_t Kwotix3VerMajor = 0;
  int32_t Kwotix3VerMinor = 0;
  int32_t Kwotix3VerBuild = 0;
  QString Kwotix3VerText;
  QString Kwotix3UpgradeUrl;
  QString Kwotix3FileUrl;
  QString Kwotix3ChangeLog;
  // Hex SHA-256 of the installer at Kwotix3FileUrl; without it the installer
  // is downloaded but never started.
  QString Kwotix3FileSha256;
  QString MariaDBInstallUrl;

  bool Parsed = false;
  QStringList path;
  QStringList arrays;

  // Values the answer gave at a known place but that cannot be used (a
  // number that is no 32-bit integer, a version text with other characters
  // than letters, digits and ". _ -", a checksum that is not 64 hex digits)
  // are reported here and left as they were; the program log when unset.
  std::function<void(const QString &text)> OnIgnored;

  // Starts a new answer; the fields keep the values of an earlier one.
  void BeginParsing();
  // One token in walk order; a pair start carries the bare name.
  void JsonParserToken(TJSONTokenKind ATokenKind, const QString &AContent);

  // Letters, digits, ".", "_" and "-" only, at most 64 of them, not empty.
  static bool IsSafeVersionText(const QString &text);
  // An absolute https address with a host.
  static bool IsHttpsUrl(const QString &url);

private:
  void Ignored(const QString &text) const;
};

// The program's one instance, made at first use.
TWebCommData &WebCommData();

// Feeds an answer's body through the JSON parser into Data: BeginParsing,
// the tree, and its tokens (each logged as "<kind number>: <content>" under
// "JSONParser1" when Log is set). False when the body is no JSON.
bool ParseWebCommAnswer(TWebCommData &Data, const QString &Body,
                        const std::function<void(const QString &line)> &Log = {});
