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
// next pass; a failure is logged and the thread goes on.
class InformationUpload : public QThread {
    Q_OBJECT
public:
    explicit InformationUpload(QString root, QObject *parent = nullptr);

    // Pauses after each post, between passes and after a failure.
    int PostPauseMs = 500;
    int PassPauseMs = 5000;

protected:
    void run() override;

private:
    void log(const QString &text);
    void AppendUpLog(const QString &text);
    void writeLog(const QString &path);
    QString infoLogPath() const;
    QString dayLogPath() const;
    void pause(int ms);
    void postFile(class THTTP &http, const QString &file, const QString &address);

    QString m_root;
    QStringList m_lines;
    QHash<QString, int> m_written;   // log file -> lines of m_lines already in it
};

} // namespace sorting
