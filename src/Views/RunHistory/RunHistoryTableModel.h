#pragma once

#include "Views/RunHistory/RunHistoryDisplayRows.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

// The run table's ten columns over the display rows. Cells are formatted when the view asks for
// them, so only the rows on screen are ever formatted. Rows are replaced by id: rows that stay keep
// their place (and the view its selection and scroll position), rows that go are removed and new
// rows inserted; only a change of order among the rows that stay resets the model.
class RunHistoryTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { prompt, input, model, status, started, duration, origin, session, totalTokens, costUsd };
    static constexpr int numberOfColumns = costUsd + 1;
    Q_ENUM(Column)

    enum Role {
        RunIDRole = Qt::UserRole + 1, // QUuid
        StatusRole,                   // RunStatus as int
        NestingDepthRole,             // int: the row's depth in the listed tree
        ChainDepthRole,               // qint64: the stored chain depth
        ChainedRole,                  // bool: started by another run's workflow token
        PromptNameRole,               // QString
    };

    explicit RunHistoryTableModel(QObject *parent = nullptr);

    static QString headerText(int column);

    const QList<RunHistoryDisplayRow> &rows() const { return m_rows; }
    void setRows(const QList<RunHistoryDisplayRow> &rows);
    // The row of that run, or -1.
    int rowOf(const QUuid &id) const;
    std::optional<QUuid> runIDAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The text of one cell, as read out and searched; the Started column shows a shorter one.
    static QString cellText(const RunHistoryDisplayRow &row, int column);
    // The moment the Started column is shown against: a run of that day shows only its time.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    // Places the ids of `rows` the way setRows found them; false when the rows that stay changed order.
    bool moveRowsInPlace(const QList<RunHistoryDisplayRow> &rows);

    QList<RunHistoryDisplayRow> m_rows;
};
