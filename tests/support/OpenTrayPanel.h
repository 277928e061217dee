#pragma once
// The program's tray item with its panel open, on a session bus where a fake tray host takes the
// item: for the tests of where a desktop puts the panel.

#include "AppShell/Views/Panel/StatusItemController.h"
#include "support/FakeServices.h"
#include "support/FakeStatusNotifierWatcher.h"

#include <QIcon>
#include <QSize>
#include <QtTest>
#include <memory>

namespace halvorane::test {

struct OpenTrayPanel {
    FakeStatusNotifierWatcher watcher;
    FakeServices services;
    std::unique_ptr<StatusItemController> item;

    // Registers the tray host, makes the item and opens its panel; answers whether it is shown.
    bool open() {
        if (!watcher.registerOnBus())
            return false;
        QIcon shippedTemplate;
        shippedTemplate.addFile(HALVORANE_SOURCE_DIR "/src/AppShell/Resources/MenuBarIcon.png");
        item = std::make_unique<StatusItemController>(*services, StatusItemWindows{}, shippedTemplate);
        if (!QTest::qWaitFor([this] { return item->trayIcon() != nullptr; }))
            return false;
        item->togglePanel();
        return item->panel().isVisible();
    }

    QString title() const { return item->panel().panel()->windowTitle(); }

    // Where the panel's window lands on an output of that size where the program says where: the
    // tray gives no place for the icon, so at the output's top right, its content 8 points in from
    // the right edge and 5 points below the top.
    QPoint topRight(QSize output) const {
        return QPoint(output.width() - 8 - item->panel().content()->width() - TVPanelController::shadowMargin,
                      5 - TVPanelController::shadowMargin);
    }
};

} // namespace halvorane::test
