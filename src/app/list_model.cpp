/*
 * Holds a table of byte-string cells for Qt's views and converts them to Qt text when a view asks.
 * Tooltips, heat colours and marks live apart from the cells, in a map keyed by row and column, so
 * whatever renumbers rows must rekey that map as well. Cell writes only widen a span of changed
 * rows, which a timer announces in one signal, while inserting, removing and clearing rows is
 * announced at once.
 */
#include "app/list_model.h"

#include <QColor>

#include <algorithm>

#include "app/qt_text.h"

namespace shopvane {

namespace {
constexpr int kChangeBatchMs = 40;
}  // namespace

// alignments needs an entry for each header: data() indexes it by column without a check.
ListModel::ListModel(const QStringList& headers, std::vector<Qt::Alignment> alignments, QObject* parent)
    : QAbstractTableModel(parent), m_headers(headers), m_alignments(std::move(alignments)) {
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(kChangeBatchMs);
    connect(&m_changeTimer, &QTimer::timeout, this, &ListModel::flushChanges);
}

// The changes are kept as one span: writes to rows 3 and 90 announce 3 to 90. A running timer is
// not restarted, so a steady stream of writes still reaches the view after each interval instead
// of being put off until it stops.
void ListModel::noteChanged(int row) {
    m_firstChanged = m_firstChanged < 0 ? row : std::min(m_firstChanged, row);
    m_lastChanged = std::max(m_lastChanged, row);
    if (!m_changeTimer.isActive()) m_changeTimer.start();
}

void ListModel::flushChanges() {
    // -1 stands for no pending change, as when clear() ran while the timer was going.
    if (m_firstChanged < 0) return;
    const int last = std::min(m_lastChanged, rowCount() - 1);
    if (m_firstChanged <= last)
        emit dataChanged(index(m_firstChanged, 0), index(last, columnCount() - 1),
                         {Qt::DisplayRole, Qt::EditRole});
    m_firstChanged = m_lastChanged = -1;
}

// A table's cells have no children, so a valid parent has no rows; columnCount answers likewise.
int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_headers.size();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return ToQt(
                m_rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())]);
        case Qt::ToolTipRole:
        case Qt::BackgroundRole: {
            const auto hint = m_hints.find({index.row(), index.column()});
            if (hint == m_hints.end()) return {};
            if (role == Qt::ToolTipRole) return hint->second.text.isEmpty() ? QVariant() : hint->second.text;
            // A negative heat means no colour: the cell keeps the view's own background.
            if (hint->second.heat < 0) return {};
            // From a pale yellow for the coolest slots to a strong red for the hottest.
            const double heat = std::min(1.0, hint->second.heat);
            // Heat 0 gives hue 55° at saturation 0.12, 0.5 gives 27.5° at 0.47, and 1 or more
            // gives hue 0° at 0.82.
            return QColor::fromHsvF(static_cast<float>((1 - heat) * 55.0 / 360.0),
                                    static_cast<float>(0.12 + 0.7 * heat), 1.0f);
        }
        case kMarkRole: {
            const auto hint = m_hints.find({index.row(), index.column()});
            return hint == m_hints.end() || hint->second.mark.isEmpty() ? QVariant() : hint->second.mark;
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(m_alignments[static_cast<std::size_t>(index.column())] |
                                       Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headers.size())
        return m_headers[section];
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Views open an editor only where this flag is set; setCell writes the other columns
    // regardless.
    if (index.isValid() &&
        std::find(m_editable.begin(), m_editable.end(), index.column()) != m_editable.end())
        f |= Qt::ItemIsEditable;
    return f;
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    // An edit takes the same path as a program's write, so it too is announced with the next
    // batch.
    setCell(index.row(), index.column(), FromQt(value.toString()));
    return true;
}

int ListModel::insertRow() {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_rows.emplace_back(static_cast<std::size_t>(m_headers.size()));
    endInsertRows();
    return row;
}

// Adds all the rows under a single insert notice, which spares the view one update per row.
// Returns the index of the first new row, or -1 when there is nothing to add.
int ListModel::appendRows(int count) {
    if (count <= 0) return -1;
    const int first = rowCount();
    beginInsertRows({}, first, first + count - 1);
    m_rows.resize(m_rows.size() + static_cast<std::size_t>(count),
                  std::vector<std::string>(static_cast<std::size_t>(m_headers.size())));
    endInsertRows();
    return first;
}

std::string ListModel::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void ListModel::setCell(int row, int column, const std::string& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    std::string& target = m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    // Writing the same text again costs no repaint.
    if (target == text) return;
    target = text;
    noteChanged(row);
}

void ListModel::setCellHint(int row, int column, const QString& hint, double heat) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    // Creates the entry if there is none; a mark already on the cell stays, as setCellMark in turn
    // leaves the text and heat.
    Hint& h = m_hints[{row, column}];
    h.text = hint;
    h.heat = heat;
    noteChanged(row);
}

void ListModel::setCellMark(int row, int column, const QString& mark) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    m_hints[{row, column}].mark = mark;
    noteChanged(row);
}

QString ListModel::cellMark(int row, int column) const {
    const auto hint = m_hints.find({row, column});
    return hint == m_hints.end() ? QString() : hint->second.mark;
}

QString ListModel::cellHint(int row, int column) const {
    const auto hint = m_hints.find({row, column});
    return hint == m_hints.end() ? QString() : hint->second.text;
}

// order[k] is the present index of the row that goes to place k. The inverse is built for the
// hints: order {2, 0, 1} gives newIndexOf {1, 2, 0}, so a hint on row 0 moves to row 1.
void ListModel::reorderRows(const std::vector<int>& order) {
    const int rows = rowCount();
    if (static_cast<int>(order.size()) != rows || rows == 0) return;
    std::vector<int> newIndexOf(static_cast<std::size_t>(rows), -1);
    for (int k = 0; k < rows; ++k) {
        const int from = order[static_cast<std::size_t>(k)];
        // With the size already checked, an index out of range or named twice is all that can keep
        // order from being a permutation. Nothing has been changed yet, so the table stays as it
        // was.
        if (from < 0 || from >= rows || newIndexOf[static_cast<std::size_t>(from)] >= 0)
            return;  // no order of them
        newIndexOf[static_cast<std::size_t>(from)] = k;
    }
    // Copied in their new order, not moved: the rows' cells lie in memory in the order they are
    // read afterwards (an export of 100,000 rows reads moved ones at half the speed).
    std::vector<std::vector<std::string>> reordered;
    reordered.reserve(m_rows.size());
    for (const int from : order) reordered.push_back(m_rows[static_cast<std::size_t>(from)]);
    m_rows = std::move(reordered);
    std::map<std::pair<int, int>, Hint> hints;
    for (auto& [at, hint] : m_hints)
        hints[{newIndexOf[static_cast<std::size_t>(at.first)], at.second}] = std::move(hint);
    m_hints = std::move(hints);
    // The two calls stretch the span over the whole table. The rows are announced as changed, not
    // as moved, so a view's selection stays at its row numbers.
    noteChanged(0);
    noteChanged(rows - 1);
}

void ListModel::clear() {
    if (m_rows.empty()) return;
    beginResetModel();
    m_rows.clear();
    m_hints.clear();
    // The pending span refers to rows that are gone; a timer still running then finds nothing to
    // announce.
    m_firstChanged = m_lastChanged = -1;
    endResetModel();
}

// Expects ascending row numbers. One that is out of range, repeated or lower than the last one
// accepted is skipped: {1, 3, 2, 4} removes 1, 3 and 4.
void ListModel::removeListedRows(const std::vector<int>& rows) {
    flushChanges();  // the batch's row numbers would point elsewhere after the removal
    std::vector<int> gone;
    for (const int row : rows)
        if (row >= 0 && row < rowCount() && (gone.empty() || row > gone.back())) gone.push_back(row);
    // From the last run of neighbours to the first: the rows before a run keep their numbers.
    for (std::size_t end = gone.size(); end > 0;) {
        // Finds where the run of neighbours ending at end - 1 starts, so that each run costs one
        // notice and one erase. For {1, 3, 4} that is 3 to 4 first, then 1.
        std::size_t start = end - 1;
        while (start > 0 && gone[start - 1] == gone[start] - 1) --start;
        beginRemoveRows({}, gone[start], gone[end - 1]);
        // beginRemoveRows takes the last row inclusively, erase takes the end exclusively, hence
        // the + 1.
        m_rows.erase(m_rows.begin() + gone[start], m_rows.begin() + gone[end - 1] + 1);
        endRemoveRows();
        end = start;
    }
    // A hint moves up with its row, by the rows removed before it.
    std::map<std::pair<int, int>, Hint> hints;
    for (auto& [at, hint] : m_hints) {
        // The distance to this position is the number of removed rows above the hint: with 1, 3
        // and 4 gone, a hint on row 5 has three before it and lands on row 2. A hint on a removed
        // row is dropped.
        const auto before = std::lower_bound(gone.begin(), gone.end(), at.first);
        if (before != gone.end() && *before == at.first) continue;
        hints[{at.first - static_cast<int>(before - gone.begin()), at.second}] = std::move(hint);
    }
    m_hints = std::move(hints);
}

std::vector<std::vector<std::string>> ListModel::columns(const std::vector<int>& wanted) const {
    std::vector<std::vector<std::string>> out;
    out.reserve(m_rows.size());
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        std::vector<std::string>& row = out.emplace_back();
        row.reserve(wanted.size());
        // cell() answers an unknown column with empty text, so each row has exactly as many
        // entries as wanted, in its order.
        for (int c : wanted) row.push_back(cell(static_cast<int>(r), c));
    }
    return out;
}

}  // namespace shopvane
