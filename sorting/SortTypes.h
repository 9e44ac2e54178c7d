#pragma once
#include <QString>

namespace sorting {

inline const QString kProgram = QStringLiteral("VMSort");

// Status texts of the kiosk.
inline const QString kNetworkFault = QStringLiteral("网络故障");
inline const QString kRetry = QStringLiteral("操作失败，请重试！");

// Logs a caught failure: `prefix` is "程序异常：" or a numbered "程序异常_n："
// of the call site.
void logFailure(const QString &unit, const QString &prefix, const QString &text);

} // namespace sorting
