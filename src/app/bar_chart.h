#pragma once

#include <QWidget>

#include <string>
#include <vector>

namespace shopvane {

// The bar chart: one red series, a label under each bar and its value on top, a value scale.
// Holds the settings the control operations write; the clamping rules live here. Drawn with
// QPainter: a chart needs no more than bars, text and lines.
class BarChart : public QWidget {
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
    // For a small chart: no legend, smaller labels and narrow margins.
    void makeCompact();

    int barCount() const { return static_cast<int>(m_labels.size()); }
    int currentBar() const { return m_current; }
    QString label(int bar) const { return m_labels.at(static_cast<std::size_t>(bar)); }
    QString hint(int bar) const { return m_hints.at(static_cast<std::size_t>(bar)); }
    double value(int bar) const { return m_values.at(static_cast<std::size_t>(bar)); }
    double scaleMaximum() const { return m_maximum; }
    bool marked(int bar) const { return m_marked.at(static_cast<std::size_t>(bar)); }
    QString xTitle() const { return m_xTitle; }
    QString yTitle() const { return m_yTitle; }
    QString seriesName() const { return m_seriesName; }

    // Where things are drawn, in the widget's coordinates, at its present size.
    QRectF plotArea() const;
    QRectF barRect(int bar) const;
    QRectF valueRect(int bar) const;  // the bar's value label
    // The lines under a bar: a price range's two bounds, or a label's own lines.
    QStringList labelLines(int bar) const;
    QFont labelFont() const;
    static QString valueText(double value);

    static inline const QColor kBarColour{Qt::red};
    static inline const QColor kMarkColour{0xE6, 0x8A, 0x00};

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Geometry;
    Geometry measure() const;        // where everything goes at the present size
    int barAt(QPointF point) const;  // -1 where there is none

    std::vector<QString> m_labels;
    std::vector<double> m_values;
    std::vector<QString> m_hints;
    std::vector<bool> m_marked;
    QString m_xTitle = QStringLiteral("价格区间");
    QString m_yTitle = QStringLiteral("销售量均值");
    QString m_seriesName = QStringLiteral("销售金额");
    QWidget* m_cover = nullptr;
    bool m_compact = false;
    int m_current = 0;
    double m_maximum = 100;
};

}  // namespace shopvane
