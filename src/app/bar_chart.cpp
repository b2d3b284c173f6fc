#include "app/bar_chart.h"

#include <QGraphicsLayout>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace shopvane {

// The chart is handed to the base at construction: a view made without one builds a default
// chart that setChart() would leave behind.
BarChart::BarChart(QWidget* parent)
    : QChartView(new QChart, parent),
      m_series(new QBarSeries),
      m_set(new QBarSet(QStringLiteral("销售金额"))),
      m_xAxis(new QBarCategoryAxis),
      m_yAxis(new QValueAxis) {
    QChart* chart = this->chart();
    chart->setTitle(QString());
    chart->legend()->setVisible(true);
    chart->setAnimationOptions(QChart::NoAnimation);
    m_set->setColor(Qt::red);
    m_set->setSelectedColor(kMarkColour);
    m_set->setLabelColor(Qt::black);
    m_series->append(m_set);
    m_series->setLabelsVisible(true);
    m_series->setLabelsFormat(QStringLiteral("@value"));  // the "${v}" template: the bar's value
    m_series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    chart->addSeries(m_series);
    chart->addAxis(m_xAxis, Qt::AlignBottom);
    chart->addAxis(m_yAxis, Qt::AlignLeft);
    m_series->attachAxis(m_xAxis);
    m_series->attachAxis(m_yAxis);
    m_xAxis->setTitleText(QStringLiteral("价格区间"));
    m_yAxis->setTitleText(QStringLiteral("销售量均值"));
    m_yAxis->setLabelFormat(QStringLiteral("%.0f"));
    setRenderHint(QPainter::Antialiasing);
    m_labels.assign(10, QString());
    m_values.assign(10, 0);
    m_hints.assign(10, QString());
    m_marked.assign(10, false);
    m_margins = chart->margins();
    connect(m_set, &QBarSet::hovered, this, [this](bool on, int index) {
        if (on && index >= 0 && index < barCount() && !m_hints[static_cast<std::size_t>(index)].isEmpty())
            QToolTip::showText(QCursor::pos(), m_hints[static_cast<std::size_t>(index)], this);
        else
            QToolTip::hideText();
    });
    redraw();
}

void BarChart::setBarCount(int count) {
    const auto n = static_cast<std::size_t>(std::clamp(count, 1, kMaxBars));
    m_labels.resize(n);
    m_values.resize(n, 0);
    m_hints.resize(n);
    m_marked.resize(n, false);
    m_current = 0;
    redraw();
}

void BarChart::setCurrentBar(int index) { m_current = index >= 0 && index < barCount() ? index : 0; }

void BarChart::setCurrentLabel(const QString& label) {
    m_labels[static_cast<std::size_t>(m_current)] = label;
    redraw();
}

void BarChart::setCurrentValue(double value) {
    if (!(value >= 0)) value = 0;  // also catches NaN
    m_values[static_cast<std::size_t>(m_current)] = std::min(value, kMaxValue);
    redraw();
}

void BarChart::setCurrentMarked(bool marked) {
    m_marked[static_cast<std::size_t>(m_current)] = marked;
    redraw();
}

void BarChart::keepClearOf(QWidget* cover) {
    m_cover = cover;
    cover->installEventFilter(this);
    fitPlotArea();
}

bool BarChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_cover) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::Resize:
                fitPlotArea();
                break;
            default:
                break;
        }
    }
    return QChartView::eventFilter(watched, event);
}

void BarChart::makeCompact() {
    chart()->legend()->setVisible(false);
    QFont small = m_xAxis->labelsFont();
    small.setPixelSize(10);
    m_xAxis->setLabelsFont(small);
    m_yAxis->setLabelsFont(small);
    m_margins = QMargins(2, 2, 2, 2);
    chart()->layout()->setContentsMargins(0, 0, 0, 0);
    fitPlotArea();
}

void BarChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    fitPlotArea();
}

void BarChart::fitPlotArea() {
    // The chart's own margins, and on the right the room the cover takes with a gap before it.
    constexpr int kGap = 12;
    QMargins margins = m_margins;
    if (m_cover && m_cover->isVisibleTo(parentWidget()) && m_cover->parentWidget() == parentWidget() &&
        m_cover->geometry().intersects(geometry()))
        margins.setRight(std::max(margins.right(), geometry().right() - m_cover->geometry().left() + kGap));
    chart()->setMargins(margins);
}

void BarChart::setCurrentHint(const QString& hint) { m_hints[static_cast<std::size_t>(m_current)] = hint; }

void BarChart::setXTitle(const QString& title) { m_xAxis->setTitleText(title); }
void BarChart::setYTitle(const QString& title) { m_yAxis->setTitleText(title); }

void BarChart::setScaleMaximum(double maximum) {
    m_maximum = std::isnan(maximum) ? 0 : std::clamp(std::trunc(maximum), 0.0, kMaxValue);
    m_yAxis->setRange(0, m_maximum);
}

QString BarChart::xTitle() const { return m_xAxis->titleText(); }
QString BarChart::yTitle() const { return m_yAxis->titleText(); }
QString BarChart::seriesName() const { return m_set->label(); }

void BarChart::redraw() {
    // The category axis needs distinct names, but two bands may carry the same label (all prices
    // equal): an invisible suffix keeps them apart on screen.
    QStringList categories;
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        // A price range shows its two bounds on two lines, so ten of them fit side by side; a
        // label with a line break of its own (a date over its time) breaks there.
        QString shown = m_labels[i].toHtmlEscaped();
        if (shown.contains(QLatin1Char('\n')))
            shown.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        else if (const qsizetype dash = shown.indexOf(QLatin1Char('-'), 1); dash > 0)
            shown = shown.left(dash + 1) + QStringLiteral("<br>") + shown.mid(dash + 1);
        while (categories.contains(shown)) shown += QChar(0x200B);
        categories << shown;
    }
    m_xAxis->clear();
    m_xAxis->append(categories);
    QList<qreal> values(m_values.begin(), m_values.end());
    if (m_set->count() != values.size()) {
        m_set->remove(0, m_set->count());
        m_set->append(values);
    } else {
        for (qsizetype i = 0; i < values.size(); ++i)
            if (m_set->at(i) != values[i]) m_set->replace(i, values[i]);
    }
    m_yAxis->setRange(0, m_maximum);
    for (std::size_t i = 0; i < m_marked.size(); ++i) {
        if (m_marked[i] == m_set->isBarSelected(static_cast<int>(i))) continue;
        if (m_marked[i])
            m_set->selectBar(static_cast<int>(i));
        else
            m_set->deselectBar(static_cast<int>(i));
    }
}

}  // namespace shopvane
