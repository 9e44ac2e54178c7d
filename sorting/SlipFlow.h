#pragma once
#include "DbConnection.h"

#include <QImage>

namespace vm {
class Voice;
}

namespace sorting {

// What the sorting slip shows for one candidate row.
struct SlipContent {
    QString headline = QStringLiteral("排  号  成  功！");   // LabelStr1
    QString sequence;                                       // LabelSequence
    QString info;                                           // LabelInfo, lines joined by CR LF
    QImage photo;                                           // null: none filed
    QString status;                                         // LabelStr: "网络故障" after an early failure
    bool pushFileWritten = false;
};

// The face-recognition push file of one candidate, section "default".
struct PersonInfo {
    QString idcard;
    QString name;
    QString type = QStringLiteral("0");
    QString TesterIdPicture;   // Base64 of the photo, no line breaks, "+" as "%2B"
    QString clientid;
};

class SlipFlow {
public:
    SlipFlow(vm::DbConnection &conn, vm::Voice &voice);

    // FormShow: reads the row, speaks the number and, with the push on, leaves
    // the push file in <root>/UpData. Failures are logged, never thrown.
    SlipContent FormShow(int rowId, int result, bool allowRL, const QString &root, const QString &machineCode);

    static QString spokenText(const QString &sequence);
    // The file's bytes in Base64 with CR LF after every 76 characters; empty
    // when the file does not exist.
    static QString FileToBase64(const QString &fileName);
    // Writes <root>/UpData/<idcard>.txt whole or not at all, so that the upload
    // thread never reads half a file. Throws std::runtime_error with the cause.
    static QString writePersonInfoFile(const QString &root, const PersonInfo &info);

private:
    void writePush(const QImage &photo, const QString &number, const QString &name, const QString &root,
                   const QString &machineCode);

    vm::DbConnection &m_conn;
    vm::Voice &m_voice;
};

} // namespace sorting
