#pragma once

#include <string>
#include <vector>

#include "ui/shell.h"

namespace shopvane {

// The CSV header, whatever the list's columns.
std::string CsvHeader();

// The file's bytes for these rows: the header, then for each row its cells joined by "," and
// CR LF (the first row preceded by CR LF; no rows: the header alone). A cell holding a comma, a
// double quote or a line break is quoted with its quotes doubled; a cell starting with "=", "+",
// "@", "-", a tab or a carriage return gets a leading apostrophe, so a spreadsheet shows it
// instead of running it (a cell that reads wholly as a number, such as "-5", stays a number).
std::string CsvContent(const std::vector<std::vector<std::string>>& rows);

// The result list's handlers: clear, export, a header click (sorts by that column, ascending and
// descending in turn), a right click (the menu, once the collection has ended) and the menu's copy.
void ClearResults(Shell& shell);
void ExportCsv(Shell& shell);
void OnResultHeaderClicked(Shell& shell, int column);
void OnResultRightClicked(Shell& shell);
void CopyItemAddress(Shell& shell);

// Writes the whole content beside path and only then puts it in path's place, so that a failed
// write (a full disk, a file too large) leaves an old file as it was. The part file is made new,
// never through anything lying at its name; a file replaced keeps its permission bits; a link at
// path stays and the file it leads to is replaced. path is in the file system's encoding. False
// when the file could not be written.
bool WriteWholeFile(const std::string& path, const std::string& content);

// Sorts a list by one column with the program's insertion order; every cell moves with its row.
// Returns the milliseconds it took.
long SortListByColumn(Controls& ui, Ctl list, int column, int kind = 0, bool caseSensitive = true,
                      bool ascending = true);

}  // namespace shopvane
