#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace vmtest {

// A TCP relay on 127.0.0.1 to a local port that holds back every chunk it
// passes, each way, by `delay`: a client talking through port() meets a
// round trip of about twice that, as over a site's network.
class SlowLink {
public:
    SlowLink(int targetPort, std::chrono::microseconds delay);
    ~SlowLink();
    SlowLink(const SlowLink &) = delete;
    SlowLink &operator=(const SlowLink &) = delete;

    int port() const { return m_port; }

private:
    void acceptLoop();
    void pump(int from, int to);

    int m_targetPort;
    std::chrono::microseconds m_delay;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_pumps;
    std::thread m_accept;
};

} // namespace vmtest
