/*
 * Starts the desk program: one data module and one message-box prompter, shared through a
 * DeskContext, back every form. vm::DM points at the data module from before the forms are built
 * until the event loop ends.
 */
#include "DeskContext.h"
#include "Prompter.h"
#include "TDMDesk.h"
#include "UnitMain.h"
#include "UnitOpInfo.h"
#include "PlatformTexts.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vm::installChineseTexts(app);
    desk::TDMDesk dm(QCoreApplication::applicationDirPath());
    vm::DM = &dm;
    desk::MessageBoxPrompter prompter;
    desk::DeskContext ctx{dm, prompter, QCoreApplication::applicationDirPath(), {}};
    desk::TFormMain main(ctx);
    // Created at start and never shown; the search screen opens its own.
    desk::TFormOpInfo opInfo(ctx);
    main.show();
    const int rc = app.exec();
    vm::DM = nullptr;
    return rc;
}
