#pragma once
// A desktop that is asked where the program's windows go (as KDE and sway are): it records each
// request (the window's title, the top-left corner asked for, the window's role) and places nothing.

#include "Platform/WindowPlacement.h"

#include <QList>
#include <QString>
#include <QWindow>

namespace halvorane::test {

class RecordingWindowPlacement : public WindowPlacement {
public:
    struct Request {
        QString title;
        QPoint topLeft;
        Role role;
        bool operator==(const Request &) const = default;
    };

    Means means() const override { return Means::desktopIsAsked; }
    void place(QWindow *window, QPoint topLeft, Role role) override {
        requests.append({window ? window->title() : QString(), topLeft, role});
    }

    QList<Request> requests;
};

} // namespace halvorane::test
