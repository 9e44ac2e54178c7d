#include "UnitDM.h"

#include <QApplication>
#include <QMessageBox>

// The desk's shell: connects to the shared database and says whether it could.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vm::TDM dm;
    vm::DM = &dm;
    try {
        dm.open();
        QMessageBox::information(nullptr, QStringLiteral("提示"),
                                 QStringLiteral("已连接服务器 %1:%2").arg(dm.settings().server).arg(dm.settings().port));
    } catch (const vm::DbError &) {
        QMessageBox::warning(nullptr, QStringLiteral("提示"), QStringLiteral("服务器连接失败，请确认服务器地址是否正确！"));
        return 1;
    }
    return 0;
}
