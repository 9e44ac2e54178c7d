/*
 * Starts the application, installs its texts and creates the database module from the executable's
 * directory. It publishes that module through vm::DM for the program's lifetime, loads the
 * settings, then shows the main form full screen. A false LoadConfig ends with 0 before any form
 * exists.
 */
#include "ChargeApplication.h"
#include "UnitMain.h"

#include "UnitConfig.h"
#include "UnitDM.h"
#include "PlatformTexts.h"

int main(int argc, char **argv)
{
    charge::TChargeApplication app(argc, argv);
    vm::installChineseTexts(app);
    vm::TDM dm(QCoreApplication::applicationDirPath());
    vm::DM = &dm;
    vm::MessageBoxPrompter prompter;
    // The fee kiosk's settings loader and dialog, on this station's own file.
    if (!feesort::LoadConfig(dm, QCoreApplication::applicationDirPath(), prompter, QStringLiteral("ChargeVerify")))
        return 0;
    charge::TFormMain form(dm, prompter);
    form.showFullScreen();
    const int rc = app.exec();
    // Cleared before dm goes out of scope, so the global never points at a destroyed object.
    vm::DM = nullptr;
    return rc;
}
