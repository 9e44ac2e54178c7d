#pragma once
#include <QTableWidget>

namespace vm {

// The list grid of the desk's screens and of the kiosks' row choosers: a
// first column without a field that shows the record number (black 9-point
// text centred by the 6-pixel-per-digit rule, 2 pixels below the cell top,
// on 15785422), and data cells in black 9-point text on 12710143 when the
// cell or its row is selected, otherwise white for odd records and 16644855
// for even ones (colours as 0x00BBGGRR). A text wider than its cell ends in
// "…"; the whole of it is the cell's tooltip.
class RecordGrid : public QTableWidget {
    Q_OBJECT
public:
    // `headers` are the data columns' titles; the record-number column comes first.
    explicit RecordGrid(const QStringList &headers, QWidget *parent = nullptr);

    // Replaces every row; each list holds the data columns' texts. The first
    // record becomes current.
    void setRows(const QList<QStringList> &rows);
    // 1-based number of the current record, 0 when there is none.
    int currentRecordNumber() const;

    // A data cell's text as drawn at its column's present width: cut to it
    // with "…" where it is longer. The whole text is the cell's tooltip.
    QString shownText(int row, int column) const;
};

} // namespace vm
