#pragma once

#include <QChartView>

#include <string>
#include <vector>

class QBarSeries;
class QBarSet;
class QBarCategoryAxis;
class QValueAxis;

namespace shopvane {

// The bar chart: one red series, a label under each bar and its value on top, a value scale.
// Holds the settings the control operations write; the clamping rules live here.
class BarChart : public QChartView {
    Q_OBJECT

public:
    static constexpr int kMaxBars = 100;
    static constexpr double kMaxValue = 10'000'000;

    explicit BarChart(QWidget* parent = nullptr);

    void setBarCount(int count);    // 1..100; bar 0 becomes the current bar
    void setCurrentBar(int index);  // out of range selects bar 0
    void setCurrentLabel(const QString& label);
    void setCurrentValue(double value);        // negative or not a number: 0; above 10,000,000: 10,000,000
    void setCurrentHint(const QString& hint);  // shown while the pointer rests on the bar
    void setXTitle(const QString& title);
    void setYTitle(const QString& title);
    void setScaleMaximum(double maximum);  // 0..10,000,000
    void setCurrentMarked(bool marked);    // drawn in the recommendation's colour
    // A widget lying over the chart's upper right (the summary box): while it is shown, the bars
    // and their value labels keep to its left.
    void keepClearOf(QWidget* cover);
    // For a small chart: no legend, the series' values on the bars alone, and narrow margins.
    void makeCompact();

    int barCount() const { return static_cast<int>(m_labels.size()); }
    int currentBar() const { return m_current; }
    QString label(int bar) const { return m_labels.at(static_cast<std::size_t>(bar)); }
    QString hint(int bar) const { return m_hints.at(static_cast<std::size_t>(bar)); }
    double value(int bar) const { return m_values.at(static_cast<std::size_t>(bar)); }
    double scaleMaximum() const { return m_maximum; }
    bool marked(int bar) const { return m_marked.at(static_cast<std::size_t>(bar)); }
    QString xTitle() const;
    QString yTitle() const;
    QString seriesName() const;

    static inline const QColor kMarkColour{0xE6, 0x8A, 0x00};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void fitPlotArea();

    std::vector<QString> m_labels;
    std::vector<double> m_values;
    std::vector<QString> m_hints;
    std::vector<bool> m_marked;
    QWidget* m_cover = nullptr;
    QMargins m_margins;  // the chart's own
    int m_current = 0;
    double m_maximum = 100;
    QBarSeries* m_series;
    QBarSet* m_set;
    QBarCategoryAxis* m_xAxis;
    QValueAxis* m_yAxis;
};

}  // namespace shopvane
