// libFuzzer harness for the controller library's reply reading: the input is
// what the line brings (cut into two bursts) and which operation reads it.
// Caller buffers are heap blocks of exactly the documented size, so the
// address sanitizer sees any overrun.
#include "Link.h"
#include "MemoryLine.h"
#include "PTR516.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace ptr516;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static MemoryLine line;
    static RecordingHost host;
    // Runs once per process: it installs the memory line and recording host and opens port 1. If
    // that fails, every input is skipped.
    static const bool ready = [] {
        setSerialLine(&line);
        setHost(&host);
        return GX_InitCom(1, 13) == 1;
    }();
    if (!ready || size < 2)
        return 0;

    // The first byte picks one of ten operations. The second byte is where the line data splits
    // into two bursts, capped at the data length. The remaining bytes are what the line brings.
    const int operation = data[0] % 10;
    const std::size_t cut = std::min<std::size_t>(data[1], size - 2);
    const Bytes bytes(data + 2, data + size);
    const std::vector<Bytes> bursts = {Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
                                       Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end())};
    // Whatever the library writes, the line answers with the same two bursts.
    line.responder = [&bursts](const Bytes &) { return bursts; };
    // The static line and host keep records between inputs, so they are cleared to keep each run
    // independent.
    line.calls.clear();
    line.written.clear();
    host.sleeps.clear();
    host.notices.clear();

    const std::uint8_t in[16] = {};
    switch (operation) {
    case 0: {
        ReplyRecord record;
        line.flush(1, 0);
        line.arrive(bursts);
        // The reply area is 20 bytes or kRecordAreaMax, depending on the parity of the second
        // input byte.
        RecvFrame(1, record, data[1] % 2 ? 20 : kRecordAreaMax, 100);
        break;
    }
    case 1: { std::vector<unsigned char> out(30); GX_GetSysSt(1, 1, out.data()); break; }
    case 2: { std::vector<unsigned char> out(52); GX_GetDataIndex(1, 1, 0, out.data()); break; }
    case 3: { std::vector<unsigned char> out(7); GX_SetClk(1, 1, out.data()); break; }
    case 4: { std::vector<unsigned char> out(126); GX_ReadListRec(1, 1, 0, 1, out.data()); break; }
    case 5: {
        std::vector<unsigned char> out(10);
        // The first buffer byte is set to the second input byte modulo 10, a value from 0 to 9.
        out[0] = static_cast<unsigned char>(data[1] % 10);
        GX_IDRReadID(1, 1, out.data(), 100);
        break;
    }
    case 6: {
        std::vector<unsigned char> length(1), out(128);
        GX_Direct2SerilWithAck(1, 1, 1, in, length.data(), out.data());
        break;
    }
    case 7: { std::vector<unsigned char> out(1); GX_SearchAddr(1, out.data()); break; }
    case 8: GX_DownMulBlackList(1, 1, in, 1); break;
    default: GX_IDRSetAddr(1, 1, 2, 100); break;
    }
    return 0;
}
