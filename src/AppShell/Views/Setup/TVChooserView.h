#pragma once
// The view in which the user finds a TV on the local network (or types its address), chooses it
// and completes the pairing it asks for: a code shown on the TV, the approval on the TV, or a
// pre-shared key; for a chosen TV that also carries the Android TV remote service it offers to add
// or remove that service as the keyboard remote. It keeps no TV state: the store holds it; the
// view owns its discovery, made through `makeDiscovery`, started and stopped with the view.

#include "TVKit/TVDiscovery.h"
#include "TVKit/TVStore.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace halvorane {

class TVBusyIndicator;
class TVButton;
class TVLabel;
class TVPairingPanel;
class TVSymbolLabel;
class TVTextField;

class TVChooserView : public QWidget {
    Q_OBJECT
public:
    using MakeDiscovery = std::function<std::unique_ptr<TVDiscovery>()>;

    // `onChosen` is called when a TV has been chosen and is ready: identified at once, paired with
    // a code (not a keyboard remote's), paired with a key, or approved on the TV.
    TVChooserView(TVStore &tvStore, bool searchesOnAppear, std::function<void()> onChosen,
                  MakeDiscovery makeDiscovery = {}, QWidget *parent = nullptr);
    ~TVChooserView() override;

    TVDiscovery &discovery() const { return *m_discovery; }
    bool isBusy() const { return m_isBusy; }
    const QString &message() const { return m_message; }

    // The actions behind the view's buttons and fields.
    void choose(const QString &host, const std::optional<QString> &bonjourName);
    void submitCode();
    void submitKey();
    void addKeyboardRemote();
    void useAndroidTVRemoteInstead();

    // A pairing code is complete at exactly six characters as the user sees them.
    static bool isCompleteCode(const QString &code);

    // The controls as shown now.
    TVTextField *addressField() const { return m_addressField; }
    TVButton *useAddressButton() const { return m_useAddress; }
    TVButton *searchButton() const { return m_search; }
    TVTextField *codeField() const;
    TVButton *pairButton() const;
    TVButton *codeCancelButton() const;
    TVTextField *keyField() const;
    TVButton *connectButton() const;
    TVButton *keyCancelButton() const;
    TVButton *acceptCancelButton() const;
    TVButton *androidTVRemoteButton() const;
    TVButton *addRemoteButton() const { return m_addRemote; }
    TVButton *removeRemoteButton() const { return m_removeRemote; }
    // The texts shown now, in the order their labels were made (hidden ones left out).
    QStringList shownTexts() const;
    // The device rows in order: for each, its name, its host text, whether it has the checkmark,
    // and its "Choose" button (none while the address is being resolved).
    struct Row {
        QString name;
        QString host;
        bool isChecked;
        TVButton *choose;
    };
    QList<Row> rows() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct DeviceRow;
    using Method = TVStore::PendingPairing::Method;
    using StoreOperation = QCoro::Task<std::optional<QString>> (TVStore::*)();

    void build();
    QWidget *buildRemoteArea();
    QWidget *buildSearchRow();
    QWidget *buildAddressRow();
    void render();
    void renderRows();
    void followPendingPairing();
    void followSelection();
    void startBusy();
    void setBusy(bool busy);
    void setMessage(const QString &message);
    void cancelPairing();
    QCoro::Task<> runChoose(QString host, std::optional<QString> bonjourName);
    // Finishes the pending pairing with what the user typed into its kind's field.
    void submit(Method method);
    QCoro::Task<> runSubmit(Method method, QString typed, bool addsRemote);
    QCoro::Task<> runBusy(StoreOperation operation);

    TVStore &m_store;
    bool m_searchesOnAppear;
    std::function<void()> m_onChosen;
    std::unique_ptr<TVDiscovery> m_discovery;
    QString m_message;
    bool m_isBusy = false;
    std::optional<TVStore::PendingPairing> m_lastPending;
    std::optional<QString> m_lastUdn;

    TVPairingPanel *m_pairing = nullptr;
    QWidget *m_removeRow = nullptr;
    TVLabel *m_removeText = nullptr;
    TVButton *m_removeRemote = nullptr;
    QWidget *m_addRow = nullptr;
    TVLabel *m_addText = nullptr;
    TVButton *m_addRemote = nullptr;
    QWidget *m_remoteDivider = nullptr;
    TVButton *m_search = nullptr;
    TVBusyIndicator *m_searching = nullptr;
    TVLabel *m_searchingText = nullptr;
    TVLabel *m_discoveryProblem = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    std::map<QString, std::unique_ptr<DeviceRow>> m_rows;
    QStringList m_rowOrder;
    TVTextField *m_addressField = nullptr;
    TVButton *m_useAddress = nullptr;
    TVLabel *m_status = nullptr;
};

} // namespace halvorane
