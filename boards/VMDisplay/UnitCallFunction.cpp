/*
 * Turns claimed call rows into the texts that are spoken and scrolled, and holds the state the
 * calling thread shares with the board's timers. buildCallText picks a template by subject and car
 * model, then fills its tokens. BuildCallTexts puts each text, with its subject and car type, into
 * a CallBatch and appends it to CallState's bottom list, which the bottom line reads by index.
 * Each CallState method holds the mutex for exactly its own read or write.
 */
#include "UnitCallFunction.h"

#include "SubjectName.h"

namespace display {

namespace {
constexpr int kMostOnScreen = 99;   // two digits
constexpr int kDefaultPauseMs = 2000;

const QString &chooseTemplate(const CallTemplates &t, const CallRow &row)
{
    static const QString none;
    // Subjects 1 and 4 use CallContentL whatever the car model. For other subjects, model 0
    // selects CallContent, and otherwise subject 2 or 3 selects its own template. Any other
    // subject with a nonzero model gets the empty text.
    if (row.TestSub == 1 || row.TestSub == 4)
        return t.CallContentL;
    if (row.CarModel == 0)
        return t.CallContent;
    if (row.TestSub == 2)
        return t.CallContentNew;
    if (row.TestSub == 3)
        return t.CallContentNewEX;
    return none;
}
} // namespace

// A stored 150 becomes 99, -3 becomes 0, and a non-numeric value converts to 0.
int callRepeats(const QVariant &stored) { return qBound(0, stored.toInt(), kMostOnScreen); }

int callPauseMs(const QVariant &stored)
{
    const int seconds = qBound(0, stored.toInt(), kMostOnScreen);
    // A stored 5 gives 5000 ms, 0 or a negative value gives 2000 ms, and 120 is held to 99
    // seconds, giving 99000 ms.
    return seconds > 0 ? seconds * 1000 : kDefaultPauseMs;
}

QString buildCallText(const CallTemplates &templates, const CallRow &row)
{
    // Subjects 1 and 4 always lose the car type token, even when the row has a car type.
    const bool noCarType = row.TestSub == 1 || row.TestSub == 4;
    QString text = chooseTemplate(templates, row);
    text.replace(QStringLiteral("[科目]"), vm::subjectName(row.TestSub), Qt::CaseInsensitive);
    text.replace(QStringLiteral("[序号]"), row.MaxSequence, Qt::CaseInsensitive);
    text.replace(QStringLiteral("[车型]"), noCarType ? QString() : row.CarType, Qt::CaseInsensitive);
    // Without a slot the token stays as written (unlike the car type, which goes).
    if (!row.KSCC.isEmpty() && row.KSCC != QLatin1String("0"))
        text.replace(QStringLiteral("[场次]"), QStringLiteral("第") + row.KSCC + QStringLiteral("场"), Qt::CaseInsensitive);
    return text;
}

void BuildCallTexts(const CallTemplates &templates, const QList<CallRow> &rows, CallBatch &batch, CallState &state)
{
    // Only the batch's three lists are emptied. The bottom list keeps growing, and a text equal to
    // an earlier one is appended again.
    batch.CallTexts.clear();
    batch.CallSubjects.clear();
    batch.CallCarTypes.clear();
    for (const CallRow &row : rows) {
        const QString text = buildCallText(templates, row);
        batch.CallTexts << text;
        batch.CallSubjects << QString::number(row.TestSub);
        batch.CallCarTypes << row.CarType;
        state.appendBottomText(text);
    }
}

CallState::Snapshot CallState::takeNewCall()
{
    QMutexLocker lock(&CallStateLock);
    // Reading and clearing happen under one lock, so an announce made between them cannot be lost.
    Snapshot s{m_newCallFlag, m_callIdle, m_callingSubject, m_callingCarType};
    m_newCallFlag = false;
    return s;
}

bool CallState::NewCallFlag() const
{
    QMutexLocker lock(&CallStateLock);
    return m_newCallFlag;
}

bool CallState::CallIdle() const
{
    QMutexLocker lock(&CallStateLock);
    return m_callIdle;
}

QString CallState::CallingSubject() const
{
    QMutexLocker lock(&CallStateLock);
    return m_callingSubject;
}

QString CallState::CallingCarType() const
{
    QMutexLocker lock(&CallStateLock);
    return m_callingCarType;
}

int CallState::bottomTextCount() const
{
    QMutexLocker lock(&CallStateLock);
    return int(m_bottomTextList.size());
}

bool CallState::bottomText(int index, QString &text) const
{
    QMutexLocker lock(&CallStateLock);
    // An index equal to the list size means the reader has caught up with everything appended so
    // far.
    if (index < 0 || index >= m_bottomTextList.size())
        return false;
    text = m_bottomTextList.at(index);
    return true;
}

void CallState::setCallIdle(bool idle)
{
    QMutexLocker lock(&CallStateLock);
    m_callIdle = idle;
}

void CallState::setIdle()
{
    QMutexLocker lock(&CallStateLock);
    m_callIdle = true;
    // The car type is left unchanged, so the board may still read the last announced car type
    // while the thread is idle.
    m_callingSubject = QStringLiteral("0");
}

void CallState::announce(const QString &subject, const QString &carType)
{
    QMutexLocker lock(&CallStateLock);
    m_callingSubject = subject;
    m_callingCarType = carType;
    m_newCallFlag = true;
}

void CallState::appendBottomText(const QString &text)
{
    QMutexLocker lock(&CallStateLock);
    m_bottomTextList << text;
}

} // namespace display
