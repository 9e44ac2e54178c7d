// ctrlsim: a door controller on the far end of a serial line, for tests and the
// demo. It answers the host's frames and logs each frame it received as one
// hex line.
//
//   ctrlsim [--link PATH | --device PATH] [--log FILE] [--address N] [--status N]
//           [--card HEX] [--silent] [--corrupt]
//
// Without --device it opens a pseudo-terminal, prints "ctrlsim: <slave path>"
// and, with --link, points PATH at the slave (set VMQ_COM<n> to it).
#include "ControllerSim.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

void makeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
}

bool writeAll(int fd, const ctrlsim::Bytes &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void logFrame(std::FILE *log, const ctrlsim::Bytes &frame)
{
    if (!log)
        return;
    for (std::size_t i = 0; i < frame.size(); ++i)
        std::fprintf(log, i ? " %02X" : "%02X", frame[i]);
    std::fputc('\n', log);
    std::fflush(log);
}

ctrlsim::Bytes parseHex(const char *text)
{
    ctrlsim::Bytes out;
    const std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i + 1 < n; i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(text + i, 2), nullptr, 16)));
    return out;
}

int usage()
{
    std::fprintf(stderr, "usage: ctrlsim [--link PATH | --device PATH] [--log FILE] [--address N] "
                         "[--status N] [--card HEX] [--silent] [--corrupt]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    ctrlsim::Behaviour behaviour;
    std::string link, device, logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--silent")
            behaviour.silent = true;
        else if (arg == "--corrupt")
            behaviour.corrupt = true;
        else if (arg == "--link" && hasValue)
            link = argv[++i];
        else if (arg == "--device" && hasValue)
            device = argv[++i];
        else if (arg == "--log" && hasValue)
            logPath = argv[++i];
        else if (arg == "--address" && hasValue)
            behaviour.address = std::atoi(argv[++i]);
        else if (arg == "--status" && hasValue)
            behaviour.status = std::atoi(argv[++i]);
        else if (arg == "--card" && hasValue)
            behaviour.card = parseHex(argv[++i]);
        else
            return usage();
    }

    int fd = -1;
    int slave = -1;
    if (!device.empty()) {
        fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) {
            std::perror(device.c_str());
            return 1;
        }
    } else {
        fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
            std::perror("posix_openpt");
            return 1;
        }
        const std::string slavePath = ptsname(fd);
        // Holding the slave open keeps the pair alive while the host closes and
        // re-opens its end, and lets the line be raw (no echo) from the start.
        slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        if (slave >= 0)
            makeRaw(slave);
        if (!link.empty()) {
            ::unlink(link.c_str());
            if (::symlink(slavePath.c_str(), link.c_str()) != 0) {
                std::perror(link.c_str());
                return 1;
            }
        }
        std::printf("ctrlsim: %s\n", slavePath.c_str());
        std::fflush(stdout);
    }
    makeRaw(fd);

    std::FILE *log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "a");
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    ctrlsim::ControllerSim sim(behaviour);
    std::uint8_t buf[512];
    while (!g_stop) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 200);
        if (r <= 0)
            continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EIO))
                continue;   // EIO: no slave open at the moment
            break;
        }
        for (const auto &frame : sim.feed(buf, static_cast<std::size_t>(n))) {
            logFrame(log, frame);
            const auto answer = sim.answer(frame);
            if (!answer.empty())
                writeAll(fd, answer);
        }
    }

    if (!link.empty())
        ::unlink(link.c_str());
    if (log)
        std::fclose(log);
    if (slave >= 0)
        ::close(slave);
    ::close(fd);
    return 0;
}
