#include "ImportFile.h"

#include <QFile>

namespace desk {

QString busyFileMessage(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("该文件已在其他地方打开，请关闭后再进行操作！");
    return {};
}

ImportSheet readImportSheet(const QString &path)
{
    ImportSheet out;
    out.message = busyFileMessage(path);
    if (!out.message.isEmpty())
        return out;
    try {
        out.sheet = vm::readFirstSheet(path);
    } catch (const vm::SpreadsheetError &) {
        out.message = QStringLiteral("请选择EXCEL电子表格！");
        return out;
    }
    if (out.sheet.rowCount() < 2)
        out.message = QStringLiteral("选择的文件中无可导入的数据！");
    return out;
}

} // namespace desk
