#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {
// Started by hand rather than by CTest: give the binary the environment CTest
// gives it (simulator libraries first on the loader path, the site's Bin folder,
// widgets offscreen) and start it again, since the loader reads its path only
// when a process starts.
void takeCTestEnvironment(char **argv)
{
    if (std::getenv("VMQ_SIM_DIR"))
        return;
    std::string path = VMQ_TEST_SIM_DIR ":" VMQ_TEST_SITE_BIN;
    if (const char *old = std::getenv("LD_LIBRARY_PATH"); old && *old)
        path += std::string(":") + old;
    setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    setenv("VMQ_SITE_BIN", VMQ_TEST_SITE_BIN, 1);
    setenv("VMQ_SIM_DIR", VMQ_TEST_SIM_DIR, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    execv("/proc/self/exe", argv);
    // Could not start again: run on with what the loader already has.
}
} // namespace

int main(int argc, char **argv)
{
    takeCTestEnvironment(argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
