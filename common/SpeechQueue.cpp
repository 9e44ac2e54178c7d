/*
 * Trims the pending speech queue before an asynchronous text joins it, never touching synchronous
 * texts.
 */
#include "SpeechQueue.h"

namespace vm {

void makeRoomForAsync(std::deque<PendingText> &queue, std::size_t maxPending)
{
    if (maxPending == 0)
        return;
    for (auto it = queue.begin(); queue.size() >= maxPending && it != queue.end();)
        it = it->async ? queue.erase(it) : std::next(it);
}

} // namespace vm
