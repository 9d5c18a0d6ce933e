#pragma once

#include <QString>

class TDbConnection;

// Contractor groups (`grupa`) and their members (`kontr_gr`).
class TGrupy
{
public:
  explicit TGrupy(TDbConnection &Connection) : FConn(Connection) {}
  // The message refusing a group name that shows nothing (the name is
  // required), or empty when the name will do.
  static QString CheckNazwa(const QString &Nazwa);
  // Adds a contractor to a group; false (nothing added) when it is a member already.
  bool AddMember(qint64 GrupId, qint64 KontrId) const;
  void RemoveMember(qint64 GrupId, qint64 KontrId) const;
  // Deletes a group with its member rows in one transaction (also a new
  // group whose dialog was cancelled); the contractors stay.
  void DeleteGrupa(qint64 GrupId) const;

private:
  TDbConnection &FConn;
};
