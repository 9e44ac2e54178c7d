#pragma once
#include "DeskTypes.h"

namespace desk {

class TDMDesk;
class Prompter;

// What every desk screen is handed by the one that opens it: the data module,
// the message boxes, the logged-in operator and the program's folder.
struct DeskContext {
    TDMDesk &dm;
    Prompter &prompter;
    QString exeDir;
    Operator op;
};

} // namespace desk
