#pragma once
#include "DeskTypes.h"
#include "Prompter.h"

#include <functional>

class QWidget;

namespace desk {

class TDMDesk;

// What every desk screen is handed by the one that opens it: the data module,
// the message boxes, the logged-in operator and the program's folder.
struct DeskContext {
    TDMDesk &dm;
    Prompter &prompter;
    QString exeDir;
    Operator op;
    // The export's save dialog and the viewer of its result; empty: the
    // desktop's own (tests put theirs here).
    std::function<QString(QWidget *parent, const QString &defaultName)> chooseSaveFile = {};
    std::function<void(const QString &file)> openFile = {};
};

} // namespace desk
