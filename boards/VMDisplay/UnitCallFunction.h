#pragma once
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace display {

// The four call templates of the settings row.
struct CallTemplates {
    QString CallContent;      // subjects 2 and 3, old car model
    QString CallContentL;     // subjects 1 and 4
    QString CallContentNew;   // subject 2, new car model
    QString CallContentNewEX; // subject 3, new car model
};

// One claimed call row, as far as the call text and the board need it.
struct CallRow {
    int id = 0;
    int TestSub = 0;
    QString CarType;
    int CarModel = 0;
    QString MaxSequence;
    QString KSCC;
    int CallIndex = 0;
};

QString buildCallText(const CallTemplates &templates, const CallRow &row);

// The settings row's repeat count (CallTimes) and pause in ms (CallTimeSpace,
// in seconds; 2000 when not positive), held to the two digits the desk's
// settings screen accepts: a count no desk wrote would keep one call on the
// board, and its calling thread from ending, for the rest of the day.
int callRepeats(const QVariant &stored);
int callPauseMs(const QVariant &stored);

// What one polling cycle hands to the speaking part of the thread; entry i of
// the three lists belongs to the i-th claimed row.
struct CallBatch {
    int CallTimes = 0;
    int CallPause = 2000;   // ms after every repetition and every cycle
    QStringList CallTexts;
    QStringList CallSubjects;
    QStringList CallCarTypes;
};

// What the calling thread is announcing, shared with the board's timers. Every
// access takes CallStateLock for that one step only: never across a database
// call or a spoken text.
class CallState {
public:
    // What the table refresh needs, read and NewCallFlag cleared in one step, so
    // a call raised while the board queries stays raised for the next tick.
    struct Snapshot {
        bool NewCallFlag = false;
        bool CallIdle = true;
        QString CallingSubject;
        QString CallingCarType;
        bool narrowed() const { return NewCallFlag || !CallIdle; }
    };

    CallState() = default;
    Q_DISABLE_COPY_MOVE(CallState)

    // Board side.
    Snapshot takeNewCall();
    bool NewCallFlag() const;
    bool CallIdle() const;
    QString CallingSubject() const;
    QString CallingCarType() const;
    int bottomTextCount() const;
    // Entry `index` of BottomTextList copied out, or false when there is none yet.
    bool bottomText(int index, QString &text) const;

    // Thread side.
    void setCallIdle(bool idle);
    void setIdle();   // CallIdle 1 and CallingSubject "0"; the car type is kept
    void announce(const QString &subject, const QString &carType);   // raises NewCallFlag
    void appendBottomText(const QString &text);

private:
    mutable QMutex CallStateLock;
    bool m_callIdle = true;
    bool m_newCallFlag = false;
    QString m_callingSubject = QStringLiteral("0");
    QString m_callingCarType;
    QStringList m_bottomTextList;   // only ever appended to
};

// Empties the three lists of `batch`, then adds one text, subject and car type per
// row and appends every text to the board's BottomTextList.
void BuildCallTexts(const CallTemplates &templates, const QList<CallRow> &rows, CallBatch &batch, CallState &state);

} // namespace display
