/*
 * Lists the CEC adapters in a device folder and asks the kernel for an adapter's physical address.
 * Counting and picking the first both go through adapters(), which scans the folder anew on each
 * call, so an adapter plugged in later is seen. Only the count passes on the errno of a failed
 * scan; the other look-ups answer with an absent value.
 */
#include "Platform/CECDevices.h"

#include <QDir>
#include <QRegularExpression>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/cec.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace halvorane {

const CECDevices &CECDevices::system() {
    static const KernelCECDevices devices;
    return devices;
}

KernelCECDevices::KernelCECDevices(QString folder) : m_folder(std::move(folder)) {}

std::optional<QStringList> KernelCECDevices::adapters(int *error) const {
    // opendir tells an unreadable folder from an empty one, which QDir does not.
    DIR *dir = opendir(QFile::encodeName(m_folder).constData());
    if (!dir) {
        *error = errno;
        return std::nullopt;
    }
    // The anchors keep out entries that merely contain such a name, for example "cec0-old".
    static const QRegularExpression name(QStringLiteral("^cec[0-9]+$"));
    QStringList found;
    while (const dirent *entry = readdir(dir)) {
        const QString entryName = QFile::decodeName(entry->d_name);
        if (name.match(entryName).hasMatch())
            found.append(entryName);
    }
    closedir(dir);
    // Sorts by the number after "cec", since readdir has no fixed order and a text sort would put
    // "cec10" before "cec2".
    std::sort(found.begin(), found.end(),
              [](const QString &a, const QString &b) { return a.mid(3).toInt() < b.mid(3).toInt(); });
    return found;
}

CECDevices::Lookup KernelCECDevices::adapterCount() const {
    Lookup lookup;
    // The code is written only when the scan fails, so it stays 0 beside a valid count.
    if (const std::optional<QStringList> found = adapters(&lookup.failure.code))
        lookup.count = int(found->size());
    return lookup;
}

std::optional<QString> KernelCECDevices::firstAdapter() const {
    int error = 0;
    const std::optional<QStringList> found = adapters(&error);
    if (!found || found->isEmpty())
        return std::nullopt;
    return QDir(m_folder).filePath(found->first());
}

std::optional<QString> KernelCECDevices::physicalAddress(const QString &adapter) const {
    const int fd = open(QFile::encodeName(adapter).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Stays invalid unless the ioctl fills it in.
    __u16 address = CEC_PHYS_ADDR_INVALID;
    const int result = ioctl(fd, CEC_ADAP_G_PHYS_ADDR, &address);
    close(fd);
    if (result != 0)
        return std::nullopt;
    return physicalAddressText(address);
}

std::optional<QString> KernelCECDevices::physicalAddressText(quint16 address) {
    if (address == CEC_PHYS_ADDR_INVALID)
        return std::nullopt;
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 12, 0, 16)
        .arg((address >> 8) & 0xF, 0, 16)
        .arg((address >> 4) & 0xF, 0, 16)
        .arg(address & 0xF, 0, 16);
}

} // namespace halvorane
