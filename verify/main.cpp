#include "UnitConfig.h"
#include "UnitMain.h"
#include "WebChecks.h"

#include "FingerEngine.h"
#include "MessagePrompter.h"
#include "SitePaths.h"
#include "Speech.h"
#include "TickClock.h"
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
    verify::VerifyConfig cfg;
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!verify::LoadConfig(cfg, dm, exeDir, prompter))
        return 0;
    // Refusals of a flood of TCP requests must not queue up speech for hours:
    // past a few waiting texts the oldest give way.
    constexpr std::size_t kWaitingTexts = 3;
    const std::unique_ptr<vm::Voice> voice = vm::createVoice(kWaitingTexts);
    const std::unique_ptr<vm::FingerEngine> engine = vm::createFingerEngine();
    const vm::SystemTickClock clock;
    verify::SiteWebChecks web(dm);
    verify::TFormMain form(cfg, dm, {*voice, *engine, clock, prompter, web, vm::siteRoot(exeDir)});
    form.show();
    return app.exec();
}
