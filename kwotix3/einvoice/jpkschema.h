#pragma once

#include "einvoice/jpkframe.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

// The official JPK schemas shipped with the program (resources under :/jpk)
// and the check of a finished file against the one it names. Offline: every
// import is served from the shipped copies by the addresses of their catalog,
// the file is read with network access, DTDs and entity expansion off.

// The shipped main schema of a form and variant, e.g. "Schemat_JPK_FA(4)_v1-0.xsd".
QString JPKSchemaFileName(TDokExportFileType type, int variant);

// The first fault the schema finds in a file.
struct TJPKSchemaFault
{
  // The record holding it ("Faktura", "FakturaWiersz", "SprzedazWiersz",
  // "Naglowek", "Podmiot1", "FakturaCtrl", …) and its place among the file's
  // records of that name (from 0); empty and -1 for the root or a file that
  // is no XML.
  QString Record;
  int RecordIndex = -1;
  // The element below the record ("P_6", "AdresPodmiotu/KodPocztowy");
  // empty when the fault is the record's own (a missing child).
  QString Field;
  // What is wrong, in Polish; the validator's own words with the line.
  QString Text;
  QString Raw;
};

// The fault of a file, none when the schema takes it. An exception when the
// shipped schema cannot be loaded.
std::optional<TJPKSchemaFault> JPKSchemaCheck(TDokExportFileType type, int variant,
                                              QByteArrayView xml);

// The same check fed piece by piece while a file is written, on a thread of
// its own: a long file is never held whole for it, and its writer does not
// wait for it. Only whether the schema takes the file; where a refused file
// goes wrong JPKSchemaCheck tells from the whole file.
class TJPKSchemaStream
{
public:
  TJPKSchemaStream(TDokExportFileType type, int variant);
  ~TJPKSchemaStream();
  TJPKSchemaStream(const TJPKSchemaStream &) = delete;
  TJPKSchemaStream &operator=(const TJPKSchemaStream &) = delete;

  // Takes the bytes and leaves in their place an empty buffer to fill
  // again (one of those fed before, its memory kept).
  void Feed(QByteArray &bytes);
  // Ends the file: true when the schema takes all that was fed. An
  // exception when the shipped schema cannot be loaded.
  bool Valid();
  // The validator's first message (with its line) of a file found wrong.
  QString FirstMessage() const;

private:
  struct TState;
  std::unique_ptr<TState> F;
};

// A message of libxml2's schema check in Polish (the value, the bound or the
// expected elements taken over); a message of another kind as a general
// sentence.
QString JPKSchemaMessageText(const QString &message);
