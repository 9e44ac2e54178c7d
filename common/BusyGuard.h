#pragma once
#include <QTimer>

namespace vm {

// The busy flag of a kiosk or station handler. When the flag is free it is
// set and the handler's timer stopped for the guard's life; at scope end the
// flag is cleared and the timer started again (unless something already
// restarted it). When the flag was already set the guard owns nothing and
// converts to false: the handler returns at once.
class BusyGuard {
public:
    BusyGuard(bool &busy, QTimer *timer = nullptr)
        : m_busy(busy)
        , m_timer(timer)
        , m_owned(!busy)
    {
        if (!m_owned)
            return;
        if (m_timer)
            m_timer->stop();
        m_busy = true;
    }
    ~BusyGuard()
    {
        if (!m_owned)
            return;
        m_busy = false;
        if (m_timer && !m_timer->isActive())
            m_timer->start();
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

    explicit operator bool() const { return m_owned; }

private:
    bool &m_busy;
    QTimer *m_timer;
    bool m_owned;
};

} // namespace vm
