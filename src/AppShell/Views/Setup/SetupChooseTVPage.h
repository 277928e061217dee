#pragma once
// Set-up's first page: the TV chooser under a line about the network, and the TV chosen so far.

#include "AppShell/Views/Setup/SetupPage.h"
#include "AppShell/Views/Setup/TVChooserView.h"

namespace halvorane {

class SetupChooseTVPage : public SetupPage {
    Q_OBJECT
public:
    // `chosen` runs when the chooser chose a TV.
    SetupChooseTVPage(TVStore &store, const QString &appName, TVChooserView::MakeDiscovery makeDiscovery,
                      std::function<void()> chosen, QWidget *parent = nullptr);

    TVChooserView *chooser() const { return m_chooser; }
    void render() override;

private:
    TVStore &m_store;
    QWidget *m_selected;
    TVLabel *m_selectedText;
    TVChooserView *m_chooser;
};

} // namespace halvorane
