#pragma once
// The model behind the drop-down panel: the services the panel's views read, the two values the
// panel's layout follows (the number of screens, whether the panel is detached) and the actions
// that open windows or close the panel, filled in by the tray item. Main thread; observable.

#include <QObject>
#include <functional>

namespace halvorane {

class AppServices;

class MenuModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int screenCount READ screenCount NOTIFY screenCountChanged)
    Q_PROPERTY(bool isPanelDetached READ isPanelDetached WRITE setPanelDetached NOTIFY isPanelDetachedChanged)
public:
    explicit MenuModel(AppServices &services, QObject *parent = nullptr);

    AppServices &services() const { return m_services; }
    // Screens attached as of the last refresh; 1 before the first.
    int screenCount() const { return m_screenCount; }
    bool isPanelDetached() const { return m_isPanelDetached; }
    void setPanelDetached(bool detached);

    // Each does nothing until the tray item fills it in.
    std::function<void()> closePopover = [] {};   // close the panel unless it is detached
    std::function<void()> closePanel = [] {};     // close the panel, detached or not
    std::function<void()> beginPanelDrag = [] {}; // start or follow a drag of the panel
    std::function<void()> openSetup = [] {};      // set-up at its first step
    std::function<void()> openSettings = [] {};
    std::function<void()> openHelp = [] {};
    std::function<void()> openDebugWindow = [] {};
    std::function<void()> openAbout = [] {};

    // How screens are counted (Qt's screens unless a test counts its own).
    std::function<int()> countScreens;

    // Recounts the CEC hardware, refreshes the key tap, counts the screens and, with a TV chosen,
    // starts a check of the TV; returns at once.
    void refresh();

signals:
    void screenCountChanged();
    void isPanelDetachedChanged();

private:
    AppServices &m_services;
    int m_screenCount = 1;
    bool m_isPanelDetached = false;
};

} // namespace halvorane
