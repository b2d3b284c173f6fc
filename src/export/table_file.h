#pragma once

#include <optional>
#include <string>

#include "text/table.h"

namespace shopvane {

// The CSV bytes of a table (GBK): the column titles, then for each row its cells joined by "," and
// CR LF (the first row preceded by CR LF; no rows: the titles alone). A cell holding a comma, a
// double quote or a line break is quoted with its quotes doubled; a cell starting with "=", "+",
// "@", "-", a tab or a carriage return gets a leading apostrophe, so a spreadsheet shows it
// instead of running it (a cell that reads wholly as a number, such as "-5", stays a number).
std::string CsvBytes(const Table& table);
// The same cells as UTF-8, after a byte-order mark by which spreadsheets know the encoding.
std::string Utf8CsvBytes(const Table& table);
// The bytes of an Excel workbook of one sheet holding the table, its cells typed by their
// column's kind, texts always as strings (never formulas); the title row bold and frozen, with
// an autofilter. Nothing when the workbook could not be made; *unusableFolder then names the
// temporary folder when that was missing or could not be written (the workbook is made there).
std::optional<std::string> WorkbookBytes(const Table& table, std::string* unusableFolder = nullptr);

// Writes the whole content beside path and only then puts it in path's place, so that a failed
// write (a full disk, a file too large) leaves an old file as it was. The part file is made new,
// never through anything lying at its name; a file replaced keeps its permission bits; a link at
// path stays and the file it leads to is replaced. path is in the file system's encoding. False
// when the file could not be written.
bool WriteWholeFile(const std::string& path, const std::string& content);

}  // namespace shopvane
