#include "UnitConfig.h"
#include "UnitMain.h"

#include "UnitDM.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vm::TDM dm;
    vm::DM = &dm;
    display::DisplayConfig cfg;
    if (!display::LoadConfig(cfg, dm, QCoreApplication::applicationDirPath()))
        return 0;
    display::TFormMain form(cfg, dm);
    form.show();
    return app.exec();
}
