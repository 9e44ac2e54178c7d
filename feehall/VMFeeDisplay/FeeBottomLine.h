#pragma once
#include "FeeDisplayConfig.h"

#include <QString>

namespace feedisplay {

inline constexpr int kScrollStep = 20;

// The bottom line's text and where it stands.
struct MovingLabel {
    QString text;
    int left = 0;
    bool visible = false;   // hidden until it first moves
};

// The bottom line (TimerMoveTimer): the calls of every window in one text, run
// CallTimes passes (at least one), then rebuilt from the database.
class FeeBottomLine {
public:
    // `dm` is the data module's connection, opened and closed by each fetch.
    FeeBottomLine(const FeeDisplayConfig &cfg, vm::DbConnection &dm);

    // One tick; `labelWidth` is the width of the text shown now (0 for none).
    const MovingLabel &TimerMoveTimer(int labelWidth);
    const MovingLabel &label() const { return m_label; }
    int passesDone() const { return m_passesDone; }

    // The text of today's called tickets; throws DbError.
    static QString callText(vm::DbConnection &conn);

private:
    void fetch();
    void move()
    {
        m_label.left -= kScrollStep;
        m_label.visible = true;
    }

    const FeeDisplayConfig &m_cfg;
    vm::DbConnection &m_dm;
    MovingLabel m_label;
    int m_passesDone = 0;
    bool m_idle = true;
};

} // namespace feedisplay
