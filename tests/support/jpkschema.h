#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The official JPK schemas the program ships, checked in the test process:
// every address a schema names is served from the shipped copy its catalog
// maps it to; nothing is read from the network or from outside the folder.
namespace kwtest {

// The folder of the schemas the program ships, with their catalog.
std::filesystem::path JpkDir();

// The schema check of a file's text against a shipped main schema (its file
// name, e.g. "Schemat_JPK_FA(4)_v1-0.xsd"): libxml2's error messages, empty
// when the file is valid.
std::vector<std::string> JpkSchemaErrors(const std::string &xml, const std::string &schemaFile);

// The same check by the xmllint program (--nonet, the shipped catalog), on a
// file: its output ends in "validates" for a valid file.
std::string JpkXmllint(const std::filesystem::path &file, const std::string &schemaFile);

} // namespace kwtest
