#pragma once
#include "DisplayConfig.h"

#include <QString>

#include <functional>

namespace display {

// The full-screen notice's poll and scrolling, without the window.
class FullDisplayFlow {
public:
    FullDisplayFlow(const DisplayConfig &cfg, QString subjectList);

    // TimerSearchTimer: the active notices of the board's subjects joined by
    // CR LF, "网络异常，请检查网络！" when the poll failed, empty when none is
    // left (the window then closes).
    QString poll();
    int foundPolls() const { return m_foundPolls; }
    const QString &foundText() const { return m_foundText; }

    // The memo that moves up through the window.
    struct Memo {
        QString text;
        int top = 0;
        int height = 0;
    };
    // TimerMoveTimer: 20 pixels up per tick; a changed notice is taken up only
    // at the start of a pass. `lines(text)` counts the lines the memo shows.
    void scroll(int windowHeight, int lineHeight, const std::function<int(const QString &)> &lines);
    const Memo &memo() const { return m_memo; }

private:
    const DisplayConfig &m_cfg;
    QString m_subjectList;
    QString m_foundText;
    int m_foundPolls = 0;
    bool m_restart = true;
    Memo m_memo;
};

} // namespace display
