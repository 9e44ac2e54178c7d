/*
 * Drives an identity card reader through a library opened at run time with dlopen. Every call runs
 * load() again, which opens the library once and looks up fresh entry points each time. A read
 * opens the port, asks for the module id, finds and selects the card, reads its record, and always
 * closes the port before returning the library's code. Helpers decode the fixed GBK fields of the
 * record and load the photo file it names.
 */
#include "UnitCardReader.h"

#include "Gbk.h"
#include "RegularFile.h"

#include <QMutex>

#include <dlfcn.h>

namespace vm {
namespace {
using PortFn = int (*)(int);
using PortBufFn = int (*)(int, unsigned char *, int);
using ReadMsgFn = int (*)(int, int, TIDCardData *);
using NoArgFn = int (*)();

// Syn_SendSound is looked up but left out of complete(), so its absence does not stop reads.
struct Entries {
    PortFn Syn_OpenPort = nullptr;
    PortFn Syn_ClosePort = nullptr;
    PortBufFn Syn_GetSAMIDToStr = nullptr;
    PortBufFn Syn_StartFindIDCard = nullptr;
    PortBufFn Syn_SelectIDCard = nullptr;
    ReadMsgFn Syn_ReadMsg = nullptr;
    NoArgFn Syn_DelPhotoFile = nullptr;
    void *Syn_SendSound = nullptr;
    bool complete() const
    {
        return Syn_OpenPort && Syn_ClosePort && Syn_GetSAMIDToStr && Syn_StartFindIDCard && Syn_SelectIDCard
               && Syn_ReadMsg && Syn_DelPhotoFile;
    }
};

// The handle is shared by every call and never closed; while dlopen keeps failing, each load()
// tries it again.
void *g_handle = nullptr;

template <typename T>
T entry(const char *name)
{
    // A missing symbol gives a null pointer, which complete() reports.
    return reinterpret_cast<T>(dlsym(g_handle, name));
}

// Entry points are looked up again at every read, as the library may be replaced
// only by restarting; the handle is kept for the life of the process.
Entries load()
{
    Entries e;
    if (!g_handle)
        g_handle = dlopen(kReaderLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!g_handle)
        return e;
    e.Syn_OpenPort = entry<PortFn>("Syn_OpenPort");
    e.Syn_ClosePort = entry<PortFn>("Syn_ClosePort");
    e.Syn_GetSAMIDToStr = entry<PortBufFn>("Syn_GetSAMIDToStr");
    e.Syn_StartFindIDCard = entry<PortBufFn>("Syn_StartFindIDCard");
    e.Syn_SelectIDCard = entry<PortBufFn>("Syn_SelectIDCard");
    e.Syn_ReadMsg = entry<ReadMsgFn>("Syn_ReadMsg");
    e.Syn_DelPhotoFile = entry<NoArgFn>("Syn_DelPhotoFile");
    e.Syn_SendSound = dlsym(g_handle, "Syn_SendSound");
    return e;
}
} // namespace

QString cardName(const TIDCardData &d) { return fromGbkField(d.Name, sizeof d.Name).trimmed(); }
// Only the first 4 of the 10 bytes are decoded.
QString cardSexCode(const TIDCardData &d) { return fromGbkField(d.Sex, 4); }
// Only the exact text "1" is male; empty or any other code counts as not male.
bool cardIsMale(const TIDCardData &d) { return cardSexCode(d) == QLatin1String("1"); }
QString cardNumber(const TIDCardData &d) { return fromGbkField(d.IDCardNo, sizeof d.IDCardNo).trimmed(); }
QString cardPhotoPath(const TIDCardData &d) { return fromGbkField(d.PhotoFileName, sizeof d.PhotoFileName); }

bool LoadCardReaderDll() { return load().complete(); }

QImage loadCardPhoto(const QString &path, QString *why)
{
    QByteArray bytes;
    QString readWhy;
    QImage image;
    // Decoding is tried only after the file was read; a failed read keeps readRegularFile's reason
    // and leaves the image null.
    if (readRegularFile(path, kMaxCardPhotoBytes, &bytes, &readWhy) == HandedFile::Read && !image.loadFromData(bytes))
        readWhy = QStringLiteral("no image");
    // why is written only for a null image, so a caller's earlier text survives a success.
    if (image.isNull() && why)
        *why = path + QStringLiteral(": ") + readWhy;
    return image;
}

int ReadIDCard(TIDCardData &data, QString &moduleId)
{
    const Entries e = load();
    if (!e.complete()) {
        // Only this path clears moduleId; the port-failure path below leaves it as passed.
        moduleId.clear();
        return -1;
    }
    int result = e.Syn_OpenPort(kReaderPort);
    if (result != 0) {
        // The port is closed even after a failed open, and the library's code is returned
        // unchanged.
        e.Syn_ClosePort(kReaderPort);
        return result;
    }
    unsigned char samId[104] = {};
    unsigned char findBuf[4] = {};
    unsigned char selectBuf[8] = {};
    e.Syn_GetSAMIDToStr(kReaderPort, samId, 0);
    e.Syn_StartFindIDCard(kReaderPort, findBuf, 0);
    // The answers of these three steps are ignored; only Syn_ReadMsg decides the result.
    e.Syn_SelectIDCard(kReaderPort, selectBuf, 0);
    result = e.Syn_ReadMsg(kReaderPort, 0, &data);
    // A zero byte is forced at the end of the buffer, and decoding stops after 101 bytes.
    samId[sizeof samId - 1] = 0;
    moduleId = fromGbkField(reinterpret_cast<const char *>(samId), 101);
    e.Syn_ClosePort(kReaderPort);
    return result;
}

int DeletePhotoFile()
{
    const Entries e = load();
    return e.Syn_DelPhotoFile ? e.Syn_DelPhotoFile() : -1;
}

} // namespace vm
