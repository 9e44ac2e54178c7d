#pragma once
#include "DbConnection.h"
#include "DeskTypes.h"

#include <optional>

namespace desk {

// One active full-screen notice of today, as the list shows it.
struct FullNotice {
    QString TestSubStr;     // "1,3,4"
    QString TestSubStrEX;   // "理论考试,科目三,安全文明考试"
    QString DisplayContent;
    bool operator==(const FullNotice &) const = default;
};

// The subjects of a full-screen notice, from the ticked boxes.
struct SubjectSet {
    QList<int> subjects;    // ascending
    QString str;
    QString strEX;
    bool operator==(const SubjectSet &) const = default;
};

// The two notices the call boards show: the top line per subject and car type
// (kept in the day's call rows) and the full-screen notice per subject set.
class NoticeFlow {
public:
    explicit NoticeFlow(vm::DbConnection &conn);

    // "科目二(C1): " for subjects 2 and 3, "理论考试: " for 1 and 4.
    static QString topPrefix(int testSub, const QString &carTypeText);
    // The stored text without the prefix (also one repeated by older saves).
    static QString topBody(int testSub, const QString &carTypeText, const QString &stored);
    // What is stored for the typed text: empty stays empty; otherwise the typed
    // text, with a prefix the operator typed dropped, behind the prefix once.
    static QString topText(int testSub, const QString &carTypeText, const QString &typed);

    // What the editor shows: the different notices of the key without their
    // prefix, in row order, joined by "; "; throws DbError.
    QString loadTop(int testSub, const QString &carTypeText);
    // btnOKClick; `shown` is what loadTop gave the editor (none when it failed).
    // A text equal to it changes no row, so that rows of several slots keep
    // their own notices. Returns whether rows were written; throws DbError
    // (rolled back).
    bool saveTop(int testSub, const QString &carTypeText, const QString &typed,
                 const std::optional<QString> &shown = std::nullopt);

    // Today's active notices, one line per subject set; throws DbError.
    QList<FullNotice> loadFull();
    static SubjectSet subjectSet(const QList<int> &ticked);
    // A stored notice's set: its texts as stored, its subjects from the digits.
    static SubjectSet storedSet(const QString &testSubStr, const QString &testSubStrEX);
    // The ids of today's active rows of exactly that set; throws DbError.
    QList<int> idsOf(const QString &testSubStr);
    // btnSaveClick's checks and statements: empty on success, else the message
    // to show. `ids` are those read when an edit opened.
    QString saveFull(bool editing, const SubjectSet &set, const QString &content, const QList<int> &ids);
    // The edited notice was deleted meanwhile.
    static QString noticeGoneText();
    // btnDelClick after the Yes; throws DbError.
    void deleteFull(const QString &testSubStr);

private:
    vm::DbConnection &m_conn;
};

} // namespace desk
