#pragma once

#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/shell.h"

namespace shopvane {

// The CSV bytes of a table: the header's cells, then for each row its cells joined by "," and
// CR LF (the first row preceded by CR LF; no rows: the header alone). A cell holding a comma, a
// double quote or a line break is quoted with its quotes doubled; a cell starting with "=", "+",
// "@", "-", a tab or a carriage return gets a leading apostrophe, so a spreadsheet shows it
// instead of running it (a cell that reads wholly as a number, such as "-5", stays a number).
std::string CsvContent(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows);

// Writes the whole content beside path and only then puts it in path's place, so that a failed
// write (a full disk, a file too large) leaves an old file as it was. The part file is made new,
// never through anything lying at its name; a file replaced keeps its permission bits; a link at
// path stays and the file it leads to is replaced. path is in the file system's encoding. False
// when the file could not be written.
bool WriteWholeFile(const std::string& path, const std::string& content);

// Writes a table as CSV at the path the save dialog gave; a failed write is told, with the path.
void WriteTableFile(Controls& ui, const std::string& path, const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows);

// An analysis' answer table, as it stands when the button is clicked, at the path the save dialog
// gives; when the analysis has not answered yet, the message says so instead.
void ExportAnswerTable(Controls& ui, AnswerTable& table, const std::string& nothingYet);

}  // namespace shopvane
