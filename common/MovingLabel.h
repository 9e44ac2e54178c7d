#pragma once
#include <QString>

namespace vm {

// A board text that scrolls from the right edge to the left, one step a tick.
struct MovingLabel {
    static constexpr int kScrollStep = 20;   // pixels per step

    QString text;
    int left = 0;
    bool visible = false;   // hidden until it first moves

    void step()
    {
        left -= kScrollStep;
        visible = true;
    }
};

} // namespace vm
