#pragma once
#include <QHash>
#include <QStringList>
#include <QThread>

namespace sorting {

// Every file whose extension is `ext` (without regard to case; ".*" for all)
// in `folder` and its subfolders; a missing folder gives none.
QStringList FindFilesByExt(const QString &folder, const QString &ext);

// The compact JSON object of one push file: idcard, name (UTF-8), type as a
// number, TesterIdPicture and clientid.
QByteArray PersonInfoJson(const QString &idcard, const QString &name, qint64 type, const QString &picture,
                          const QString &clientid);

// The face-information upload thread: posts each push file the slips leave in
// <root>/UpData to the configured address and deletes it once the service
// took it (a 2xx answer). A file that could not be delivered stays for the
// next pass; a file that can never be sent goes into <root>/UpData/Refused
// with one log line. A failing service is logged when the failure starts and
// when it ends, not on every pass.
// How many of the newest `lines` stay in memory: at most `maxLines`, and no
// more than fit in `maxChars` characters (the newest one always stays).
int keptLineCount(const QStringList &lines, int maxLines, qsizetype maxChars);

class InformationUpload : public QThread {
    Q_OBJECT
public:
    explicit InformationUpload(QString root, QObject *parent = nullptr);

    // Pauses after each post, between passes and after a failure.
    int PostPauseMs = 500;
    int PassPauseMs = 5000;

    static constexpr int kMaxLines = 1000;           // log lines kept in memory
    static constexpr qsizetype kMaxKeptChars = 4 * 1024 * 1024;   // and their characters (a reply may be long)
    static constexpr int kMaxFilesPerPass = 200;
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
    static inline const QString kRefusedFolder = QStringLiteral("Refused");

protected:
    void run() override;

private:
    void log(const QString &text);
    void AppendUpLog(const QString &text);
    void writeLog(const QString &path);
    QString infoLogPath() const;
    QString dayLogPath() const;
    void pause(int ms);
    void trimLines();
    enum class Delivery { Sent, Refused, Failed };
    struct Post {
        Delivery delivery = Delivery::Failed;
        QString why;     // the same text for the same kind of failure
        QString reply;
    };
    Post postFile(class THTTP &http, const QString &file, const QString &address);
    void refuse(const QString &file, const QString &upData, const QString &why);
    void onePass(THTTP &http, const QString &upData, const QString &address);

    QString m_root;
    QStringList m_lines;
    QHash<QString, int> m_written;   // log file -> lines of m_lines already in it
    QString m_failure;               // the service failure in progress, empty when none
};

} // namespace sorting
