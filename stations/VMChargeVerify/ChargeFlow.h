#pragma once
#include "DbConnection.h"
#include "Speech.h"
#include "UnitCardReader.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace charge {

inline const QString kNetworkFault = QStringLiteral("网络故障");
inline const QString kTryAgain = QStringLiteral("操作失败，请重试！");

// How a number reached the station; both are checked the same way.
enum class EntrySource { Card, Manual };

// One row of the lookup: a candidate's subject of today without a queue number.
struct ChargeRow {
    int id = 0;
    QString Name;
    QString IDCardNum;   // as stored
    QString CarType;
    QString Sub;
    QString ChargeVerifyStr;
    int ChargeVerify = 0;
};

// What the main form shows.
struct ChargeScreen {
    QString LabelReadCardStr;
    QString LabelStr;
    // The record panel of a row already marked.
    bool PanelInfoVisible = false;
    int PanelInfoTag = 0;   // id of the row shown, 0 when none
    QString lbName, lbIDCardNum, lbCarType, lbSub;
};

// The server clock read at start; local time when the server could not be read.
struct StartClock {
    bool serverClock = false;
    QDateTime clock;
};

// The charge verification station's work: finds a candidate's rows of today
// that have no queue number, marks the chosen one as charge-verified, or shows
// a marked one so that the mark can be withdrawn.
class ChargeFlow {
public:
    ChargeFlow(vm::DbConnection &dm, vm::Voice &voice);
    ChargeFlow(const ChargeFlow &) = delete;
    ChargeFlow &operator=(const ChargeFlow &) = delete;

    StartClock FormShow();
    // One card poll once the busy flag was taken; the record is cleared at the end.
    void TimerTimer();
    // The manual-entry button's reconnect, made only while the connection flag
    // is false; false (with "网络故障") when it failed and no dialog may open.
    bool reconnectForInput();
    // Reconnects and checks; a failure shows "操作失败，请重试！".
    void TryCheckCharge(const QString &number, EntrySource source);
    // "取 消 核 查" on the record panel.
    void ButtonCancelVerifyClick();
    // The panel's close button.
    void ClosePanel();

    // Several rows: the chooser shows them and returns the 1-based row chosen,
    // 0 when it was left without a choice.
    std::function<int(const QList<ChargeRow> &rows)> ChooseRow;

    ChargeScreen &screen() { return m_screen; }
    const ChargeScreen &screen() const { return m_screen; }
    vm::TIDCardData &card() { return m_card; }
    bool connected() const { return m_connected; }

private:
    void CheckCharge(const QString &number);
    void reconnect();
    void hidePanel();
    void speak(const QString &text) { m_voice.speak(text, true); }

    vm::DbConnection &m_dm;
    vm::Voice &m_voice;
    ChargeScreen m_screen;
    vm::TIDCardData m_card{};
    QString m_readerError;
    bool m_connected = true;
};

} // namespace charge
