#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTimer>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace shopvane {

// A report-style list: rows of GBK cell texts under fixed columns. Texts are converted for
// display only when a view asks, so large lists stay cheap to fill.
class ListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The role of a cell's mark (a short text drawn in its corner).
    static constexpr int kMarkRole = Qt::UserRole + 1;

    ListModel(const QStringList& headers, std::vector<Qt::Alignment> alignments, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Which columns the user may edit in place.
    void setEditableColumns(std::vector<int> columns) { m_editable = std::move(columns); }

    int insertRow();            // appends an empty row, returns its index
    int appendRows(int count);  // appends count empty rows in one go, returns the first index or -1
    std::string cell(int row, int column) const;                              // empty when out of range
    void setCell(int row, int column, const std::string& text);               // ignored when out of range
    void setCellHint(int row, int column, const QString& hint, double heat);  // ignored when out of range
    QString cellHint(int row, int column) const;
    void setCellMark(int row, int column, const QString& mark);  // ignored when out of range
    QString cellMark(int row, int column) const;
    void clear();
    void removeListedRows(const std::vector<int>& rows);  // ascending; those out of range are ignored
    // Row k takes what row order[k] held; anything but an order of all the rows is ignored.
    void reorderRows(const std::vector<int>& order);
    std::vector<std::vector<std::string>> columns(const std::vector<int>& wanted) const;

private:
    void noteChanged(int row);  // the views hear of it with the next batch
    void flushChanges();

    QStringList m_headers;
    // Cell changes are announced to the views in batches: a list written by many threads at once
    // would otherwise be repainted for every single cell.
    QTimer m_changeTimer;
    int m_firstChanged = -1, m_lastChanged = -1;
    std::vector<Qt::Alignment> m_alignments;
    std::vector<int> m_editable;
    std::vector<std::vector<std::string>> m_rows;
    struct Hint {
        QString text;
        double heat = -1;
        QString mark;
    };
    std::map<std::pair<int, int>, Hint> m_hints;  // few cells have one: the time table's
};

}  // namespace shopvane
