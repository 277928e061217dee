#pragma once
// Choosing the separate Android TV box (a box or stick plugged into the TV): the boxes that
// advertise the Android TV remote service, or a typed address; the pairing started with one, and
// the code the TV then shows sent back. The list comes from a discovery the view owns, running
// while the view is shown; the box and its pairing live in the box store. And the settings' Box
// card, which shows the chosen box, the chooser while a box is added, or the way to add one.

#include "TVKit/AndroidTV/BoxStore.h"
#include "TVKit/TVDiscovery.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace halvorane {

class TVButton;
class TVLabel;
class TVTextField;

class BoxChooserView : public QWidget {
    Q_OBJECT
public:
    using MakeDiscovery = std::function<std::unique_ptr<TVDiscovery>()>;

    // `onDone` runs after "Cancel" and after a pairing that succeeded. The discovery is the
    // network's unless `makeDiscovery` makes another.
    BoxChooserView(BoxStore &boxStore, std::function<void()> onDone, MakeDiscovery makeDiscovery = {},
                   QWidget *parent = nullptr);
    ~BoxChooserView() override;

    TVDiscovery &discovery() const { return *m_discovery; }
    bool isBusy() const { return m_isBusy; }
    const QString &message() const { return m_message; }
    // A code of exactly six characters, as the user perceives them.
    static bool isCompleteCode(const QString &code);

    // Starts a pairing with a box found or with a typed address; nothing while busy.
    void pairBox(const QString &name, const QString &host, const std::optional<QString> &bonjourName);
    // Sends the code typed; nothing unless it is complete, nothing while busy.
    void submitBoxCode();
    void cancel();

    TVTextField *addressField() const { return m_address; }
    TVButton *useAddressButton() const { return m_useAddress; }
    TVTextField *codeField() const { return m_code; }
    TVButton *pairCodeButton() const { return m_pairCode; }
    TVButton *cancelButton() const { return m_cancel; }
    // What the view shows now, top to bottom, as text (the device rows as "name — host").
    QStringList shownLines() const;
    // The "Pair" button of a listed device, by its name; none while its address is resolving.
    TVButton *pairButton(const QString &deviceName) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<> startPairing(QString name, QString host, std::optional<QString> bonjourName);
    QCoro::Task<> finishPairing(QString code);
    void setBusy(bool busy);
    void render();
    void renderDevices();

    BoxStore &m_store;
    std::function<void()> m_onDone;
    std::unique_ptr<TVDiscovery> m_discovery;
    QString m_message;
    bool m_isBusy = false;

    QWidget *m_codeSection;
    TVLabel *m_codeHeadline;
    TVTextField *m_code;
    TVButton *m_pairCode;
    QWidget *m_choosing;
    TVLabel *m_problem;
    TVLabel *m_searching;
    QWidget *m_devices;
    QVBoxLayout *m_deviceRows;
    TVTextField *m_address;
    TVButton *m_useAddress;
    TVLabel *m_connecting;
    TVLabel *m_failure;
    TVButton *m_cancel;
};

// The settings' Box card: the chosen box with "Remove", else the chooser while a box is being
// added, else "Add…".
class BoxCard : public QWidget {
    Q_OBJECT
public:
    explicit BoxCard(BoxStore &boxStore, BoxChooserView::MakeDiscovery makeDiscovery = {}, QWidget *parent = nullptr);

    bool showsBoxChooser() const { return m_showsBoxChooser; }
    // The chooser while it is shown.
    BoxChooserView *chooser() const { return m_chooser; }
    TVButton *removeButton() const { return m_remove; }
    TVButton *addButton() const { return m_add; }
    TVLabel *boxName() const { return m_boxName; }
    QWidget *boxRow() const { return m_boxRow; }
    QWidget *addRow() const { return m_addRow; }

private:
    void setShowsBoxChooser(bool shows);
    void render();

    BoxStore &m_store;
    BoxChooserView::MakeDiscovery m_makeDiscovery;
    bool m_showsBoxChooser = false;
    QVBoxLayout *m_content;
    QWidget *m_boxRow;
    TVLabel *m_boxName;
    TVButton *m_remove;
    QWidget *m_addRow;
    TVButton *m_add;
    BoxChooserView *m_chooser = nullptr;
};

} // namespace halvorane
