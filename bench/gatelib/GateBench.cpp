// Opens a door 1,000 times through the real termios line against ctrlsim on a
// pseudo-terminal, and sets the library's own time per operation beside what
// the same exchange costs on a 9600-baud line.
#include "PTR516.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that ctrlsim runs with this process's environment.
extern char **environ;

int main()
{
    constexpr int kPort = 7;
    constexpr int kOperations = 1000;
    constexpr double kLineBytes = 11 + 9;   // door frame and its reply
    // Each byte takes 10 bits on the line, so 20 bytes × 10 bits × 1000 / 9600 gives about 20.833
    // ms per operation, or about 48 operations a second.
    constexpr double kLineMsPerOp = kLineBytes * 10 * 1000 / 9600;

    // The process id in the path keeps two runs at once from sharing one link.
    const std::string link = "/tmp/bench_gatelib_com7." + std::to_string(getpid());
    const char *argv[] = {CTRLSIM_PATH, "--link", link.c_str(), nullptr};
    pid_t sim = 0;
    if (posix_spawn(&sim, CTRLSIM_PATH, nullptr, nullptr, const_cast<char **>(argv), environ) != 0) {
        std::perror("ctrlsim");
        return 1;
    }
    struct stat st{};
    // Waits up to 500 × 10 ms (5 s) for ctrlsim to create the link. lstat counts the link itself,
    // not what it points to. If the link never appears, the loop just ends and the run goes on.
    for (int i = 0; i < 500 && lstat(link.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Names the link as the device of port 7 in the environment before GX_InitCom opens the port.
    setenv("VMQ_COM7", link.c_str(), 1);

    int status = 1;
    // Success is GX_InitCom returning the port number itself. Anything else leaves status at 1.
    if (GX_InitCom(kPort, 13) != kPort) {
        std::fprintf(stderr, "GX_InitCom failed on %s\n", link.c_str());
    } else {
        // Twenty untimed warm-up openings; their results are ignored.
        for (int i = 0; i < 20; ++i)
            GX_MjOpenDoor(kPort, 1, 1, 10);
        int failures = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kOperations; ++i)
            failures += GX_MjOpenDoor(kPort, 1, 1, 10) != 0;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        GX_CloseCom(kPort);

        const double msPerOp = seconds * 1000 / kOperations;
        // Library time as a percentage of the line's time. For example, 0.5 ms per operation
        // against 20.833 ms gives 2.4%.
        const double share = 100 * msPerOp / kLineMsPerOp;
        std::printf("GX_MjOpenDoor x %d over a pseudo-terminal: %.0f ops/s, %.3f ms per operation, %d failed\n",
                    kOperations, kOperations / seconds, msPerOp, failures);
        std::printf("9600-baud line limit: %.1f ops/s, %.3f ms per operation (%g bytes x 10 bits)\n",
                    1000 / kLineMsPerOp, kLineMsPerOp, kLineBytes);
        std::printf("library overhead: %.2f%% of the line's time per operation (goal: under 5%%) %s\n", share,
                    share < 5 && failures == 0 ? "PASS" : "FAIL");
        // The exit status is 0 only when the share is under 5% and no operation failed.
        status = share < 5 && failures == 0 ? 0 : 1;
    }
    // ctrlsim is stopped and reaped on both branches, so no child outlives the run.
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    return status;
}
