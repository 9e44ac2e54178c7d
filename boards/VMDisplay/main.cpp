/*
 * Starts the call board: it installs the Chinese texts, sets the global data module and loads the
 * configuration. If loading allows it, the main form is shown until the event loop ends.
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
    display::DisplayConfig cfg;
    // A configuration that does not allow a start ends the process with status 0.
    if (!display::LoadConfig(cfg, dm, QCoreApplication::applicationDirPath(), prompter))
        return 0;
    display::TFormMain form(cfg, dm, prompter);
    form.show();
    return app.exec();
}
