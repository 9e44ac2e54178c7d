#pragma once
#include <QByteArray>

#include <cstddef>
#include <deque>

namespace vm {

// A text waiting for the voice's thread, in the order it was given.
struct PendingText {
    QByteArray text;
    bool async = true;
    quint64 ticket = 0;
};

// Before an asynchronous text joins `queue`: with `maxPending` > 0, drops the
// oldest waiting asynchronous texts until fewer than `maxPending` wait, so that a
// flood of requests never queues hours of speech. A synchronous text is never
// dropped: its caller is waiting for it.
void makeRoomForAsync(std::deque<PendingText> &queue, std::size_t maxPending);

} // namespace vm
