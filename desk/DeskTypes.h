#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class QDate;
class QVariant;

namespace desk {

inline const QString kProgram = QStringLiteral("VMQueue");
inline const QString kCaption = QStringLiteral("提示");
// A typed text with a character the database's GBK cannot hold: it can be
// neither stored nor found.
inline const QString kUnstorableInput = QStringLiteral("输入的内容含有无法保存的字符！");

// The logged-in operator: set once by the login, stamped on the desk's rows.
struct Operator {
    QString CurUserID;
    QString CurUserName;
    QString CurTrueName;
};

// One entry of an exam-slot list: its text and its value (the slot number).
struct SlotChoice {
    QString text;
    int value = 0;
    bool operator==(const SlotChoice &) const = default;
};

// The hints of the desk's search fields. A field that still holds its hint
// searches for nothing.
inline const QString kStaffSearchHint = QStringLiteral("请输入员工姓名或身份证号");
inline const QString kPassSearchHint = QStringLiteral("请输入姓名或身份证号");
// The trimmed text of a search field; empty when it is the field's hint.
QString searchTerm(const QString &typed, const QString &hint);

// The car types of the desk's import and mock-exam lists, "A1" to "C5".
const QStringList &carTypeList();

// A day as the desk binds it and writes it into records: "yyyy-MM-dd".
QString dayText(const QDate &d);
// Date and date-time columns as the desk's lists show them; empty for NULL.
QString dateText(const QVariant &v);
QString dateTimeText(const QVariant &v);

// Logs a caught failure of a desk unit: `prefix` is "程序异常：" or a numbered
// "程序异常_n：" of the call site.
void logFailure(const QString &unit, const QString &prefix, const QString &text);

} // namespace desk
