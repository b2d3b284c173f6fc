#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/table.h"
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
    std::string lower, upper;   // bounds as texts; the last band ends at the high text itself
    int count = 0;              // items in the band
    std::string total;          // their summed sales as text; empty for an empty band
    double mean = 0;            // total per item, the bar's value
    std::vector<double> sales;  // each item's count, for the ranking
};

// The bands ranked with the guard of analysis/ranking.h: the recommended band is the best one
// (the lowest in price on a tie); -1 when no band holds an item.
struct BandAdvice {
    std::vector<double> score;
    std::vector<int> rank;  // 1 for the best; 0 for an empty band
    int best = -1;
};
BandAdvice AdviseBands(const std::vector<PriceBand>& bands);
// "  推荐价格区间：12.5-39.5\r\n  共2件，平均每件销售120件；\r\n"
std::string RecommendationLines(const PriceBand& band);

// The bands as a table of texts (GBK) for export.
std::vector<TableColumn> BandTableColumns();
std::vector<std::string> BandTableRow(int band, const PriceBand& data, const BandAdvice& advice);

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

// Rows of (promotional price, sales, ID) as the bands take them: each item once, rows without a
// price left out.
std::vector<std::vector<std::string>> PricedItems(std::vector<std::vector<std::string>> rows);
// The recommended band of bandCount over such rows, "40-60"; empty when no band holds an item.
std::string BestBand(const std::vector<std::vector<std::string>>& items, int bandCount);

// The analysis thread: reads the result list, writes the chart and the summary box.
void PriceBandAnalysis(Shell& shell);

// The price tab's click (once the collection has ended), the analyse button, and the lowest
// price typed (it selects the custom range).
void StartPriceBandAnalysis(Shell& shell);
void OnAnalyseClicked(Shell& shell);
void OnLowestPriceChanged(Shell& shell);
// The tab's export button: the last analysis' bands as a file.
void ExportBandTable(Shell& shell);

}  // namespace shopvane
