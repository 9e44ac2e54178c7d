#pragma once
#include "FeeDisplayConfig.h"

#include "MovingLabel.h"

#include <QString>

namespace feedisplay {

// The bottom line (TimerMoveTimer): the calls of every window in one text, run
// CallTimes passes (at least one), then rebuilt from the database.
class FeeBottomLine {
public:
    // `dm` is the data module's connection, opened and closed by each fetch.
    FeeBottomLine(const FeeDisplayConfig &cfg, vm::DbConnection &dm);

    // One tick; `labelWidth` is the width of the text shown now (0 for none).
    const vm::MovingLabel &TimerMoveTimer(int labelWidth);
    const vm::MovingLabel &label() const { return m_label; }
    int passesDone() const { return m_passesDone; }

    // The text of today's called tickets; throws DbError.
    static QString callText(vm::DbConnection &conn);

private:
    void fetch();

    const FeeDisplayConfig &m_cfg;
    vm::DbConnection &m_dm;
    vm::MovingLabel m_label;
    int m_passesDone = 0;
    bool m_idle = true;
};

} // namespace feedisplay
