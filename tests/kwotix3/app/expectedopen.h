#pragma once

// The sites that still change an untouched value on this branch, each
// mended by its owner this round: the round trip lets exactly these
// differences pass (on both engines), and fails for a row that no longer
// shows one. The census rows of the issue come first; the rows marked
// "found" are sites the round trip met that the census lacks, in files of
// other owners. Empty it as the owners' branches come in.

#include <vector>

namespace roundtrip {

struct TExpectedOpen
{
  const char *Window; // the catalogue's name of the window
  // The place as the difference names it, up to " [" ("(window)": it did
  // not come up as the program opens it; "(asked)": it showed a message).
  const char *Place;
  const char *Site;
  const char *Owner;
};

inline const std::vector<TExpectedOpen> KExpectedOpen = {
    // Census: bounds.
    {"TfrmSettings", "registry Software\\TERVANE\\Kwotix3\\Settings:PageMargin",
     "bounds shell/ui/frmsettings.cpp:648 (a margin of 70 clamped to 60 and written)", "SHELL"},
    // Census: lists.
    {"TfrmDokSet", "body /KwotixDokument/Numer",
     "list docwindows/ui/frmdokset.cpp:654-659 (a numbering not offered: renumbered)", "DOCHEAD"},
    {"TfrmDokSet", "body /KwotixDokument/Numer@num", "list docwindows/ui/frmdokset.cpp:654-659",
     "DOCHEAD"},
    {"TfrmDokSet", "body /KwotixDokument/Numer@numerid", "list docwindows/ui/frmdokset.cpp:654-659",
     "DOCHEAD"},
    {"TfrmDokSet", "body /KwotixDokument/Numer@size", "list docwindows/ui/frmdokset.cpp:654-659",
     "DOCHEAD"},
    // The header dialog renumbers first, and a number of -1 takes the
    // typed-number box instead of the numbering dialog.
    {"TfrmDokNumer", "(window)", "list docwindows/ui/frmdokset.cpp:654-659", "DOCHEAD"},
    {"TfrmNewDok", "setting DbMain:NewDokJezyk",
     "list docwindows/ui/frmnewdok.cpp:247 -> :301 (language 9 written as 0)", "DOCHEAD"},
    {"TfrmTowProp", "towar.gtu", "list masterdata/ui/frmtowprop.cpp:359 -> :418 (GTU 14 as 0)",
     "MASTER"},
    {"TfrmDokTowar", "body /KwotixDokument/Towar/Tow_GTU",
     "list docwindows/ui/frmdoktowar.cpp:391, :617 -> :858 (GTU 14 as 0)", "DOCLINES"},
    // Census: fallbacks.
    {"TfrmDokTowar", "body /KwotixDokument/Towar/Tow_JM2",
     "fallback docwindows/ui/frmdoktowar.cpp:388 (unit 1 written as unit 2)", "DOCLINES"},
    {"TfrmKurs.DokSet", "body /KwotixDokument/Waluta@data",
     "fallback masterdata/ui/frmkurs.cpp:158 -> :170 (no table number: today written)", "MASTER"},
    {"TfrmKurs", "file body /KwotixDokument/Waluta@data",
     "fallback masterdata/ui/frmkurs.cpp:158 -> :170", "MASTER"},

    // Found: the numbering dialog's OK moves the counter's last month and
    // year to today and empties its count (masterdata/ui/frmnumery.cpp:364
    // -> MoveLastMonthToNow :312-326).
    {"TfrmNumProp", "numer.last_month", "found masterdata/ui/frmnumery.cpp:364, :321", "DOCHEAD"},
    {"TfrmNumProp", "numer.last_year", "found masterdata/ui/frmnumery.cpp:364, :322", "DOCHEAD"},
    {"TfrmNumProp", "numer.last_month_num", "found masterdata/ui/frmnumery.cpp:364, :323",
     "DOCHEAD"},
    // Found: a group's empty remarks written as NULL (frmgrupy.cpp:308-309).
    {"TfrmGrupaProp", "grupa.uwagi", "found masterdata/ui/frmgrupy.cpp:309", "MASTER"},
    // Found: a new warehouse document, closed without OK, leaves its year's
    // counter row made (masterdata/stordok.cpp:116-150, no owner this round).
    {"TfrmStorageDok", "storedocnum.num", "found masterdata/stordok.cpp:141", "lead"},
    {"TfrmStorageDok", "storedocnum.num_id", "found masterdata/stordok.cpp:141", "lead"},
    {"TfrmStorageDok", "storedocnum.rok_mies", "found masterdata/stordok.cpp:141", "lead"},
    {"TfrmStorageDok", "storedocnum.stor_id", "found masterdata/stordok.cpp:141", "lead"},
    {"TfrmStorageDok", "storedocnum.stordoc_type", "found masterdata/stordok.cpp:141", "lead"},
    // Found: the inspector's text editor gives a CR LF text back with LF.
    {"TfrmInspectEditor", "setting DbMain:SprzedInfo",
     "found shell/ui/frmsettingsbrowser.cpp (the editor's text box)", "FIELDS"},
    // Found: "Anuluj" of the laboratory export is reported as an error of
    // the run (docwindows/ui/frmdokumenty2.cpp:1480-1491).
    {"TfrmKZBV_VDZI_XML_Export", "(asked)", "found docwindows/ui/frmdokumenty2.cpp:1487",
     "DOCLINES"},
};

} // namespace roundtrip
