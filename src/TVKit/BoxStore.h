/*
 * Keeps one selected box and one pairing in progress, all in memory. startPairing() records a name
 * and host, and finishPairing() turns them into the selected box once the code matches. The
 * coroutines await nothing, so each body runs straight through, and signals go out after the
 * fields have changed.
 */
#pragma once
// PROVISIONAL (windows-try only): the box store's interface as the windows use it, until the
// Android TV branch lands the real one.

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace halvorane {

class BoxStore : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString name;
        QString host;
        QString fingerprint;
        std::optional<QString> bonjourName;
    };
    const std::optional<Box> &selected() const { return m_selected; }
    const std::optional<QString> &pairingName() const { return m_pairingName; }
    const std::optional<QString> &pairingProblem() const { return m_pairingProblem; }
    // The returned text is the problem; none means the pairing has started. On a failure nothing
    // changes and no signal is emitted.
    QCoro::Task<std::optional<QString>> startPairing(QString name, QString host, std::optional<QString>) {
        if (startFailure)
            co_return startFailure;
        m_pairingName = name;
        m_host = host;
        emit pairingNameChanged();
        co_return std::nullopt;
    }
    // Call this only while pairingName() has a value, since a matching code reads it for the new
    // box. A wrong code leaves the pairing in place, so another can be tried.
    QCoro::Task<std::optional<QString>> finishPairing(QString code) {
        if (code != acceptedCode)
            co_return QStringLiteral("The code doesn't match.");
        m_selected = Box{*m_pairingName, m_host, "sha256:00", std::nullopt};
        m_pairingName.reset();
        // Both fields are final before either signal, so a slot on the first already sees the new
        // selection.
        emit pairingNameChanged();
        emit selectedChanged();
        co_return std::nullopt;
    }
    QCoro::Task<> cancelPairing() {
        m_pairingName.reset();
        emit pairingNameChanged();
        co_return;
    }
    void forget() {
        m_selected.reset();
        emit selectedChanged();
    }
    void setProblem(std::optional<QString> problem) {
        m_pairingProblem = problem;
        emit pairingProblemChanged();
    }
    // While this is set, startPairing() fails with this text.
    std::optional<QString> startFailure;
    QString acceptedCode = "123456";

signals:
    void selectedChanged();
    void pairingNameChanged();
    void pairingProblemChanged();

private:
    std::optional<Box> m_selected;
    std::optional<QString> m_pairingName;
    std::optional<QString> m_pairingProblem;
    QString m_host;
};

} // namespace halvorane
