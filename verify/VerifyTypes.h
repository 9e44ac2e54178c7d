#pragma once
#include <QDateTime>
#include <QImage>
#include <QString>

#include <utility>

namespace verify {

// Where a verification comes from, and what its key is.
enum class VerifySource {
    Card = 0,     // identity number read from the card
    Finger = 1,   // student_info id of the identified finger, as text
    Keypad = 2,   // staff card number typed
    Tcp = 3,      // identity number received over TCP
};

// What a verification gave: the answer, and whether it changed nothing at
// all (an acceptance the station let pass silently as a repeat), so that its
// repeats are counted in the day log instead of written.
struct TcpVerdict {
    TcpVerdict(QString result = {}, bool changedNothing = false)   // NOLINT: a plain answer converts
        : result(std::move(result))
        , changedNothing(changedNothing)
    {
    }
    QString result;
    bool changedNothing;
};

// The site's settings the station reads when it is shown.
struct SiteSettings {
    int VerifyType = 0;     // 0 card or finger, 1 card then finger
    int CheckFeeStep = 0;   // 2 or 3: the gate checks the fee state
    int LimitPass = 1;      // 1: an unpaid fee stops the candidate, else only warns
};

// What the show handler's first query brings.
struct ShowInfo {
    QDateTime svrTime;
    QString siteLabel;   // "<site name>欢迎您！" or empty
    SiteSettings site;
};

// A verified candidate as the station shows him.
struct StudentDisplay {
    QString sequence;   // the queue number
    QString name;
    QString idCardNum;
    QString sub;
    QString carType;    // with "(新)" for the new car model
    QImage photo;       // null: none
};

// What the decision shows. The form implements it on its labels; tests record it.
class VerifyScreen {
public:
    virtual ~VerifyScreen() = default;
    // The status label, painted at once.
    virtual void showStatus(const QString &text) = 0;
    // ClearStudentInfo: the candidate's labels and photo (not the status label).
    virtual void clearStudent() = 0;
    // Fills the candidate's labels and photo and starts the timer that clears them.
    virtual void showStudent(const StudentDisplay &student) = 0;
    // Before a verified candidate is shown: drops a fingerprint capture in progress.
    virtual void cancelCapture() = 0;
    // The end of every TryVerify: the form empties the digits typed so far.
    virtual void tryVerifyEnded() {}
};

} // namespace verify
