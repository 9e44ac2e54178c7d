#pragma once
#include "NumberingFlow.h"
#include "SortFlow.h"

#include "DebugLogFolder.h"
#include "Speech.h"
#include "TestDb.h"
#include "WebStub.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>

namespace sorttest {

inline const QString kId = QStringLiteral("110101199001011234");
inline const QString kName = QStringLiteral("张三");

// A BMP such as the card reader leaves for the photo, written into dir.
QString writeCardPhoto(const QTemporaryDir &dir, const QString &name = QStringLiteral("card.bmp"));

// The kiosk's request for a card read: name and number as the reader's record
// holds them, with the photo file at photoPath.
sorting::SortRequest cardRead(const QString &number, const QString &name, const QString &photoPath);

// A candidate row written straight into student_info.
struct Candidate {
    QString name = kName;
    QString idCardNum = kId;
    int testSub = 1;
    QString carType;
    int kscc = 0;
    int sortSequence = 0;
    int jfbj = 0;
    int hasVerify = 0;
    int chargeVerify = 0;
    int dayOffset = 0;   // TestDate = today + dayOffset
};
int addCandidate(vm::DbConnection &db, const Candidate &c);
int intOf(vm::DbConnection &db, const QString &sql, const vm::SqlParams &params = {});
QString textOf(vm::DbConnection &db, const QString &sql, const vm::SqlParams &params = {});

class RecordingVoice : public vm::Voice {
public:
    void speak(const QString &text, bool async) override
    {
        texts << text;
        asyncFlags << async;
    }
    QStringList texts;
    QList<bool> asyncFlags;
};

// Answers the kiosk's dialogs from the test; the numbering form is stood in
// for by the numbering flow's draw with the name on the row.
class ScriptedScreens : public sorting::SortScreens {
public:
    explicit ScriptedScreens(sorting::NumberingFlow &numbering) : m_numbering(numbering) {}

    void showStatus(const QString &text) override
    {
        m_status = text;
        statuses << text;
    }
    QString status() const override { return m_status; }
    sorting::StuChoice chooseRow(const QList<sorting::StuRow> &rows, sorting::StuChooseFlow &flow) override;
    int askWalkIn() override
    {
        meanwhile();
        return walkIn;
    }
    sorting::WalkInChoice askWalkInEx() override
    {
        meanwhile();
        return walkInEx;
    }
    sorting::NumberingResult numberWithForm(const sorting::NumberingHandover &h) override;
    void showSlip(int rowId, int result) override
    {
        slips << qMakePair(rowId, result);
        if (onSlip)
            onSlip(rowId, result);
    }

    // The chooser: picks the line of this subject (0: leaves the chooser).
    int chooseSubject = 0;
    QList<sorting::StuRow> chooserRows;
    QString chooserStatus;
    int walkIn = -1;
    sorting::WalkInChoice walkInEx;
    int formCalls = 0;
    QString formMessage;
    QStringList statuses;
    QList<QPair<int, int>> slips;
    std::function<void(int rowId, int result)> onSlip;   // the slip as it opens
    // Runs once, while the kiosk waits on the walk-in question or the chooser:
    // what another kiosk does in that moment.
    std::function<void()> onQuestion;

private:
    void meanwhile()
    {
        if (const std::function<void()> f = std::exchange(onQuestion, nullptr))
            f();
    }

    sorting::NumberingFlow &m_numbering;
    QString m_status;
};


// A kiosk against the test database: its own data-module connection, settings
// as in a fresh site, the web stand-in and a log folder of its own.
class SortTest : public vmtest::DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    sorting::SortRequest manual(const QString &number = kId, const QString &name = {}) const;
    sorting::SortRequest card(const QString &number = kId, const QString &name = kName) const;
    // Runs the flow as the kiosk does.
    bool run(const sorting::SortRequest &request);
    QString debugLog() const;
    // A BMP the card reader leaves for the photo.
    QString writePhoto(const QString &name = QStringLiteral("card.bmp")) const;

    std::unique_ptr<vm::DbConnection> m_dm;
    sorting::SortConfig cfg;
    sorting::SiteSettings site;
    RecordingVoice voice;
    std::unique_ptr<sorting::NumberingFlow> numbering;
    std::unique_ptr<ScriptedScreens> screens;
    std::unique_ptr<sorting::SortFlow> flow;
    vmtools::WebStubThread web;
    QTemporaryDir dir;
    vmtest::DebugLogFolder m_log;
};

} // namespace sorttest
