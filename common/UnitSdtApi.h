#pragma once
#include <QString>

namespace vm {

// The second kind of identity-card reader: its library is loaded by name through
// the normal loader path and stays loaded.
inline constexpr const char *kSdtLibrary = "libsdtapi_jl.so";
inline constexpr int kSdtPort = 1001;
// After a successful read the library leaves the card photo under this name in
// the process's current folder; the reader of the photo deletes it.
inline constexpr const char *kSdtPhotoFile = "photo.bmp";

// Whether the library and its four entry points are there. A program configured
// for this reader checks it at start: without the library it cannot read cards.
bool LoadSdtApiDll();

// One read: opens port 1001 (left open), authenticates the card and reads its base
// texts. Both outputs are emptied first and stay empty unless a card was read;
// they are trimmed. No message and no log in any case.
void ReadIDCardSdt(QString &idCardNum, QString &name);

// The library's CloseComm, called once when the program closes normally; -1 when
// the library is missing.
int CloseComm();

} // namespace vm
