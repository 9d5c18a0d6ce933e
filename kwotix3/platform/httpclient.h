#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>

// One blocking HTTP(S) request through libcurl: http and https only, no
// redirects, no cookies, TLS always verified (CaFile adds a trusted CA file;
// empty: the system's). A POST when Post is set.
struct THttpRequest
{
  QString Url;
  QList<QByteArray> Headers; // "Name: value"
  bool Post = false;
  QByteArray PostBody;
  int TimeoutMs = 30000;
  QString CaFile;
  size_t MaxReply = 4 * 1024 * 1024; // a longer answer ends the transfer
  // Asked about once a second (also while nothing arrives) from the thread
  // that performs the request; true ends the transfer.
  std::function<bool()> Cancelled;
};

struct THttpReply
{
  // Whether an answer came, whatever its status; Error holds the transport's
  // text when not.
  bool Answered = false;
  long Status = 0;
  QString StatusText; // reason phrase of the last status line
  QByteArray Body;
  QString Error;        // the transport's own (English) text
  QString Reason;       // the same in Polish
  bool Aborted = false; // ended by Cancelled

  // Why no answer came, in Polish, with the transport's text after it:
  // "nie można połączyć się z serwerem (Failed to connect ...)".
  QString ErrorText() const;
};

THttpReply HttpPerform(const THttpRequest &request);

// Why a libcurl transfer of any protocol ended without an answer, in Polish,
// for its CURLcode (TooLong: the reply was cut at its limit). libcurl's own
// text is English and stays out of what a user reads.
QString CurlReasonText(int Code, bool TooLong = false);
