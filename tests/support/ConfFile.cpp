/*
 * Writes a settings file's text encoded as GBK; if the file cannot be opened, a test failure is
 * recorded and the path is still returned.
 */
#include "ConfFile.h"

#include "Gbk.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vmtest {

QString ConfFile::write(const QString &text) const
{
    QFile f(path());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path().toStdString();
    f.write(vm::toGbk(text));
    return path();
}

} // namespace vmtest
