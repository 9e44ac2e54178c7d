/*
 * Starts the Qt application, installs the Chinese texts and points the global data module at a
 * local TDM. It then loads the config, exiting with 0 when start-up is refused. Otherwise it
 * builds the real devices and runs the main form until the event loop ends.
 */
#include "UnitConfig.h"
#include "UnitMain.h"

#include "MessagePrompter.h"
#include "UnitDM.h"
#include "PlatformTexts.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vm::installChineseTexts(app);
    vm::TDM dm;
    vm::DM = &dm;
    vm::MessageBoxPrompter prompter;
    signin::SignInConfig cfg;
    if (!signin::LoadConfig(cfg, dm, QCoreApplication::applicationDirPath(), prompter))
        return 0;
    vm::SystemTickClock clock;
    signin::Devices devices{vm::createVoice(), vm::createFingerEngine(), &clock, &prompter};
    signin::TFormMain form(cfg, dm, std::move(devices));
    form.show();
    return app.exec();
}
