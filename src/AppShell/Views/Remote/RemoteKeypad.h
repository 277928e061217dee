#pragma once
// The keypad of the on-screen remote, between its header and its typing toggle: the D-pad with OK;
// Back, Home and Menu; the volume rocker, Info and Guide, and the channel rocker; the media keys;
// the colour keys; and the app keys. A key lights while its keyboard key is held, shows the
// keyboard key that does the same in remote mode, and is dimmed and explained when the chosen TV
// can't take it.

#include "AppShell/Views/Kit/TVPalette.h"
#include "TVKit/RemoteKeys.h"
#include "TVKit/TVIdentity.h"
#include "TVKit/TVRemoteKey.h"
#include "VolumeKeys/MediaKeyTap.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <optional>

namespace halvorane {

class RemoteButton;
class TVFittingLabel;

// One key of the keypad that sends a remote key: its name (availability and accessibility), its
// symbol or text, the key it sends and the command whose keyboard key its hint shows.
struct RemoteKeyInfo {
    QString name;
    QString symbol;
    TVRemoteKey key;
    std::optional<RemoteCommand> hint; // none: a fixed hint ("Esc") or a column's hint
};

namespace RemoteKeypadKeys {
// Every key that sends a remote key, in the order the keypad shows them.
const QList<RemoteKeyInfo> &all();
// Whether the chosen TV takes the key: none chosen takes none.
bool isOffered(const std::optional<TVIdentity> &tv, const TVRemoteKey &key);
// A key is lit while a held keyboard key sent it.
bool isLit(const QList<TVRemoteKey> &held, const TVRemoteKey &key);
// The tooltip of a key: its name, or that it isn't available on this TV.
QString tooltip(const QString &name, bool isOffered);
} // namespace RemoteKeypadKeys

// A colour key: a swatch in the key's colour, outlined while its key is held.
class RemoteColourKey : public QAbstractButton {
    Q_OBJECT
public:
    RemoteColourKey(const TVDynamicColor &color, QWidget *parent = nullptr);
    void setLit(bool lit);
    bool isLit() const { return m_isLit; }
    QSize sizeHint() const override { return {38, 15}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TVDynamicColor m_color;
    bool m_isLit = false;
};

class RemoteKeypad : public QWidget {
    Q_OBJECT
public:
    // What the keypad shows: the chosen TV (its keys' availability), what it offers (the app row),
    // the keyboard keys held now and the user's key map (the hints).
    struct Content {
        std::optional<TVIdentity> tv;
        TVFeatures features;
        QList<TVRemoteKey> held;
        RemoteKeyMap keys;
    };

    static constexpr int keypadWidth = 192;

    explicit RemoteKeypad(QWidget *parent = nullptr);

    void render(const Content &content);

    // The key that sends a remote key, by its name ("Guide", "Red"…); the app keys by their text.
    QAbstractButton *key(const QString &name) const;
    RemoteButton *volumeUp() const { return m_volumeUp; }
    RemoteButton *volumeDown() const { return m_volumeDown; }
    QWidget *appRow() const { return m_appRow; }
    // The hint under a key, by the key's name; the rockers' by "volume" and "channel".
    TVFittingLabel *hint(const QString &name) const;

signals:
    void pressed(const halvorane::TVRemoteKey &key);
    void volumePressed(halvorane::MediaKey key);

private:
    // `hintLines`: the lines its key's name may take.
    QWidget *standardItem(const RemoteKeyInfo &info, int hintLines = 1);
    QWidget *dPad();
    QWidget *rockerRow();
    QWidget *colourRow();
    QWidget *appRowWidget();
    QWidget *keyRow(const QList<RemoteKeyInfo> &keys, int hintLines = 1);
    TVFittingLabel *makeHint(const QString &name, int lines = 1);
    void connectKey(QAbstractButton *button, const RemoteKeyInfo &info, bool hintInside = false);

    struct Key {
        RemoteKeyInfo info;
        QAbstractButton *button;
        bool hintInside; // the arrows and OK show their hint inside the button
    };
    QList<Key> m_keys;
    QList<QPair<QString, TVFittingLabel *>> m_hints;
    RemoteButton *m_volumeUp = nullptr;
    RemoteButton *m_volumeDown = nullptr;
    QWidget *m_appRow = nullptr;
};

} // namespace halvorane
