/*
 * Clears ID-card data and runs one card read, turning a failed read with no answering reader into
 * the reader-failure text.
 */
#include "CardDetect.h"

#include <cstring>

namespace vm {

void ClearIDCardInfo(TIDCardData &data) { std::memset(&data, 0, sizeof data); }

void DetectCardReader(TIDCardData &data, QString &msg, QString &readerId)
{
    msg.clear();
    readerId.clear();
    if (ReadIDCard(data, readerId) != 0 && readerId.isEmpty())
        msg = kReaderFailText;
}

} // namespace vm
