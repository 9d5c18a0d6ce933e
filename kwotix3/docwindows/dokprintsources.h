#pragma once

#include "core/formatsettings.h"
#include "documents/doktowarowy.h"
#include "printing/vrdataset.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QObject;
class TDaneFaZaliczkowychList;
class TDokSprzedazy;
class TDokument;
class TPozycjeNK;
class TTowary;
class TvrReport;
class TvrUserDataset;
class TvrVariables;

// The bridge between a document window's printout and its document: the
// report's variables, five data sources walking the document's lists and
// every value asked of the document. The cursors are the lists' own; the
// sources only move them. The document is asked for each time, so the
// window may replace it.
class TDokPrintSources
{
public:
  using TDokGetter = std::function<TDokument *()>;
  // The sources become children of Owner, where the report looks them up by
  // name (the report's owner must be Owner).
  TDokPrintSources(QObject &Owner, TDokGetter Dok);
  // The sources go with this object: none outlives the getter it asks.
  ~TDokPrintSources();
  TDokPrintSources(const TDokPrintSources &) = delete;
  TDokPrintSources &operator=(const TDokPrintSources &) = delete;

  // Sets the report's value lookup and registers the printout's variables.
  void Bind(TvrReport &Report);
  // The document's answer for a variable or list field; "" without a
  // document or for a name it does not know.
  QString GetValue(const QString &Name) const;

  static void RegisterVariables(TvrVariables &Variables);
  // Every registered variable name with its data source ("" for a document
  // value), in the order of registration.
  static const QList<QPair<QString, QString>> &VariableList();

  QPointer<TvrUserDataset> dtsTowary, dtsTowaryBylo, dtsSummary, dtsPozycjeNK, dtsFakturyZal;

  // The lists of a document the sources walk.
  struct TLists
  {
    TDokument *Dok = nullptr;
    TDokSprzedazy *Sales = nullptr;
    TTowary *Lines = nullptr;
    TTowary *Before = nullptr;
    TPozycjeNK *Positions = nullptr;
    TDaneFaZaliczkowychList *Advances = nullptr;
  };

private:
  TvrUserDataset *Source(QObject &Owner, const char *Name,
                         std::function<void(const TLists &)> First,
                         std::function<void(const TLists &)> Next,
                         std::function<bool(const TLists &)> Eof);
  // The current document's lists; found once while a report is prepared.
  const TLists *Lists() const;
  // What a list's lines were printed under: a change of any of it starts a
  // new generation, so no stamp of an earlier one matches again.
  struct TLineStamps
  {
    const TTowary *List = nullptr;
    TDokTowarowy::TLineValuesState State;
    TFormatSettings Format;
    uint64_t Generation = 0;
    uint64_t CheckedScope = 0;
  };
  // The stamp of the current line of a list (unknown outside a preparation).
  TvrStamp LineStamp(TLineStamps &S, TDokTowarowy *Dok, TTowary *List);
  TDokGetter FDok;
  mutable TLists FFound;
  bool FPreparing = false;
  uint64_t FScope = 0; // counts the preparations
  TLineStamps FLinesStamps, FBeforeStamps;
};
