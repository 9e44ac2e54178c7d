/*
 * Converts between QString and GBK bytes through one shared codec, fits text into fixed-width GBK
 * fields without splitting characters, and checks whether a text survives the database server's
 * narrower GBK.
 */
#include "Gbk.h"

#include <algorithm>

#include <QTextCodec>

namespace vm {
namespace {
QTextCodec *gbk()
{
    // Looked up once, on first use; a function-local static is initialized only once even when
    // several threads call at the same time.
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}
} // namespace

QByteArray toGbk(const QString &text) { return gbk()->fromUnicode(text); }

QString fromGbk(const QByteArray &bytes) { return gbk()->toUnicode(bytes); }

QString fromGbkField(const char *data, int width)
{
    int n = 0;
    // Stops at the first zero byte or at `width`, so a field that fills its whole width without a
    // terminator is still read within bounds.
    while (n < width && data[n] != '\0')
        ++n;
    return fromGbk(QByteArray(data, n));
}

QByteArray toGbkFixed(const QString &text, int width)
{
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        // Keep surrogate pairs together so a character is never split.
        const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray ch = toGbk(text.mid(i, len));
        // Encoding one character at a time stops at the first one that would not fit, so the
        // result may be shorter than `width`: "中文" in 3 bytes keeps only the first two-byte
        // character.
        if (out.size() + ch.size() > width)
            break;
        out += ch;
        i += len - 1;
    }
    return out;
}

bool fitsServerGbk(const QString &text)
{
    const QByteArray bytes = toGbk(text);
    if (fromGbk(bytes) != text)
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 lead = quint8(bytes.at(i));
        if (lead < 0x80)
            continue;
        // 0x80 and 0xFF are lone bytes of the codec that the server lacks, and a lead byte at the
        // very end has no trail byte.
        if (lead == 0x80 || lead == 0xFF || i + 1 >= bytes.size())
            return false;
        const quint8 trail = quint8(bytes.at(++i));
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return false;
    }
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_PrivateUse; });
}

} // namespace vm
