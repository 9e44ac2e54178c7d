/*
 * Starts the sorting kiosk: it loads the configuration, checks the card reader library, then runs
 * the main form full screen.
 */
#include "UnitConfig.h"
#include "UnitMain.h"

#include "MessagePrompter.h"
#include "Speech.h"
#include "UnitDM.h"
#include "UnitSdtApi.h"
#include "PlatformTexts.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vm::installChineseTexts(app);
    vm::TDM dm;
    vm::DM = &dm;
    vm::MessageBoxPrompter prompter;
    sorting::SortConfig cfg;
    // A configuration that fails to load ends with exit code 0; a failed reader library check ends
    // with 1.
    if (!sorting::LoadConfig(cfg, dm, QCoreApplication::applicationDirPath(), prompter))
        return 0;
    if (!sorting::CheckReaderLibrary(cfg, prompter, vm::LoadSdtApiDll))
        return 1;
    sorting::TFormMain form(dm, cfg, prompter, vm::createVoice(), vm::createFingerEngine());
    form.showFullScreen();
    return app.exec();
}
