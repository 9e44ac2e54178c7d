#pragma once
#include <QTableWidget>

namespace desk {

// A desk list grid: a first column without a field that shows the record
// number, then the data columns, drawn in the desk's colours.
class DeskGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit DeskGrid(const QStringList &headers, QWidget *parent = nullptr);

    // Replaces every row; each list holds the data columns' texts.
    void setRows(const QList<QStringList> &rows);
    // Index of the current record, -1 when there is none.
    int currentRecord() const;
    bool isEmpty() const { return rowCount() == 0; }
};

} // namespace desk
