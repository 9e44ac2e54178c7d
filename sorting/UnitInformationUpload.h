#pragma once
#include "PlainFolder.h"
#include "RepeatedFailureLog.h"
#include "TickClock.h"

#include <QAtomicInt>
#include <QHash>
#include <QStringList>
#include <QThread>

#include <map>

namespace sorting {

// Every regular file whose extension is `ext` (without regard to case; ".*"
// for all) in `folder` and its subfolders, links not followed; a missing
// folder gives none.
QStringList FindFilesByExt(const QString &folder, const QString &ext);

// The compact JSON object of one push file: idcard, name (UTF-8), type as a
// number, TesterIdPicture and clientid.
QByteArray PersonInfoJson(const QString &idcard, const QString &name, qint64 type, const QString &picture,
                          const QString &clientid);

// How many of the newest `lines` stay in memory: at most `maxLines`, and no
// more than fit in `maxChars` characters (the newest one always stays).
int keptLineCount(const QStringList &lines, int maxLines, qsizetype maxChars);

// The face-information upload thread: posts each push file the slips leave in
// <root>/UpData to the configured address and deletes it once the service
// took it (a complete 2xx answer to the post itself: a redirect, whatever the
// page it leads to answers, is not one).
//
// A service that does not answer (no connection, no answer in time, a reply
// cut off or past its bounds) ends the pass: the files wait for the next one.
// A service that answers a file with an error keeps that file for a later
// pass and goes on with the next, so that one file never holds back the
// others; a file that failed is tried after the files that have not, so even
// a folder of failing files lets a good one through within two passes. A file
// that can never be sent goes into <root>/UpData/Refused with one log line.
// Failures that repeat are logged by the shared rule (start, once a minute,
// end), never once a pass.
//
// Only regular files under UpData are taken: links are not followed and
// nothing is opened that could block, so whatever else the folder holds
// (pipes, sockets, links out of it) is passed over with one log line. A
// delivered file that cannot be deleted is logged once and not posted again
// while it is unchanged.
class InformationUpload : public QThread {
    Q_OBJECT
public:
    explicit InformationUpload(QString root, QObject *parent = nullptr);
    ~InformationUpload() override;

    // Pauses after each post, between passes and after a failure.
    int PostPauseMs = 500;
    int PassPauseMs = 5000;
    int RequestTimeoutMs = 30000;   // one exchange with the service

    // Passes begun so far (readable from any thread).
    int passCount() const { return m_passes.loadRelaxed(); }

    static constexpr int kMaxLines = 1000;           // log lines kept in memory
    static constexpr qsizetype kMaxKeptChars = 4 * 1024 * 1024;   // and their characters (a reply may be long)
    static constexpr qsizetype kMaxLoggedReplyChars = 4096;      // of one reply in a log line
    static constexpr int kMaxFilesPerPass = 200;
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
    static inline const QString kRefusedFolder = QStringLiteral("Refused");

protected:
    void run() override;

private:
    void log(const QString &text);
    void AppendUpLog(const QString &text);
    bool writeLog(const QString &path);
    QString infoLogPath() const;
    QString dayLogPath() const;
    void pause(int ms);
    void trimLines();
    enum class Delivery { Sent, Refused, Answered, Down, Unread };
    struct Post {
        Delivery delivery = Delivery::Down;
        QString why;        // the same text for the same kind of failure
        QString reply;
        int status = 0;
        vm::FileIdentity identity;   // of the file as it was read
    };
    Post postFile(class THTTP &http, const QString &upData, const vm::PlainFile &file, const QString &address);
    void refuse(const QString &upData, const vm::PlainFile &file, const Post &p);
    void delivered(const QString &upData, const vm::PlainFile &file, const Post &p);
    void kept(const vm::PlainFile &file, const vm::FileIdentity &identity, const QString &why);
    void passOver(const QString &path, const QString &why);
    QList<vm::PlainFile> passFiles(const QString &upData);
    void onePass(THTTP &http, const QString &upData, const QString &address);
    void failed(const QString &file, int pass, const QString &why, const QString &reply);
    void endFailures();

    struct FailedFile {
        int pass = 0;   // of its last failed post
        QString why;    // of that failure
    };

    QString m_root;
    QStringList m_lines;
    QHash<QString, int> m_written;   // log file -> lines of m_lines already in it
    vm::SystemTickClock m_clock;
    // One rule for each kind of failed post (no answer, a status, a reply cut
    // off): it lasts while some file waits that last failed that way.
    std::map<QString, vm::RepeatedFailureLog> m_failures;
    vm::RepeatedFailureLog m_passFault;   // a pass broke off on an error of its own
    QHash<QString, FailedFile> m_failedFiles;
    QHash<QString, vm::FileIdentity> m_kept;     // files that stayed after they went out
    QHash<QString, QString> m_passedOver;       // entries not taken -> why, logged once
    QString m_failureReply;          // logged with the failure line being written
    QAtomicInt m_passes;
};

} // namespace sorting
