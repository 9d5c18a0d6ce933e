#pragma once

#include "printing/vrtypes.h"

#include <QObject>
#include <QString>

#include <functional>

// What a data source vouches for about its current record: two equal known
// stamps give equal values for every field of the record. Context stands for
// what the values read besides the record, Record for the record's own state;
// a Record of 0 is unknown (the values are asked again).
struct TvrStamp
{
  quint64 Context = 0;
  quint64 Record = 0;
  bool Known() const { return Record != 0; }
  bool operator==(const TvrStamp &) const = default;
};

// A source of records for the report. Its events deliver the records: the
// report asks for values by field name and moves on with Next until the
// source reports its end.
class TvrDataset : public QObject
{
public:
  using TNotifyEvent = std::function<void(TvrDataset *Sender)>;
  using TCheckEOFEvent = std::function<void(TvrDataset *Sender, bool &Eof)>;
  using TOnGetValueEvent =
      std::function<void(TvrDataset *Sender, const QString &Field, QString &Value)>;
  using TRecordStampEvent = std::function<TvrStamp(TvrDataset *Sender)>;

  explicit TvrDataset(QObject *AOwner = nullptr, const QString &AName = {});

  virtual void Init();
  virtual void Exit();
  virtual void First();
  virtual void Next();
  virtual bool Eof();
  QString GetValue(const QString &Field);
  // The stamp of the current record; unknown without OnRecordStamp or at
  // the end.
  TvrStamp RecordStamp();

  TNotifyEvent OnFirst;
  TNotifyEvent OnNext;
  TCheckEOFEvent OnCheckEOF;
  TOnGetValueEvent OnGetValue;
  // Lets a preparation place a record as the last one placed it when its
  // stamp has not changed, without asking its values.
  TRecordStampEvent OnRecordStamp;

  // Declared for forms that set them; the engine never reads them.
  TRangeBegin RangeBegin = rbFirst;
  TRangeEnd RangeEnd = reLast;
  int RangeEndCount = 0;
  int RecNo = 0;

private:
  bool FAtFirst = false; // positioned on the first record and not yet read
};

// The data source forms wire through its events.
class TvrUserDataset : public TvrDataset
{
public:
  using TvrDataset::TvrDataset;
};

// Components that data sources are looked up in by a dotted name
// ("Form.Component"): forms and data modules register themselves here by
// their object name and leave when destroyed.
void vrRegisterGlobalComponent(QObject *component);
void vrUnregisterGlobalComponent(QObject *component);
// A name with a dot: the first part among the global components, the second
// among that component's children; without a dot: among the children of
// owner. Nullptr when not found or not a data source.
TvrDataset *vrFindDataset(QObject *owner, const QString &name);
