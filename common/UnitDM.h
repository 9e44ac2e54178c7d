#pragma once
#include "DbConnection.h"

namespace vm {

// The data module every program holds exactly one of: the process's connection
// to the shared database, with server and port from the desk's shared file.
class TDM : public DbConnection {
public:
    static constexpr const char *kConnectionName = "MyConnection";

    // DataModuleCreate: reads "\conf\VMQueue.conf" of the site that holds
    // `exeDir` (a missing file reads as empty); does not connect.
    explicit TDM(const QString &exeDir);
    TDM();   // from the running program's folder

    DbConnection &MyConnection() { return *this; }
    void DataModuleCreate(const QString &exeDir);
};

// The program-wide data module, set by each program's start-up.
extern TDM *DM;

} // namespace vm
