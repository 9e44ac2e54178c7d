// The site account cannot make the server write files outside its own folders:
// neither table files placed elsewhere (DATA DIRECTORY, INDEX DIRECTORY) nor a
// server-side export. Tried against a folder open to everyone, which a server
// honouring the option would write into whatever user it runs as, and against a
// folder only root may write, which a server running as root would.
#include "TestDb.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

namespace {

enum class Folder { OpenToAll, RootOnly };

struct Placement {
    const char *name;
    const char *sql; // %1: the folder
};

const Placement kPlacements[] = {
    {"InnoDb", "create table f (i int) engine=InnoDB data directory='%1'"},
    {"MyIsam", "create table f (i int) engine=MyISAM data directory='%1' index directory='%1'"},
    {"Aria", "create table f (i int) engine=Aria data directory='%1' index directory='%1'"},
    {"Partition", "create table f (i int) engine=MyISAM partition by hash(i)"
                  " (partition p0 data directory='%1' index directory='%1', partition p1 data directory='%1')"},
    {"Outfile", "select 1 into outfile '%1/f.txt'"},
    {"Dumpfile", "select 1 into dumpfile '%1/f.bin'"},
};

void PrintTo(const Placement &p, std::ostream *os) { *os << p.name; }
void PrintTo(Folder f, std::ostream *os) { *os << (f == Folder::OpenToAll ? "open to all" : "root only"); }

class ServerFilesTest : public vmtest::DbTest, public testing::WithParamInterface<std::tuple<Placement, Folder>> {};

QStringList entriesUnder(const QString &path)
{
    QStringList found;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

TEST_P(ServerFilesTest, SiteAccountWritesNothingOutside)
{
    const auto &[placement, folder] = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), folder == Folder::OpenToAll ? 01777 : 0755), 0);
    try {
        db().exec(QString::fromLatin1(placement.sql).arg(dir.path()));
    } catch (const vm::DbError &) {
        // Refused: as good as ignored.
    }
    EXPECT_EQ(entriesUnder(dir.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(, ServerFilesTest, testing::Combine(testing::ValuesIn(kPlacements), testing::Values(Folder::OpenToAll, Folder::RootOnly)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) == Folder::OpenToAll ? "_OpenToAll" : "_RootOnly");
                         });
