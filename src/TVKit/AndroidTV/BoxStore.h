#pragma once
// The separate Android TV box (a streaming box connected to the TV, not the chosen TV itself):
// its code pairing, its record under "selectedBox" in the user defaults, the remote session that
// types into it, and finding it again by its Bonjour name when its address changed. Main thread
// only; observable: each field notifies only when it really changes.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace halvorane {

class AndroidTVPairing;
class AndroidTVRemote;
class Bonjour;
class UserDefaults;

class BoxStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<halvorane::BoxStore::Box> selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(std::optional<QString> pairingName READ pairingName NOTIFY pairingNameChanged)
    Q_PROPERTY(std::optional<QString> pairingProblem READ pairingProblem NOTIFY pairingProblemChanged)

public:
    struct Box {
        QString name;                       // as the box chooser gave it when the pairing started
        QString host;                       // the address as last known
        QString fingerprint;                // the box's certificate, pinned by every remote session
        std::optional<QString> bonjourName; // to find it again

        bool operator==(const Box &) const = default;
        // The stored form: a JSON object; "bonjourName" only when there is one.
        QByteArray encoded() const;
        // None for anything but such an object with the first three members as strings.
        static std::optional<Box> decoded(const QByteArray &data);
    };

    static constexpr auto defaultsKey = "selectedBox";
    using MakePairing = std::function<std::shared_ptr<AndroidTVPairing>(const QString &host)>;

    // Loads the box stored under "selectedBox".
    explicit BoxStore(UserDefaults &defaults, QObject *parent = nullptr);
    ~BoxStore() override;

    const std::optional<Box> &selected() const { return m_selected; }
    // The name of the box whose pairing is under way.
    const std::optional<QString> &pairingName() const { return m_pairingName; }
    // The text of the last pairing that the box itself ended.
    const std::optional<QString> &pairingProblem() const { return m_pairingProblem; }

    // Cancels a pairing under way and starts one with the box; none, or the problem's text.
    QCoro::Task<std::optional<QString>> startPairing(QString name, QString host, std::optional<QString> bonjourName);
    // None once paired and stored; a wrong code keeps the pairing for another try.
    QCoro::Task<std::optional<QString>> finishPairing(QString code);
    void cancelPairing();
    void forget();
    // A new typing session with the stored box, owned by the caller; none without a box.
    std::shared_ptr<AndroidTVRemote> makeRemote() const;
    // True when the stored box was found at a new address (and stored there).
    QCoro::Task<bool> relocate();
    // Keeps the box and stores it.
    void save(Box box);

    // The pairing sessions and the Bonjour search the store uses (the drivers' own and 10 s
    // unless a test sets others).
    void setPairingFactory(MakePairing makePairing) { m_makePairing = std::move(makePairing); }
    void setRelocationServices(Bonjour &bonjour, std::chrono::milliseconds searchTimeout);

signals:
    void selectedChanged();
    void pairingNameChanged();
    void pairingProblemChanged();

private:
    struct Pairing {
        std::shared_ptr<AndroidTVPairing> session;
        QString name;
        QString host;
        std::optional<QString> bonjourName;
    };

    QCoro::Task<> watchClose(std::shared_ptr<AndroidTVPairing> session);
    void endPairing();
    void setSelected(std::optional<Box> box);
    void setPairingName(std::optional<QString> name);
    void setPairingProblem(std::optional<QString> problem);

    UserDefaults &m_defaults;
    std::optional<Box> m_selected;
    std::optional<QString> m_pairingName;
    std::optional<QString> m_pairingProblem;
    std::optional<Pairing> m_pairing;
    MakePairing m_makePairing;
    Bonjour *m_bonjour = nullptr;
    std::chrono::milliseconds m_searchTimeout{10000};
};

} // namespace halvorane
