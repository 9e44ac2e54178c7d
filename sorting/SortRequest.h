#pragma once
#include "UnitCardReader.h"

#include <QString>

namespace sorting {

// Who a run is for: a card read (either reader kind) or a manual entry.
struct SortRequest {
    QString number;             // identity number as read or typed
    bool fromCard = false;
    QString typedName;          // manual entry
    int readerType = 0;         // IDReaderType of the read
    vm::TIDCardData card{};     // first reader kind
    QString sdtName;            // second reader kind

    // The name of a card read: the second reader's, or the card record's.
    QString cardName() const { return readerType != 0 ? sdtName : vm::cardName(card); }
};

// What the numbering gets from the run.
struct NumberingHandover {
    int rowId = 0;
    QString mockModel;          // student_mocklist.CarModel as text, empty off the list
    int quotaFound = 0;
    int quotaId = 0;
    int mockId = 0;
    int sortCarModel = 0;       // the run's SortCarModel
    const SortRequest *request = nullptr;
};

struct NumberingResult {
    int rowId = 0;
    int result = -1;   // -1 nothing done, 0 numbered, 1 the row had a number already
};

} // namespace sorting
