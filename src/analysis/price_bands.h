#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/shell.h"

namespace shopvane {

// The range the data spans, as texts taken from the cells: the lowest and highest promotional
// price (low starts at "10000", so prices all above it keep it) and the largest sales count.
struct PriceRange {
    std::string low = "10000";
    std::string high;
    std::string topSales;
};

struct PriceBand {
    std::string lower, upper;  // bounds as texts; the last band ends at the high text itself
    int count = 0;             // items in the band
    std::string total;         // their summed sales as text; empty for an empty band
    double mean = 0;           // total per item, the bar's value
};

// rows: (promotional price text, sales text, ...).
PriceRange ScanPrices(const std::vector<std::vector<std::string>>& rows);
// Equal bands of floor((high - low) / bandCount); a price on a boundary belongs to the upper
// band, and the last band includes its upper bound.
std::vector<PriceBand> ComputeBands(const std::vector<std::vector<std::string>>& rows, const std::string& low,
                                    const std::string& high, int bandCount);
// "  图形1：有2家共销售240件；\r\n"
std::string SummaryLine(int band, const PriceBand& data);

// The characters of a text after full-width folding, one text each.
std::vector<std::string> SplitCharacters(std::string_view text);
// The top of the value scale for the largest sales count: 3721 -> 4000, 3421 -> 3500, 95 -> 100.
// A count of fewer than two digits gives 10.
int AxisMaximum(const std::string& topSales);

// The analysis thread: reads the result list, writes the chart and the summary box.
void PriceBandAnalysis(Shell& shell);

// The price tab's click (once the collection has ended), the analyse button, and the lowest
// price typed (it selects the custom range).
void StartPriceBandAnalysis(Shell& shell);
void OnAnalyseClicked(Shell& shell);
void OnLowestPriceChanged(Shell& shell);

}  // namespace shopvane
