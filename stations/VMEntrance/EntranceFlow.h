#pragma once
#include "EntranceConfig.h"

#include "ControllerPort.h"
#include "DbConnection.h"
#include "GateSpacing.h"
#include "RepeatFilter.h"
#include "RepeatedFailureLog.h"
#include "Speech.h"
#include "TickClock.h"
#include "UnitCardReader.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace entrance {

// How a number reached the station.
enum class EntrySource { IdCard = 0, StaffCard = 1 };

// A booking confirmed by the outside service lets a candidate in without a row.
inline constexpr int kBookedWithoutRow = 999999999;

// What the main form shows.
struct EntranceScreen {
    QString LabelReadCardStr;   // reader status
    QString LabelStr;           // result text
    QString LabelTopLeft;       // greeting
    QString LabelName;
    QString LabelIDCardNum;
    QString LabelType;
    QImage ImagePhoto;
};

// The entrance station's work: who presented a card, the staff pass record,
// the greeting and the gate pulse. The form owns the busy flag and the timers
// and renders screen() after every call.
class EntranceFlow {
public:
    using Sleeper = std::function<void(std::uint32_t ms)>;

    // `sleep` blocks the calling (GUI) thread for the gate spacing.
    EntranceFlow(vm::DbConnection &dm, EntranceConfig &cfg, vm::Voice &voice, const vm::TickClock &clock,
                 Sleeper sleep);
    EntranceFlow(const EntranceFlow &) = delete;
    EntranceFlow &operator=(const EntranceFlow &) = delete;

    // Start: greeting from the database ("网络故障" when it cannot be reached),
    // then the controller port when all four gate values are set.
    void FormShow();
    // One card tick once the busy flag was taken: reads the card and checks the
    // number read; the record is cleared at the end.
    void TimerCardTimer();
    // The keyboard wedge: a digit of the main keyboard, and Enter.
    void KeyDigit(QChar digit);
    void KeyEnter();
    void EmptyKeyBuffer() { m_keyBuffer.clear(); }

    // Reconnects and checks; any failure shows "程序异常，请检查(<step>)！".
    void TryCheckEntry(const QString &number, EntrySource source);
    void ClearPersonInfo();
    // Normal close: the controller port is closed when it was opened.
    void FormCloseQuery();

    // Called when a person was shown: the form starts its clear timer (a timer
    // already running keeps its countdown).
    std::function<void()> StartClearTimer;

    EntranceScreen &screen() { return m_screen; }
    const EntranceScreen &screen() const { return m_screen; }
    vm::TIDCardData &card() { return m_card; }
    // The controller is configured; its port is opened again before each pass
    // while it is shut.
    bool GateReady() const { return m_gateReady; }
    // What the station says at start about a controller port it could not
    // open; empty otherwise.
    const QString &gateStartMessage() const { return m_gateStartMessage; }
    const QString &StepMarker() const { return m_stepMarker; }
    const QString &KeyBuffer() const { return m_keyBuffer; }

private:
    struct Person {
        int id = 0;
        QString name;
        QString idCardNum;
        vm::PersonKind kind = vm::PersonKind::Candidate;
        QString typeStr;
    };

    void CheckEntry(const QString &number, EntrySource source);
    // The booking service, subject by subject; empty when it confirmed a booking.
    QString askBookingService(const QString &number);
    // `passRecorded`: the staff pass record is written, so the pass stands
    // even when the card's photo cannot be shown.
    void showPerson(const Person &person, EntrySource source, bool passRecorded);
    void showPhoto(bool passRecorded);
    void pulseGate();
    void speak(const QString &text) { m_voice.speak(text, true); }

    vm::DbConnection &m_dm;
    EntranceConfig &m_cfg;
    vm::Voice &m_voice;
    Sleeper m_sleep;
    vm::RepeatFilter m_filter;
    vm::GateSpacing m_gateSpacing;
    vm::RepeatedFailureLog m_photoFailure;
    EntranceScreen m_screen;
    vm::TIDCardData m_card{};
    QString m_readerError;
    QString m_keyBuffer;
    QString m_stepMarker = QStringLiteral("0");
    bool m_gateReady = false;
    std::unique_ptr<vm::ControllerPort> m_controller;
    QString m_gateStartMessage;
};

} // namespace entrance
