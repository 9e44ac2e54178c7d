#pragma once
#include "UnitDM.h"

namespace desk {

// The desk's data module: the shared one plus the hour-glass the operator sees
// while the desk waits for the database.
class TDMDesk : public vm::TDM {
public:
    using vm::TDM::TDM;

    static void BeginWait();
    static void EndWait();
};

// BeginWait now, EndWait at scope end, whatever happens in between.
class WaitCursor {
public:
    WaitCursor() { TDMDesk::BeginWait(); }
    ~WaitCursor() { TDMDesk::EndWait(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace desk
