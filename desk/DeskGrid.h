#pragma once
#include "RecordGrid.h"

namespace desk {

// The shared list grid as the desk lays it out: a 40-pixel record-number
// column and the last column filling the rest of the width.
class DeskGrid : public vm::RecordGrid {
    Q_OBJECT
public:
    explicit DeskGrid(const QStringList &headers, QWidget *parent = nullptr);

    // Index of the current record, -1 when there is none.
    int currentRecord() const { return currentRecordNumber() - 1; }
    bool isEmpty() const { return rowCount() == 0; }
};

} // namespace desk
