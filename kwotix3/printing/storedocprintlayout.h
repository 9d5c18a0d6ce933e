#pragma once

class TDokMagazynowy;
class TVariableList;
class TvrReport;

// Lays a warehouse document out on the report: title, store, dates and
// parties, a table of its lines (LP, symbol, name, quantity, unit, net price
// and value), remarks. The lines come from a data source the report's owner
// holds, so the report needs an owner; the report answers the document's
// values itself. DbMain gives the seller and the place of issue.
void BuildStoreDocLayout(TvrReport *Report, TDokMagazynowy &Dok, TVariableList *DbMain);
