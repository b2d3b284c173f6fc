/*
 * Draws a bar chart and answers where its parts lie. The layout is not stored: measure() derives
 * it from the widget's size, font, scale and covering widget whenever painting, barRect() or
 * barAt() asks, so what is drawn and what is hit agree. Bars are written through a cursor:
 * setBarCount() sizes four parallel vectors and puts the cursor on bar 0, setCurrentBar() moves
 * it, and the setCurrent methods write where it stands. Setters that change the picture end in
 * update(), which merely schedules a paintEvent(), so a burst of writes does not paint once per
 * write.
 */
#include "app/bar_chart.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace shopvane {

namespace {

constexpr int kTicks = 5;          // the scale's marks, 0 and the maximum included
constexpr double kBarShare = 0.5;  // of its category's width
constexpr int kCoverGap = 12;      // between the value labels and a widget lying over the chart
constexpr int kTickLength = 4;
constexpr int kLabelGap = 6;    // between the plot and the bars' labels, and the labels and the title
constexpr int kLabelLines = 2;  // room under each bar: a range's two bounds, a date over its time
const QColor kCardColour{Qt::white};
const QColor kGridColour{0xE3, 0xE3, 0xE3};
const QColor kAxisColour{0x8C, 0x8C, 0x8C};
const QColor kTextColour{Qt::black};

// With a plot 500 wide and 5 bars a category is 100 wide; bar 1 starts 100 * (1 + 0.25) = 125 from
// the plot's left and is 50 wide. A value over the maximum is cut to the plot's full height, and a
// maximum of 0 gives flat bars instead of a division by zero.
QRectF barIn(const QRectF& plot, int bars, int bar, double value, double maximum) {
    const double category = plot.width() / bars;
    const double height = maximum > 0 ? plot.height() * std::min(value, maximum) / maximum : 0;
    return QRectF(plot.left() + category * (bar + (1 - kBarShare) / 2), plot.bottom() - height,
                  category * kBarShare, height);
}

// A bar's value, centred just above it.
QRectF valueAbove(const QRectF& bar, const QString& text, const QFontMetricsF& labels) {
    const double width = labels.horizontalAdvance(text);
    return QRectF(bar.center().x() - width / 2, bar.top() - 2 - labels.height(), width, labels.height());
}

// The bars' labels under the plot and the gap before them.
double labelRowsHeight(const QFontMetricsF& labels) { return kLabelGap + kLabelLines * labels.height(); }

}  // namespace

// What measure() hands to paintEvent() and plotArea(). The ticks are values on the scale, not
// pixels, and the plot is empty when the widget leaves no room for it.
struct BarChart::Geometry {
    QRectF card;
    QRectF plot;
    QPointF legend;  // where the legend's square starts; none when compact
    QFont labels;
    QFont titles;
    std::vector<double> ticks;
};

// The four vectors must keep one length: barCount() looks at m_labels alone, and the others are
// read with the same index.
BarChart::BarChart(QWidget* parent) : QWidget(parent) {
    m_labels.assign(10, QString());
    m_values.assign(10, 0);
    m_hints.assign(10, QString());
    m_marked.assign(10, false);
}

void BarChart::setBarCount(int count) {
    // Clamped as an int first: a negative count turned into size_t would be huge.
    const auto n = static_cast<std::size_t>(std::clamp(count, 1, kMaxBars));
    m_labels.resize(n);
    m_values.resize(n, 0);
    m_hints.resize(n);
    m_marked.resize(n, false);
    m_current = 0;
    update();
}

// Keeps m_current a valid index, which is why the setCurrent methods index without a check.
void BarChart::setCurrentBar(int index) { m_current = index >= 0 && index < barCount() ? index : 0; }

void BarChart::setCurrentLabel(const QString& label) {
    m_labels[static_cast<std::size_t>(m_current)] = label;
    update();
}

void BarChart::setCurrentValue(double value) {
    if (!(value >= 0)) value = 0;  // also catches NaN
    m_values[static_cast<std::size_t>(m_current)] = std::min(value, kMaxValue);
    update();
}

void BarChart::setCurrentMarked(bool marked) {
    m_marked[static_cast<std::size_t>(m_current)] = marked;
    update();
}

// No update(): the hint is not painted, event() reads it when a tooltip is due.
void BarChart::setCurrentHint(const QString& hint) { m_hints[static_cast<std::size_t>(m_current)] = hint; }

void BarChart::setXTitle(const QString& title) {
    m_xTitle = title;
    update();
}

void BarChart::setYTitle(const QString& title) {
    m_yTitle = title;
    update();
}

void BarChart::setScaleMaximum(double maximum) {
    // NaN is caught first, as std::clamp would let it through. The fraction is dropped, so 99.9
    // becomes 99 and 0.5 leaves a scale of 0.
    m_maximum = std::isnan(maximum) ? 0 : std::clamp(std::trunc(maximum), 0.0, kMaxValue);
    update();
}

// The chart keeps a plain pointer and reads the cover's geometry in every measure(), so the cover
// must not be null and has to live as long as the chart is in use. The event filter tells the
// chart when to repaint.
void BarChart::keepClearOf(QWidget* cover) {
    m_cover = cover;
    cover->installEventFilter(this);
    update();
}

void BarChart::makeCompact() {
    m_compact = true;
    update();
}

// Watches without consuming: the base class's result lets the cover handle its event as usual.
// Show and Hide count too, since a hidden cover takes no room.
bool BarChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_cover) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::Resize:
                update();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString BarChart::valueText(double value) {
    // Six significant digits as a rule, but never an exponent: 1197.71, 179831, 7.5.
    const int whole = value >= 1 ? static_cast<int>(std::floor(std::log10(value))) + 1 : 1;
    // 1197.71 has 4 whole digits, so it gets 2 decimals; 179831 has 6 and gets none; a value below
    // 1 counts as one digit and gets 5. The max() keeps 10000000 with its eight digits from asking
    // for -2.
    QString text = QString::number(value, 'f', std::max(0, 6 - whole));
    // Zeros are stripped behind a decimal point alone, or 100000 would shrink to 1. 7.50000
    // becomes 7.5, and 7.00000 loses its point as well.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
}

QStringList BarChart::labelLines(int bar) const {
    // A price range shows its two bounds on two lines, so ten of them fit side by side; a label
    // with a line break of its own (a date over its time) breaks there.
    const QString& label = m_labels.at(static_cast<std::size_t>(bar));
    // Tested before the dash, because a date may hold dashes of its own.
    if (label.contains(QLatin1Char('\n'))) return label.split(QLatin1Char('\n'));
    // The search starts at 1, so a leading minus does not split the label. The dash stays on the
    // first line: "10-20" gives "10-" and "20".
    if (const qsizetype dash = label.indexOf(QLatin1Char('-'), 1); dash > 0)
        return {label.left(dash + 1), label.mid(dash + 1)};
    return {label};
}

QFont BarChart::labelFont() const {
    QFont labels = font();
    if (m_compact) labels.setPixelSize(10);
    return labels;
}

BarChart::Geometry BarChart::measure() const {
    Geometry g;
    g.labels = labelFont();
    g.titles = g.labels;
    g.titles.setBold(true);
    const QFontMetricsF labels(g.labels);
    const QFontMetricsF titles(g.titles);

    const double inset = m_compact ? 0 : 4;
    const double pad = m_compact ? 4 : 12;
    g.card = QRectF(rect()).adjusted(inset, inset, -inset, -inset);

    g.ticks.push_back(0);
    // A maximum of 100 gives the marks 0, 25, 50, 75 and 100; a maximum of 0 leaves the 0 alone.
    if (m_maximum > 0)
        for (int i = 1; i < kTicks; ++i) g.ticks.push_back(m_maximum * i / (kTicks - 1));
    double tickWidth = 0;
    for (const double tick : g.ticks)
        tickWidth = std::max(tickWidth, labels.horizontalAdvance(QString::number(tick, 'f', 0)));

    const double legendHeight = m_compact ? 0 : labels.height() + 10;
    const double left = g.card.left() + pad + titles.height() + 8 + tickWidth + 6;
    // One label line and 4 pixels stay free above the plot for the value of a full-height bar,
    // which valueAbove() puts 2 pixels over it.
    const double top = g.card.top() + pad + legendHeight + labels.height() + 4;
    // The cover counts only as a sibling of the chart, since both geometries are then in the same
    // parent's coordinates; subtracting x() turns its left edge into the chart's own. A cover at
    // 706 over a chart at 16 ends the plot at 706 - 16 - 12 = 678.
    double right = g.card.right() - pad;
    const double bottom = g.card.bottom() - pad - titles.height() - kLabelGap - labelRowsHeight(labels);
    // A widget lying over the chart takes the room from its left edge on, and a gap before it.
    if (m_cover && m_cover->isVisibleTo(parentWidget()) && m_cover->parentWidget() == parentWidget() &&
        m_cover->geometry().intersects(geometry()))
        right = std::min(right, double(m_cover->geometry().left() - x() - kCoverGap));
    // Sizes stop at 0 instead of turning negative; an empty plot tells paintEvent() and barAt()
    // that there is no room.
    g.plot = QRectF(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
    if (!m_compact) {
        const double legendWidth = 10 + 5 + labels.horizontalAdvance(m_seriesName);
        g.legend = QPointF(g.plot.center().x() - legendWidth / 2, g.card.top() + pad);
    }
    return g;
}

QRectF BarChart::plotArea() const { return measure().plot; }

QRectF BarChart::barRect(int bar) const { return barIn(plotArea(), barCount(), bar, value(bar), m_maximum); }

QRectF BarChart::valueRect(int bar) const {
    return valueAbove(barRect(bar), valueText(value(bar)), QFontMetricsF(labelFont()));
}

int BarChart::barAt(QPointF point) const {
    // The whole column of a bar answers, its label included: a short bar is hard to hit.
    const QRectF plot = plotArea();
    if (plot.isEmpty() || point.x() < plot.left() || point.x() >= plot.right() || point.y() < plot.top() ||
        point.y() > plot.bottom() + labelRowsHeight(QFontMetricsF(labelFont())))
        return -1;
    // In a plot 300 wide with 3 bars, a point 250 from its left gives 250 / 100, so bar 2. The
    // min() catches a quotient rounded up to the bar count just before the right edge.
    return std::min(barCount() - 1,
                    static_cast<int>((point.x() - plot.left()) / (plot.width() / barCount())));
}

bool BarChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int bar = barAt(help->pos());
        if (bar >= 0 && !hint(bar).isEmpty())
            QToolTip::showText(help->globalPos(), hint(bar), this, barRect(bar).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void BarChart::paintEvent(QPaintEvent*) {
    const Geometry g = measure();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath card;
    card.addRoundedRect(g.card, m_compact ? 3 : 6, m_compact ? 3 : 6);
    p.fillPath(card, kCardColour);
    if (g.plot.isEmpty()) return;
    const QFontMetricsF labels(g.labels);
    const QFontMetricsF titles(g.titles);
    const int bars = barCount();
    const double category = g.plot.width() / bars;

    // The grid, the scale and its marks.
    p.setFont(g.labels);
    for (const double tick : g.ticks) {
        const double y =
            m_maximum > 0 ? g.plot.bottom() - g.plot.height() * tick / m_maximum : g.plot.bottom();
        p.setPen(kGridColour);
        p.drawLine(QPointF(g.plot.left(), y), QPointF(g.plot.right(), y));
        p.setPen(kAxisColour);
        p.drawLine(QPointF(g.plot.left() - kTickLength, y), QPointF(g.plot.left(), y));
        p.setPen(kTextColour);
        const QString text = QString::number(tick, 'f', 0);
        p.drawText(QRectF(g.plot.left() - 8 - labels.horizontalAdvance(text), y - labels.height() / 2,
                          labels.horizontalAdvance(text), labels.height()),
                   Qt::AlignRight | Qt::AlignVCenter, text);
    }
    p.setPen(kGridColour);
    for (int i = 1; i < bars; ++i)
        p.drawLine(QPointF(g.plot.left() + category * i, g.plot.top()),
                   QPointF(g.plot.left() + category * i, g.plot.bottom()));
    // Drawn after the grid, or the grid line of the 0 mark would cover the axis.
    p.setPen(kAxisColour);
    p.drawLine(g.plot.bottomLeft(), g.plot.bottomRight());
    p.drawLine(g.plot.bottomLeft(), g.plot.topLeft());

    // The bars, their values above them and their labels below.
    for (int i = 0; i < bars; ++i) {
        const double v = value(i);
        const QRectF bar = barIn(g.plot, bars, i, v, m_maximum);
        p.fillRect(bar, marked(i) ? kMarkColour : kBarColour);
        p.setPen(kTextColour);
        const QString text = valueText(v);
        p.drawText(valueAbove(bar, text, labels), Qt::AlignCenter, text);
        const double column = g.plot.left() + category * i;
        p.setPen(kAxisColour);
        p.drawLine(QPointF(column + category / 2, g.plot.bottom()),
                   QPointF(column + category / 2, g.plot.bottom() + kTickLength));
        p.setPen(kTextColour);
        double y = g.plot.bottom() + kLabelGap;
        for (const QString& line : labelLines(i)) {
            p.drawText(QRectF(column, y, category, labels.height()), Qt::AlignHCenter | Qt::AlignTop,
                       labels.elidedText(line, Qt::ElideRight, category));
            y += labels.height();
        }
    }

    // The titles: the value scale's turned on its side, the categories' under their labels.
    p.setFont(g.titles);
    p.drawText(QRectF(g.plot.left(), g.plot.bottom() + labelRowsHeight(labels) + kLabelGap, g.plot.width(),
                      titles.height()),
               Qt::AlignHCenter | Qt::AlignTop, m_xTitle);
    // After the turn by -90 degrees the local x axis runs up the widget and y to the right, so the
    // plot's height becomes the width the text is centred in. Without the restore() the legend
    // would be turned too.
    p.save();
    p.translate(g.card.left() + (m_compact ? 4 : 12), g.plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-g.plot.height() / 2, 0, g.plot.height(), titles.height()), Qt::AlignCenter, m_yTitle);
    p.restore();

    if (!m_compact) {
        p.setFont(g.labels);
        p.fillRect(QRectF(g.legend.x(), g.legend.y() + (labels.height() - 10) / 2, 10, 10), kBarColour);
        p.drawText(QPointF(g.legend.x() + 15, g.legend.y() + labels.ascent()), m_seriesName);
    }
}

}  // namespace shopvane
