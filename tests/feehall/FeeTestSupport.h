#pragma once
#include "TestDb.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace feetest {

// A ticket row of today as the kiosk and the windows leave it; returns its id.
inline int addTicket(vm::DbConnection &db, int sequence, int subject = 0, int status = 0, int windowNum = 0,
                     const QString &name = QStringLiteral("张三"),
                     const QString &idCard = QStringLiteral("110101199001011234"),
                     const QString &date = QStringLiteral("CURRENT_DATE"))
{
    db.exec(QStringLiteral("insert into fee_stuinfo set Name=:n, IDCardNum=:d, FeeDate=%1, SortSequence=:q,"
                           " SubjectSelected=:s, Status=:t, WindowNum=:w")
                .arg(date),
            {{"n", name}, {"d", idCard}, {"q", sequence}, {"s", subject}, {"t", status}, {"w", windowNum}});
    return db.scalar(QStringLiteral("select LAST_INSERT_ID()")).toInt();
}

inline void setDivided(vm::DbConnection &db, bool divided)
{
    db.exec(QStringLiteral("update subject_divide set subject_divide=:v"), {{"v", divided ? 1 : 0}});
}

inline int intOf(vm::DbConnection &db, const QString &sql, const vm::SqlParams &params = {})
{
    return db.scalar(sql, params).toInt();
}

// Texts spoken by every voice the code under test creates, in order.
class SpeechLog {
public:
    SpeechLog() : m_path(m_dir.path() + QStringLiteral("/speech.txt"))
    {
        qputenv("VMQ_SPEECH_LOG", QFile::encodeName(m_path));
    }
    ~SpeechLog() { qunsetenv("VMQ_SPEECH_LOG"); }
    QStringList lines() const
    {
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace feetest
