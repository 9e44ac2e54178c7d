#pragma once
#include "Link.h"
#include "MemoryLine.h"
#include "PTR516.h"

#include <gtest/gtest.h>

#include <string>

namespace gatetest {

using ptr516::Bytes;
using ptr516::fromHex;
using ptr516::replyFrame;
using ptr516::toHex;

// The library on an in-memory line with port 1 open; sleeps and notices are
// recorded, not waited for or shown.
class Ptr516Line : public testing::Test {
protected:
    void SetUp() override
    {
        ptr516::resetPortState();
        ptr516::setSerialLine(&line);
        ptr516::setHost(&host);
        ASSERT_EQ(GX_InitCom(1, 13), 1);
        line.calls.clear();
    }
    void TearDown() override
    {
        ptr516::setSerialLine(nullptr);
        ptr516::setHost(nullptr);
        ptr516::resetPortState();
    }

    // The controller answers every frame with these bursts.
    void answer(std::vector<Bytes> bursts)
    {
        line.responder = [bursts](const Bytes &) { return bursts; };
    }
    void answer(const Bytes &reply) { answer(std::vector<Bytes>{reply}); }

    std::string lastFrame() const { return line.written.empty() ? std::string() : toHex(line.written.back()); }
    int count(const std::string &prefix) const
    {
        int n = 0;
        for (const auto &c : line.calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }

    ptr516::MemoryLine line;
    ptr516::RecordingHost host;
};

} // namespace gatetest
