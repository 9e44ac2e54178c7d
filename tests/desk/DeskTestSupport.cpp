#include "DeskTestSupport.h"

namespace desktest {

int addCandidate(vm::DbConnection &db, const Candidate &c)
{
    db.exec(QStringLiteral(
                "insert into student_info set `Name`=:n, IDCardNum=:id, IDCardNumEX=:id, TestDate=CURRENT_DATE, "
                "TestSub=:sub, CarType=:ct, CarModel=:cm, KSCC=:k, SortSequence=:s, SignInSequence=:si, "
                "CanVerify=:cv, HasVerify=:hv"),
            {{QStringLiteral("n"), c.name},
             {QStringLiteral("id"), c.idCardNum},
             {QStringLiteral("sub"), c.testSub},
             {QStringLiteral("ct"), c.carType.isNull() ? QStringLiteral("") : c.carType},
             {QStringLiteral("cm"), c.carModel},
             {QStringLiteral("k"), c.kscc},
             {QStringLiteral("s"), c.sortSequence},
             {QStringLiteral("si"), c.signInSequence},
             {QStringLiteral("cv"), c.canVerify},
             {QStringLiteral("hv"), c.hasVerify}});
    return db.scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
}

QList<int> addSignedIn(vm::DbConnection &db, int n, int testSub, const QString &carType, int carModel, int kscc,
                       int firstSequence)
{
    QList<int> ids;
    for (int i = 0; i < n; ++i) {
        Candidate c;
        c.name = QStringLiteral("考生%1").arg(firstSequence + i);
        c.idCardNum = QStringLiteral("11010119900101%1").arg(firstSequence + i, 4, 10, QLatin1Char('0'));
        c.testSub = testSub;
        c.carType = carType;
        c.carModel = carModel;
        c.kscc = kscc;
        c.sortSequence = firstSequence + i;
        c.signInSequence = firstSequence + i;
        ids << addCandidate(db, c);
    }
    return ids;
}

int intOf(vm::DbConnection &db, const QString &sql, const vm::SqlParams &params)
{
    return db.scalar(sql, params).toInt();
}

} // namespace desktest
