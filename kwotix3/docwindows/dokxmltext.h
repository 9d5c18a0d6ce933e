#pragma once

#include <QString>

// Why a text typed as a document's stored body may not be stored, whatever
// document it claims to be ("" when it may): it must be well-formed XML
// without a DTD (only the five predefined entities, no character that XML
// forbids, not even through a reference), hold one document root and
// nothing beside it but the prolog, blanks, comments and processing
// instructions, and no second root inside it. What the program itself
// writes passes: the </Waluta> that closes a correction's <ByloWaluta> (it
// writes no character XML forbids). The message is Polish and says where.
QString DokXmlTextError(const QString &Xml);
