#pragma once

#include <string>
#include <vector>

namespace shopvane {

// What a column's cells hold, so that a workbook can write them typed. A cell that does not read
// wholly as its column's kind (an empty cell, an error text) is written as the text it is.
enum class CellKind {
    Text,
    Integer,   // a whole number of up to 15 digits; longer digit strings (item IDs) stay text
    Decimal,   // any number, shown as it reads
    Money,     // a number shown with two decimals
    DateTime,  // "Y/M/D h:m:s" or "Y-M-D h:m:s" (the time may be h:m)
    Link,      // an http(s) address
};

struct TableColumn {
    std::string title;  // GBK
    CellKind kind = CellKind::Text;
    int width = 10;  // characters, for a workbook's column
};

// A table as the program exports it: GBK texts under titled columns, row by row.
struct Table {
    std::vector<TableColumn> columns;
    std::vector<std::vector<std::string>> rows;
};

}  // namespace shopvane
