#pragma once

#include <string>

#include "text/table.h"
#include "ui/controls.h"
#include "ui/shell.h"

namespace shopvane {

// Writes a table in the type chosen at the path the save dialog gave; a failed write is told,
// with the path.
void WriteTableFile(Controls& ui, const std::string& path, FileType type, const Table& table);

// An analysis' answer table, as it stands when the button is clicked, at the path and in the type
// the save dialog gives; when the analysis has not answered yet, the message says so instead.
void ExportAnswerTable(Controls& ui, AnswerTable& answer, const std::string& nothingYet);

// A table at the path and in the type the save dialog gives; nothing when the seller cancels.
void ExportTable(Controls& ui, const Table& table);

}  // namespace shopvane
