#pragma once
// Remote mode's panel without a window: it records where it was put, shown and closed, and the
// test hands it key events and the loss of the keyboard.

#include "AppShell/RemotePanel.h"

#include <QList>
#include <QPointer>
#include <optional>

namespace halvorane::test {

class RecordingRemotePanel : public RemotePanel {
public:
    RecordingRemotePanel(RemoteViewFields fields, QSize size) : fields(std::move(fields)), m_size(size) {}

    // A maker that keeps every panel it makes in `made`.
    static MakeRemotePanel maker(QList<QPointer<RecordingRemotePanel>> *made, QSize size = {224, 300}) {
        return [made, size](RemoteViewFields fields) -> std::unique_ptr<RemotePanel> {
            auto panel = std::make_unique<RecordingRemotePanel>(std::move(fields), size);
            made->append(panel.get());
            return panel;
        };
    }

    RemoteViewFields fields;
    std::optional<QPoint> position;
    int frontings = 0;
    bool closed = false;

    QSize size() const override { return m_size; }
    void moveTo(QPoint topLeft) override { position = topLeft; }
    void makeKeyAndOrderFront() override {
        ++frontings;
        emit becameKey();
    }
    void close() override { closed = true; }

    void press(const VirtualKeyEvent &event) { emit keyDown(event); }
    void lift(const VirtualKeyEvent &event) { emit keyUp(event); }
    void loseKeyboard() { emit resignedKey(); }

private:
    QSize m_size;
};

} // namespace halvorane::test
