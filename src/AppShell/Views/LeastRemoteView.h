#pragma once
// The plainest view of remote mode: the chosen TV, what the keyboard does now, the keys held down,
// the text typed while typing, and each typist's status. It reads remote mode's state and
// follows it; it sends nothing itself.

#include "AppShell/RemoteModeState.h"

#include <QWidget>

class QLabel;

namespace halvorane {

class LeastRemoteView : public QWidget {
    Q_OBJECT
public:
    explicit LeastRemoteView(RemoteViewFields fields, QWidget *parent = nullptr);

    QString tvLine() const;
    QString modeLine() const;
    QString heldLine() const;
    QString typingLine() const;
    QStringList typistLines() const;

private:
    void render();

    RemoteViewFields m_fields;
    QLabel *m_tv;
    QLabel *m_mode;
    QLabel *m_held;
    QLabel *m_typing;
    QLabel *m_typists;
};

} // namespace halvorane
