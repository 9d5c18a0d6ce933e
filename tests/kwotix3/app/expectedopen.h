#pragma once

// What an untouched window may change, and why: the round trip lets
// exactly these differences pass (on both engines), and fails for a row
// that no longer shows one.

#include <vector>

namespace roundtrip {

struct TExpectedOpen
{
  const char *Window; // the catalogue's name of the window
  // The place as the difference names it, up to " [" ("(window)": it did
  // not come up as the program opens it; "(asked)": it showed a message).
  const char *Place;
  const char *Site;
};

inline const std::vector<TExpectedOpen> KExpectedOpen = {
    // A new warehouse document makes its year's counter row when it is
    // prepared (holding the next number, 1, and taking none), so closing
    // it without OK leaves that row.
    {"TfrmStorageDok", "storedocnum.num", "masterdata/stordok.cpp ReadStorageData"},
    {"TfrmStorageDok", "storedocnum.num_id", "masterdata/stordok.cpp ReadStorageData"},
    {"TfrmStorageDok", "storedocnum.rok_mies", "masterdata/stordok.cpp ReadStorageData"},
    {"TfrmStorageDok", "storedocnum.stor_id", "masterdata/stordok.cpp ReadStorageData"},
    {"TfrmStorageDok", "storedocnum.stordoc_type", "masterdata/stordok.cpp ReadStorageData"},
    // OK of the hand-number dialog is the hand setting itself: the number
    // held stays, now set by hand (no scheme fixes it at issuing).
    {"TfrmDokNumer", "body /KwotixDokument/Numer@manual", "docwindows/ui/frmdoknumer.cpp OK"},
    {"TfrmDokNumer", "body /KwotixDokument/Numer@numerid", "docwindows/ui/frmdoknumer.cpp OK"},
    // The same on a stored document of each kind family.
    {"TfrmDokNumer.Korekta", "kind body Korekta /KwotixDokument/Numer@manual",
     "docwindows/ui/frmdoknumer.cpp OK"},
    {"TfrmDokNumer.Korekta", "kind body Korekta /KwotixDokument/Numer@numerid",
     "docwindows/ui/frmdoknumer.cpp OK"},
    {"TfrmDokNumer.Zaliczkowa", "kind body Zaliczkowa /KwotixDokument/Numer@manual",
     "docwindows/ui/frmdoknumer.cpp OK"},
    {"TfrmDokNumer.Zaliczkowa", "kind body Zaliczkowa /KwotixDokument/Numer@numerid",
     "docwindows/ui/frmdoknumer.cpp OK"},
    {"TfrmDokNumer.Rozliczeniowa", "kind body Rozliczeniowa /KwotixDokument/Numer@manual",
     "docwindows/ui/frmdoknumer.cpp OK"},
    {"TfrmDokNumer.Rozliczeniowa", "kind body Rozliczeniowa /KwotixDokument/Numer@numerid",
     "docwindows/ui/frmdoknumer.cpp OK"},
    {"TfrmDokNumer.WZ", "kind body WZ /KwotixDokument/Numer@manual",
     "docwindows/ui/frmdoknumer.cpp OK"},
    {"TfrmDokNumer.WZ", "kind body WZ /KwotixDokument/Numer@numerid",
     "docwindows/ui/frmdoknumer.cpp OK"},
    // A new goods row is stored when its prices' or names' page is opened
    // (they need its id); with no name typed the page says so and stays.
    {"TfrmTowProp.New", "(asked)", "masterdata/ui/frmtowprop.cpp page change"},
    // OK of a line remembers its unit and rate for the next new line,
    // whatever the line.
    {"TfrmDokTowar", "setting RegForms:DefJM", "docwindows/ui/frmdoktowar.cpp done"},
    {"TfrmDokTowar", "setting RegForms:DefStawka", "docwindows/ui/frmdoktowar.cpp done"},
    {"TfrmDokTowarCenaCalc", "setting RegForms:DefJM", "docwindows/ui/frmdoktowar.cpp done"},
    {"TfrmDokTowarCenaCalc", "setting RegForms:DefStawka", "docwindows/ui/frmdoktowar.cpp done"},
    // The export says where it wrote the file.
    {"TfrmExportDok", "(asked)", "shell/ui/frmmainactions.cpp actExportPdfExecute"},
    // "Gotowe" asks before it issues the document.
    {"TfrmMakeOut", "(asked)", "docwindows/ui/vrreportdokform.cpp actMakeOut"},
    // "Anuluj" of the laboratory export ends the run with its abort listed
    // among the run's errors, which the box then shows.
    {"TfrmKZBV_VDZI_XML_Export", "(asked)", "docwindows/ui/frmdokumenty2.cpp ExportKzbv"},
};

} // namespace roundtrip
