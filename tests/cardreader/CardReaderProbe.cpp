// Reads one card as a card timer tick does and prints the outcome:
// the message, the reader id, the card number and DeletePhotoFile's result.
#include "CardDetect.h"

#include <cstdio>

int main()
{
    vm::TIDCardData data;
    vm::ClearIDCardInfo(data);
    QString msg, readerId;
    vm::DetectCardReader(data, msg, readerId);
    const int deleted = vm::DeletePhotoFile();
    std::printf("%s\n%s\n%s\n%d\n", msg.toUtf8().constData(), readerId.toUtf8().constData(),
                vm::cardNumber(data).toUtf8().constData(), deleted);
    return 0;
}
