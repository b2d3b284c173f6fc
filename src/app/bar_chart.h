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

    int barCount() const { return static_cast<int>(m_labels.size()); }
    int currentBar() const { return m_current; }
    QString label(int bar) const { return m_labels.at(static_cast<std::size_t>(bar)); }
    QString hint(int bar) const { return m_hints.at(static_cast<std::size_t>(bar)); }
    double value(int bar) const { return m_values.at(static_cast<std::size_t>(bar)); }
    double scaleMaximum() const { return m_maximum; }
    QString xTitle() const;
    QString yTitle() const;
    QString seriesName() const;

private:
    void redraw();

    std::vector<QString> m_labels;
    std::vector<double> m_values;
    std::vector<QString> m_hints;
    int m_current = 0;
    double m_maximum = 100;
    QBarSeries* m_series;
    QBarSet* m_set;
    QBarCategoryAxis* m_xAxis;
    QValueAxis* m_yAxis;
};

}  // namespace shopvane
