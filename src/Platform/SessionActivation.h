#pragma once
// The program's own interface on the session bus, under the name "app.halvorane.Halvorane" (its
// bundle identifier) at "/app/halvorane/Halvorane": a second start asks the running copy through
// it to come forward (`Activate`). Only the user's own session bus reaches it.

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

namespace halvorane {

class SessionActivation : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.halvorane.Halvorane")
public:
    static const QString serviceName;
    static const QString objectPath;

    explicit SessionActivation(QObject *parent = nullptr);
    ~SessionActivation() override;

    // Puts the object on the session bus and takes the name; answers why it could not.
    std::optional<QString> publish();

    // Asks the copy that holds the name to come forward, waiting at most `timeout` for its answer;
    // answers why it did not answer. Needs an application object.
    static std::optional<QString> activateRunningCopy(std::chrono::milliseconds timeout);

public slots:
    // The running copy comes forward: its panel, or set-up while no TV is chosen.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();

private:
    bool m_published = false;
};

} // namespace halvorane
