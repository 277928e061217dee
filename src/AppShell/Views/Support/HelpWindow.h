#pragma once
// The help window: the help document as a column of topic cards, one open at a time, with the
// user's current shortcuts in its text. The window is made once and kept; closing hides it.

#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Panel/StatusItemWindows.h"
#include "AppShell/Views/Support/HelpDocument.h"

#include <QAbstractButton>
#include <QLabel>
#include <QObject>
#include <QScrollArea>
#include <QVariantAnimation>
#include <optional>

namespace halvorane {

class UserDefaults;

// One paragraph or bullet text: inline Markdown rendered, wrapping, selectable; links go to the
// desktop.
class HelpTextLabel : public TVSelectableLabel {
    Q_OBJECT
public:
    explicit HelpTextLabel(QWidget *parent = nullptr);
    void setRuns(const QList<InlineMarkdown::Run> &runs);
    const QList<InlineMarkdown::Run> &runs() const { return m_runs; }

private:
    QList<InlineMarkdown::Run> m_runs;
};

// A topic's header: the dot, the title and the chevron that turns when the topic opens.
class HelpTopicHeader : public QAbstractButton {
    Q_OBJECT
public:
    HelpTopicHeader(const QString &title, QWidget *parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return m_isOpen; }
    // The chevron's turn in degrees: 180 open, 0 closed, in between while it turns.
    qreal chevronAngle() const { return m_angle; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isOpen = false;
    qreal m_angle = 0;
    QVariantAnimation m_turn;
};

class HelpTopicCard : public QWidget {
    Q_OBJECT
public:
    HelpTopicCard(const HelpTopic &topic, QWidget *parent = nullptr);

    const HelpTopic &topic() const { return m_topic; }
    HelpTopicHeader *header() const { return m_header; }
    QWidget *body() const { return m_body; }
    // The block rows' texts, in order.
    QList<HelpTextLabel *> blockLabels() const { return m_labels; }

    void setOpen(bool open);
    bool isOpen() const { return m_header->isOpen(); }
    // Renders the blocks again with the shortcuts as they are now.
    void render(const HelpDocument::ShortcutText &shortcut);

private:
    HelpTopic m_topic;
    HelpTopicHeader *m_header;
    QWidget *m_body;
    QList<HelpTextLabel *> m_labels;
};

class HelpView : public QScrollArea {
    Q_OBJECT
public:
    HelpView(QList<HelpTopic> topics, HelpDocument::ShortcutText shortcut, QWidget *parent = nullptr);

    const std::optional<QString> &openTopic() const { return m_openTopic; }
    const QList<HelpTopicCard *> &cards() const { return m_cards; }
    // Opens the topic, closing the one open; closes it when it is the open one.
    void toggleTopic(const HelpTopic &topic);
    // The shortcuts changed: the texts show the new ones.
    void shortcutsChanged();

private:
    void showOpenTopic();

    HelpDocument::ShortcutText m_shortcut;
    QList<HelpTopicCard *> m_cards;
    std::optional<QString> m_openTopic;
};

class HelpWindowController : public QObject, public OwnedWindow {
    Q_OBJECT
public:
    static constexpr QSize contentSize{540, 540};
    static constexpr QSize minimumContentSize{420, 320};
    static constexpr auto frameAutosaveName = "HelpWindowTV";

    // Loads the document from the resource bundle's folder; logs "Help: could not load" when it
    // gives no topics. The window's frame is kept in `defaults`.
    HelpWindowController(const QString &appName, const QString &paneName, HelpDocument::ShortcutText shortcut,
                         const QString &bundleFolder, UserDefaults &defaults, QObject *parent = nullptr);
    // The program's help: the resource bundle's document with the shortcuts of the hot keys, whose
    // changes the open text follows.
    HelpWindowController(const QString &appName, const QString &paneName, GlobalHotKeys &hotKeys,
                         const QString &bundleFolder, UserDefaults &defaults, QObject *parent = nullptr);
    ~HelpWindowController() override;

    // Presents the window (centred when hidden, floating, in front).
    void show() override;

    QWidget *window() const { return m_window; }
    HelpView *view() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UserDefaults &m_defaults;
    QWidget *m_window;
    HelpView *m_view;
};

} // namespace halvorane
