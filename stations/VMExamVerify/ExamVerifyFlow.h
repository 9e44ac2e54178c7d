#pragma once
#include "ExamConfig.h"

#include "DbConnection.h"
#include "FingerCache.h"
#include "FingerEngine.h"
#include "Speech.h"
#include "UnitCardReader.h"

#include <QImage>
#include <QString>

#include <functional>

namespace examverify {

// How a candidate identified himself: the value is the identity number for a
// card, the student_info id for a finger.
enum class VerifySource { IdCard = 0, Finger = 1 };

// What the main form shows.
struct ExamScreen {
    QString LabelReadCardStr;
    QString LabelStr;         // the verdict
    QString LabelFingerStr;   // engine status
    QString LabelTopLeft;     // greeting
    // The candidate panel.
    QString LabelName;
    QString LabelIDCardNum;
    QString LabelSub;
    QString LabelSequence;
    QString LabelCarType;
    QImage ImagePhoto;
};

// The exam-room check station's work: who stands at the door (card or
// finger), and whether he has passed the verification gate today. It only
// reads: no row is written and no gate is driven.
class ExamVerifyFlow {
public:
    ExamVerifyFlow(vm::DbConnection &dm, const ExamConfig &cfg, vm::FingerEngine &engine, vm::Voice &voice);
    ExamVerifyFlow(const ExamVerifyFlow &) = delete;
    ExamVerifyFlow &operator=(const ExamVerifyFlow &) = delete;

    // Start: greeting and the month's template table from the database
    // ("网络故障" when it cannot be reached), then the fingerprint engine,
    // whose placed fingers go to `fingerCapture`. The template poll runs
    // afterwards whether the engine started or not.
    void FormShow(std::function<void(bool result, const QString &templateText)> fingerCapture);
    // One card tick once the busy flag was taken; the record is cleared at the end.
    void TimerCardTimer();
    // A finger placed while the station was free.
    void FingerCapture(const QString &templateText);
    // The verdict for a card number or a matched candidate id.
    void VerifyStudent(const QString &value, VerifySource source);
    void ClearStudentInfo();

    // Called when a verified candidate was shown: the form starts its clear
    // timer (a timer already running keeps its countdown).
    std::function<void()> StartClearTimer;

    ExamScreen &screen() { return m_screen; }
    const ExamScreen &screen() const { return m_screen; }
    vm::TIDCardData &card() { return m_card; }
    vm::FingerCache &cache() { return m_cache; }

private:
    void ShowStudentInfo(int id);
    void verdict(const QString &shown, const QString &spoken);

    vm::DbConnection &m_dm;
    const ExamConfig &m_cfg;
    vm::FingerEngine &m_engine;
    vm::Voice &m_voice;
    vm::FingerCache m_cache;
    ExamScreen m_screen;
    vm::TIDCardData m_card{};
    QString m_readerError;
};

} // namespace examverify
