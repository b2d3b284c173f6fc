#pragma once

#include <string>
#include <vector>

#include "collect/list_sort.h"
#include "text/table.h"
#include "ui/shell.h"

namespace shopvane {

// Rows of the result list as the table its exports write: its eight titled columns, each with the
// kind of its cells.
Table ResultTable(std::vector<std::vector<std::string>> rows);
// The result list's CSV header, and its rows as CSV (see export/table_file.h).
std::string CsvHeader();
std::string CsvContent(const std::vector<std::vector<std::string>>& rows);

// Refuses (with a box naming what, a UTF-8 verb such as "排序") what would move or replace rows
// under a collection, whose collector and lookups write rows by their index. True when refused.
bool RefuseWhileCollecting(Shell& shell, const char* what);

// The result list's handlers: clear, export, a header click (sorts by that column, ascending and
// descending in turn), a right click (the menu, once the collection has ended) and the menu's copy.
void ClearResults(Shell& shell);
void ExportResultList(Shell& shell);
void OnResultHeaderClicked(Shell& shell, int column);
void OnResultRightClicked(Shell& shell);
void CopyItemAddress(Shell& shell);

// Sorts a list by one column with the program's insertion order; every cell moves with its row.
// Returns the milliseconds it took.
long SortListByColumn(Controls& ui, Ctl list, int column, SortKind kind = SortKind::Numeric,
                      bool caseSensitive = true, bool ascending = true);

}  // namespace shopvane
