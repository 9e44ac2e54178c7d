/*
 * Checks the kiosk's config-file reading and its settings dialog. readFeeSortConfig returns
 * Missing, NoServer or Ready and fills in the server; acceptConfigDialog checks the host, tries
 * the server, and writes the file only after the server answered. The fixture combines a test
 * database with a temporary config file, reached through path() and write().
 */
#include "FeeSortConfig.h"
#include "FeeTestSupport.h"

#include "ConfFile.h"
#include "IniFile.h"

#include <QFile>

using namespace feesort;

namespace {

class FeeSortConfigTest : public vmtest::DbTest, protected vmtest::ConfFile {};

TEST_F(FeeSortConfigTest, FileDecidesWhetherTheKioskStarts)
{
    QString server = QStringLiteral("stale");
    // With no file, the out-parameter is emptied rather than left at its stale value.
    EXPECT_EQ(readFeeSortConfig(path(), server), vm::ConfigRead::Missing);
    EXPECT_TRUE(server.isEmpty());
    write(QStringLiteral("[DEFAULT]\r\nserver = \r\n"));
    EXPECT_EQ(readFeeSortConfig(path(), server), vm::ConfigRead::NoServer) << "the kiosk ends without a window";
    write(QStringLiteral("[default]\r\nServer= 10.0.0.5 \r\n"));
    EXPECT_EQ(readFeeSortConfig(path(), server), vm::ConfigRead::Ready);
    EXPECT_EQ(server, QStringLiteral("10.0.0.5"));
}

TEST_F(FeeSortConfigTest, DialogChecksTheHostThenConnectsThenWrites)
{
    const std::unique_ptr<vm::DbConnection> dm = connect(QStringLiteral("dm"));
    const QString host = dm->settings().server;

    // A blank host is refused with a warning icon.
    vm::ConfigAccept r = acceptConfigDialog(QStringLiteral("  "), *dm, path());
    EXPECT_EQ(r.message, QStringLiteral("请填写服务器地址！"));
    EXPECT_TRUE(r.warningIcon);

    const int port = dm->settings().port;
    dm->settings().port = 1;
    r = acceptConfigDialog(host, *dm, path());
    EXPECT_EQ(r.message, QStringLiteral("服务器连接失败，请确认服务器地址是否正确！"));
    EXPECT_FALSE(r.warningIcon);
    EXPECT_FALSE(QFile::exists(path())) << "nothing is written before the server answered";

    dm->settings().port = port;
    // A key already in the file survives the write.
    write(QStringLiteral("[default]\r\nOther=kept\r\n"));
    r = acceptConfigDialog(host, *dm, path());
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_TRUE(dm->isOpen());
    const vm::IniFile ini(path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("default"), QStringLiteral("Server")), host);
    EXPECT_EQ(ini.ReadString(QStringLiteral("default"), QStringLiteral("Other")), QStringLiteral("kept"));
}

} // namespace
