/*
 * Starts the payment window, publishing the data module through vm::DM for the run; settings that
 * are not accepted end the program with 0.
 */
#include "UnitConfig.h"
#include "UnitMain.h"

#include "UnitDM.h"
#include "PlatformTexts.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vm::installChineseTexts(app);
    vm::TDM dm(QCoreApplication::applicationDirPath());
    vm::DM = &dm;
    vm::MessageBoxPrompter prompter;
    feewindow::WindowConfig cfg;
    if (!feewindow::LoadConfig(dm, cfg, QCoreApplication::applicationDirPath(), prompter))
        return 0;
    feewindow::TFormMain form(dm, cfg, prompter);
    // Set before show(), because the first show ends any ticket a previous run left held.
    form.flow().keepHeldTicketIn(feewindow::heldTicketPath(QCoreApplication::applicationDirPath(), cfg.WindowNum));
    form.show();
    const int rc = app.exec();
    vm::DM = nullptr;
    return rc;
}
