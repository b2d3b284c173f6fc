#pragma once

#include <string>
#include <vector>

#include "export/table_file.h"
#include "ui/shell.h"

namespace shopvane {

// The result list's column titles (GBK), the CSV header's cells, and the header as CSV.
std::vector<std::string> ResultHeader();
std::string CsvHeader();

// The result list's rows as CSV, with its header (see export/table_file.h).
std::string CsvContent(const std::vector<std::vector<std::string>>& rows);

// The result list's handlers: clear, export, a header click (sorts by that column, ascending and
// descending in turn), a right click (the menu, once the collection has ended) and the menu's copy.
void ClearResults(Shell& shell);
void ExportCsv(Shell& shell);
void OnResultHeaderClicked(Shell& shell, int column);
void OnResultRightClicked(Shell& shell);
void CopyItemAddress(Shell& shell);

// Sorts a list by one column with the program's insertion order; every cell moves with its row.
// Returns the milliseconds it took.
long SortListByColumn(Controls& ui, Ctl list, int column, int kind = 0, bool caseSensitive = true,
                      bool ascending = true);

}  // namespace shopvane
