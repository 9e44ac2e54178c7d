#pragma once
#include "DbConnection.h"

#include <gtest/gtest.h>

#include <memory>

namespace vmtest {

// Port of the private test server: VMQ_TEST_DB_PORT, else the port file the
// test script leaves beside the server's data.
int testDbPort();
// 127.0.0.1, the test port and this test's own database.
vm::DbSettings testDbSettings();

// Each test gets a fresh database made from the schema file. Its name is put into
// VMQ_DATABASE, so every connection the code under test makes (and every program
// a test starts) lands in it.
class DbTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A further connection to the test database (another "program").
    std::unique_ptr<vm::DbConnection> connect(const QString &name = {});
    // The test's own connection, for arranging and checking rows.
    vm::DbConnection &db() { return *m_db; }
    const QString &databaseName() const { return m_name; }

private:
    QString m_name;
    std::unique_ptr<vm::DbConnection> m_db;
};

// Makes `name` a fresh database from the schema file and points VMQ_DATABASE at
// it, so that every connection made afterwards lands there. Throws DbError.
void createSchemaDatabase(const QString &name);
void dropDatabase(const QString &name);
// For benchmarks: false (with a message) when no test server is running.
bool haveTestServer();

// Loads a schema-like file of ";"-ended statements ("--" comment lines skipped).
void loadSqlFile(vm::DbConnection &conn, const QString &path);

} // namespace vmtest
