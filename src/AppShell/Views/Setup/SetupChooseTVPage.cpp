/*
 * Lays out the page from top to bottom as network advice, the selected TV and a scrolling chooser.
 * The chooser gets the store and the `chosen` callback; the page itself only reads the store, in
 * render(), which must run again for a new selection to show.
 */
#include "AppShell/Views/Setup/SetupChooseTVPage.h"

#include "AppShell/Views/Kit/TVLabel.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace halvorane {

SetupChooseTVPage::SetupChooseTVPage(TVStore &store, const QString &appName, TVChooserView::MakeDiscovery makeDiscovery,
                                     std::function<void()> chosen, QWidget *parent)
    : SetupPage(parent), m_store(store) {
    QVBoxLayout *layout = column(this);
    layout->addWidget(text(QStringLiteral("This computer and the TV must be on the same network. If a firewall runs on "
                                          "this computer, let it allow ") +
                               appName + QStringLiteral(" to find devices on your local network."),
                           this));
    m_selectedText = text(QString(), this, SystemColor::green());
    m_selected = symbolLabel(QStringLiteral("checkmark.circle.fill"), m_selectedText, SystemColor::green(), this);
    layout->addWidget(m_selected);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The chooser is resized to the viewport's width; anything that still doesn't fit is cut off,
    // not scrolled to.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_chooser = new TVChooserView(store, true, std::move(chosen), std::move(makeDiscovery));
    // The scroll area takes ownership of the chooser here and turns its background fill on, so the
    // fill can only be turned off afterwards.
    scroll->setWidget(m_chooser);
    m_chooser->setAutoFillBackground(false); // the scroll area fills it; the card shows through instead
    layout->addWidget(scroll, 1);
}

void SetupChooseTVPage::render() {
    const std::optional<TVIdentity> &selected = m_store.selected();
    // With no TV selected the line is hidden and its old text stays unseen. A TV named Den on host
    // den-tv gives "Selected: Den (den-tv)".
    m_selected->setVisible(selected.has_value());
    if (selected)
        m_selectedText->setText(QStringLiteral("Selected: ") + selected->tvDisplayName() + QStringLiteral(" (") +
                                selected->host + QStringLiteral(")"));
}

} // namespace halvorane
