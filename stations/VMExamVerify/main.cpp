/*
 * Starts the station: publishes the data module through vm::DM, loads or asks for the
 * configuration, and then runs the full-screen form. A refused configuration exits with code 0 and
 * no window.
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
    examverify::ExamConfig cfg;
    if (!examverify::LoadConfig(cfg, dm, QCoreApplication::applicationDirPath(), prompter))
        return 0;
    examverify::TFormMain form(cfg, dm, prompter, vm::createFingerEngine());
    form.showFullScreen();
    const int rc = app.exec();
    // Cleared before dm goes out of scope at return.
    vm::DM = nullptr;
    return rc;
}
