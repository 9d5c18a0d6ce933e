#pragma once

// What a preparation keeps of the records it placed, so that the next one
// places an unchanged record again by moving its copies instead of asking
// its values, laying its texts out and copying its views. The document
// window prepares its printout again after every edit, and an edit touches
// one line.

#include "printing/vrreport.h"

#include <memory>
#include <vector>

// One placed copy of a kept record.
struct TvrKeptView
{
  int Page = 0;  // index of its page among the pages of its preparation
  int Index = 0; // index among that page's views
  TvrMemoView *Copy = nullptr;
  TvrMemoView::TPlaced Placed;
  double RelY = 0;        // its Y on the band, before the band's top is added
  double BelowBottom = 0; // the bottom of the view it is pushed under
  bool HasBelow = false;
  bool HasTotalMark = false;
};

struct TvrKeptRecord
{
  TvrStamp Stamp;
  int RunIndex = 0; // its place in the run of records it was placed in
  bool Kept = false; // false: placed, but not to be placed again as it was
  bool Printed = false;
  double Height = 0;
  std::vector<TvrKeptView> Views;
};

// A band as preparing reads it.
struct TvrBandDefinition
{
  TBandType Typ = btNone;
  double Height = 0, MarginTop = 0, MarginBottom = 0;
  bool Stretcheable = false, NewPageAfter = false, OnFirstPage = false, OnLastPage = false,
       BandRepeatHeader = false, StickWithNext = false;
  int Level = 0;
  std::vector<TvrMemoDefinition> Views;
  bool operator==(const TvrBandDefinition &) const = default;
};

struct TvrKeptBand
{
  bool Defined = false; // false: not (yet) a band whose records are kept
  TvrBandDefinition Definition;
  TvrDataset *Source = nullptr;
  // The same band of the last preparation, when it was defined alike.
  TvrKeptBand *Previous = nullptr;
  std::vector<TvrKeptRecord> Records; // in the order placed
};

// What the whole of a preparation read besides its bands: any change drops
// everything kept.
struct TvrPrepareContext
{
  double Width = 0, Height = 0;
  double MarginLt = 0, MarginTp = 0, MarginRt = 0, MarginBm = 0;
  int DpiX = 0, DpiY = 0;
  struct TVariable
  {
    QString Name, Field, DSetName;
    TvrVarType Typ = vtUser;
    TvrDataset *DSet = nullptr;
    bool operator==(const TVariable &) const = default;
  };
  std::vector<TVariable> Variables;
  bool operator==(const TvrPrepareContext &) const = default;
};

struct TvrRetained
{
  TvrPrepareContext Context;
  std::vector<TvrKeptBand> Bands; // by the band's index
  // The pages the kept copies lie on, once taken out of sight: while the
  // next preparation runs, or since the bands that placed them went.
  std::vector<std::unique_ptr<TvrPage>> Pages;
  bool AnyKept = false;
  // The pages' changes when the preparation ended.
  std::vector<uint64_t> PageEdits;
};
