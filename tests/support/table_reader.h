#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "support/fixtures.h"

namespace shopvane::testing {

// A cell as an independent reader (Python's openpyxl or csv module) sees it; texts UTF-8.
struct ReadCell {
    std::string type;  // "str", "int", "float", "datetime"
    std::string value;
    std::string format;  // the number format ("General", "0.00", ...)
    std::string link;    // the hyperlink's target
    bool formula = false;
};

struct ReadTable {
    std::string frozen, filter;  // the first cell below the frozen panes, the autofilter's range
    bool boldTitles = false;
    std::map<std::pair<int, int>, ReadCell> cells;  // by (row, column), both from 1; blanks left out
    int rows = 0;                                   // the last row holding a cell

    const ReadCell& at(int row, int column) const {
        static const ReadCell blank{"blank", "", "", "", false};
        const auto found = cells.find({row, column});
        return found == cells.end() ? blank : found->second;
    }
};

// What export/read_table.py prints for kind, path and its further arguments; run by Debian's
// Python, which has openpyxl (python3-openpyxl), whatever other Python comes first on the PATH.
inline std::string RunTableReader(const std::string& kind, const std::string& path,
                                  const std::string& more = "") {
    const std::string out = path + ".read";
    const std::string command = "/usr/bin/python3 " SHOPVANE_TESTS_DIR "/export/read_table.py " + kind +
                                " '" + path + "' " + more + " > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string printed = ReadFile(out);
    std::remove(out.c_str());
    return printed;
}

// The reader is Linux's Python: a Windows build's suite leaves these checks to the Linux one, which
// reads the same writer's bytes.
#ifdef _WIN32
#define SHOPVANE_NEEDS_TABLE_READER() GTEST_SKIP() << "openpyxl runs under Linux only"
#else
#define SHOPVANE_NEEDS_TABLE_READER() static_cast<void>(0)
#endif

// Reads an exported file back: kind is "xlsx", "csv-gbk" or "csv-utf8".
inline ReadTable ReadBackTable(const std::string& kind, const std::string& path) {
    ReadTable table;
    std::istringstream lines(RunTableReader(kind, path));
    auto unescape = [](const std::string& field) {
        std::string text;
        for (std::size_t i = 0; i < field.size(); ++i) {
            if (field[i] != '\\' || i + 1 == field.size()) {
                text += field[i];
                continue;
            }
            const char e = field[++i];
            text += e == 't' ? '\t' : e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        }
        return text;
    };
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(unescape(line.substr(start, tab - start)));
        fields.push_back(unescape(line.substr(start)));
        if (fields[0] == "#") {
            table.frozen = fields.at(1);
            table.filter = fields.at(2);
            table.boldTitles = fields.at(3) == "1";
            continue;
        }
        const int row = std::stoi(fields.at(0)), column = std::stoi(fields.at(1));
        table.cells[{row, column}] = {fields.at(2), fields.at(3), fields.at(4), fields.at(5),
                                      fields.at(6) == "1"};
        table.rows = std::max(table.rows, row);
    }
    return table;
}

}  // namespace shopvane::testing
