#pragma once
// The kernel's HDMI-CEC adapters ("/dev/cec*"): how many there are, which one comes first, and the
// physical address an adapter holds on the HDMI bus.

#include <QString>
#include <optional>

namespace halvorane {

class CECDevices {
public:
    // A failed look-up: the errno of the folder read.
    struct Failure {
        int code = 0;
    };
    struct Lookup {
        std::optional<int> count; // absent when the folder cannot be read
        Failure failure;
    };

    virtual ~CECDevices() = default;
    virtual Lookup adapterCount() const = 0;
    // The path of the first adapter by name ("/dev/cec0"), absent when there is none.
    virtual std::optional<QString> firstAdapter() const = 0;
    // The adapter's physical address as "a.b.c.d"; absent when it has none (f.f.f.f) or cannot be read.
    virtual std::optional<QString> physicalAddress(const QString &adapter) const = 0;

    // The adapters of this computer.
    static const CECDevices &system();
};

// The adapters found as "cec<N>" entries of a device folder ("/dev" on a real system).
class KernelCECDevices : public CECDevices {
public:
    explicit KernelCECDevices(QString folder = QStringLiteral("/dev"));

    Lookup adapterCount() const override;
    std::optional<QString> firstAdapter() const override;
    std::optional<QString> physicalAddress(const QString &adapter) const override;

    // The text form of a physical address word: 0x1000 gives "1.0.0.0"; 0xffff gives nothing.
    static std::optional<QString> physicalAddressText(quint16 address);

private:
    std::optional<QStringList> adapters(int *error) const;

    QString m_folder;
};

} // namespace halvorane
