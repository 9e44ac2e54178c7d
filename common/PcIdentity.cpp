/*
 * Derives this machine's identifier from the hardware addresses of its physical network
 * interfaces, read from sysfs, and offers local address and host-name lookups. physicalAddresses()
 * collects the addresses through parseAddress(), and formatPcId() folds them into one text.
 * GetMacAddress() reads the interfaces only when VMQ_PCID is unset.
 */
#include "PcIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>

namespace vm {
namespace {
const QString kSysNet = QStringLiteral("/sys/class/net");

bool parseAddress(const QString &text, std::array<std::uint8_t, 6> &out)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    // The text needs exactly six colon-separated hex fields, each at most 0xFF, or it is refused;
    // the caller then drops the partly filled array.
    if (parts.size() != 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint v = parts[i].toUInt(&ok, 16);
        if (!ok || v > 0xFF)
            return false;
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    }
    return true;
}

// Only interfaces backed by a device count: loopback, bridges, tunnels and
// container veths have no "device" link and would make the identifier change
// with every virtual interface that comes and goes.
std::vector<std::array<std::uint8_t, 6>> physicalAddresses()
{
    std::vector<std::array<std::uint8_t, 6>> out;
    const QDir dir(kSysNet);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString base = kSysNet + QLatin1Char('/') + name;
        if (!QFileInfo::exists(base + QStringLiteral("/device")))
            continue;
        QFile f(base + QStringLiteral("/address"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        std::array<std::uint8_t, 6> a{};
        // An address file that does not parse is skipped rather than counted as zeros.
        if (parseAddress(QString::fromLatin1(f.readAll()), a))
            out.push_back(a);
    }
    return out;
}
} // namespace

QString formatPcId(const std::vector<std::array<std::uint8_t, 6>> &addresses)
{
    if (addresses.empty())
        return {};
    // Exclusive-or makes the result independent of interface order. Example: the single address
    // 00:11:22:33:44:55 gives low 0x33221100 and high 0x5544, so the text is "332211005544". The
    // bytes 01:00:00:00:02:00 give "1" and "2", so "12".
    std::array<std::uint8_t, 6> acc{};
    for (const auto &a : addresses) {
        for (std::size_t i = 0; i < 6; ++i)
            acc[i] ^= a[i];
    }
    const std::uint32_t low = std::uint32_t(acc[0]) | std::uint32_t(acc[1]) << 8 | std::uint32_t(acc[2]) << 16
                              | std::uint32_t(acc[3]) << 24;
    const std::uint16_t high = static_cast<std::uint16_t>(acc[4] | acc[5] << 8);
    return QString::number(low, 16).toUpper() + QString::number(high, 16).toUpper();
}

QString GetMacAddress()
{
    if (qEnvironmentVariableIsSet("VMQ_PCID"))
        return qEnvironmentVariable("VMQ_PCID");
    return formatPcId(physicalAddresses());
}

QString GetLocalIP()
{
    // This is a blocking lookup of the host's own name. When it returns several IPv4 answers, the
    // last one in resolver order wins.
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    QString last;
    for (const QHostAddress &a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            last = a.toString();
    }
    return last;
}

bool GetHostNameByIP(const QString &ip, QString &hostName)
{
    if (ip.isEmpty())
        return false;
    const QHostAddress address(ip);
    // IPv6 or unparsable text skips the lookup, still returns true, and leaves hostName untouched.
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const QHostInfo info = QHostInfo::fromName(ip);
        // A failed reverse lookup answers with the address itself.
        if (info.error() == QHostInfo::NoError && !info.hostName().isEmpty() && info.hostName() != ip)
            hostName = info.hostName();
    }
    return true;
}

} // namespace vm
