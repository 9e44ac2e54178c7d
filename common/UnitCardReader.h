#pragma once
#include <QImage>
#include <QString>

#include <cstddef>

namespace vm {

// The record the reader library fills: fixed-width GBK texts padded with zero
// bytes, no gaps.
#pragma pack(push, 1)
struct TIDCardData {
    char Name[32];
    char Sex[10];        // begins with the sex code: "1" male, anything else female
    char Further[18];
    char Address[72];
    char IDCardNo[38];
    char GrantDept[32];
    char UserLifeBegin[18];
    char UserLifeEnd[18];
    char Reserved[38];
    char PhotoFileName[255];
};
#pragma pack(pop)
static_assert(sizeof(TIDCardData) == 531, "the reader library fills exactly 531 bytes");

// Fields the programs use, decoded from GBK up to the first zero byte.
QString cardName(const TIDCardData &d);        // trimmed
QString cardSexCode(const TIDCardData &d);     // within the first 4 bytes
bool cardIsMale(const TIDCardData &d);
QString cardNumber(const TIDCardData &d);      // trimmed
QString cardPhotoPath(const TIDCardData &d);

inline constexpr int kReaderPort = 1001;
inline constexpr const char *kReaderLibrary = "libSyn_IDCardRead.so";

// Loads the reader library by name through the normal loader path (it stays
// loaded); returns whether it and its entry points are there.
bool LoadCardReaderDll();
// One complete read: 0 for a card read into `data`. `moduleId` receives the
// reader's id when the reader answered (left as passed when the port did not open).
int ReadIDCard(TIDCardData &data, QString &moduleId);
// Asks the library to delete its photo file; -1 when the library is missing.
int DeletePhotoFile();

// A card photo is a bitmap of some 40 KB.
inline constexpr qint64 kMaxCardPhotoBytes = 1 << 20;
// The photo a reader library left at `path`. Only a regular file of at most
// kMaxCardPhotoBytes is read (a pipe there would stop the caller's thread, a
// device would never end); anything else, or no image, gives a null image and
// `why` says why.
QImage loadCardPhoto(const QString &path, QString *why = nullptr);

} // namespace vm
