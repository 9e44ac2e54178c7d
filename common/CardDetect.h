#pragma once
#include "UnitCardReader.h"

namespace vm {

inline const QString kReaderFailText = QStringLiteral("二代身份证读卡器检测失败，请检查设备连接情况！");

// Sets all 531 bytes to zero.
void ClearIDCardInfo(TIDCardData &data);
// The card read of one timer tick: `msg` becomes the reader failure text when the
// read failed and no reader answered; a reader without a card leaves it empty.
void DetectCardReader(TIDCardData &data, QString &msg, QString &readerId);

} // namespace vm
