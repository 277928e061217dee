// The panel's model: its start values, that a write of the same value tells nobody, and what a
// refresh does, in order (the CEC count, the key tap, the screens, then the TV check).

#include "AppShell/Views/Panel/MenuModel.h"
#include "support/FakeServices.h"
#include "support/FakeUPnPRenderer.h"

#include <QSignalSpy>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

// Each test builds its own fake services and a model on them, so no count, status or recorded call
// passes from one test to another.
class TestMenuModel : public QObject {
    Q_OBJECT

private slots:
    void startsWithOneScreenAttachedAndActionsThatDoNothing() {
        FakeServices services;
        MenuModel model(*services);
        QCOMPARE(model.screenCount(), 1);
        QCOMPARE(model.isPanelDetached(), false);
        // The loop calls each action through a pointer to member before anything has been assigned
        // to it. There is nothing to compare: the test passes if every call returns.
        for (auto action :
             {&MenuModel::closePopover, &MenuModel::closePanel, &MenuModel::beginPanelDrag, &MenuModel::openSetup,
              &MenuModel::openSettings, &MenuModel::openHelp, &MenuModel::openDebugWindow, &MenuModel::openAbout})
            (model.*action)();
    }

    void theSameValueTellsNobody() {
        FakeServices services;
        MenuModel model(*services);
        QSignalSpy detached(&model, &MenuModel::isPanelDetachedChanged);
        model.setPanelDetached(true);
        model.setPanelDetached(true);
        model.setPanelDetached(false);
        // The calls are true, true, false. The first and the last change the value and the middle
        // one doesn't, which makes two signals.
        QCOMPARE(detached.count(), 2);
        QSignalSpy screens(&model, &MenuModel::screenCountChanged);
        // The counter answers 1, which is the model's start value, so the refresh has no change to
        // report.
        model.countScreens = [] { return 1; };
        model.refresh();
        QCOMPARE(screens.count(), 0);
    }

    void aRefreshCountsThenChecksTheTV() {
        FakeServices services(0);
        FakeUPnPRenderer renderer;
        // This volume comes back in the final status below, which shows that the check really
        // asked this renderer.
        renderer.setVolume(27);
        services->tvStore().selectTV(TVRecord(renderer));
        MenuModel model(*services);
        model.countScreens = [] { return 2; };
        QStringList order;
        services.cec.lookup = CECDevices::Lookup{1, {}};
        // Taken after the model is built and just before the refresh, so calls made during
        // construction don't count as the refresh's own.
        const qsizetype tapCalls = services.keyTap.calls.size();
        // The key tap sends no signal that the test listens to. Its place in the order is found by
        // comparing its call count inside the handlers for the steps before and after it.
        connect(&services->cec(), &CECSupport::hardwareCountChanged, this, [&] {
            order << "cec";
            QCOMPARE(services.keyTap.calls.size(), tapCalls); // the tap comes after the count
        });
        connect(&model, &MenuModel::screenCountChanged, this, [&] {
            order << "screens";
            QVERIFY(services.keyTap.calls.size() > tapCalls); // the tap was refreshed before
        });
        // The status changes again when the TV answers, so only the change to checking is noted.
        // Without this condition, a later status could add another entry.
        connect(&services->tvStore(), &TVStore::statusChanged, this, [&] {
            if (services->tvStore().status().kind() == TVStore::Status::Kind::checking)
                order << "check";
        });
        model.refresh();
        // Compared without waiting, so the three steps must have begun by the time refresh
        // returns. The TV's answer is awaited separately below.
        QCOMPARE(order, (QStringList{"cec", "screens", "check"}));
        QCOMPARE(model.screenCount(), 2);
        QCOMPARE(services->cec().hardwareCount(), std::optional(1));
        QTRY_COMPARE(services->tvStore().status(), TVStore::Status::reachable(27, false)); // returned at once
    }

    void withoutATVNoCheckStarts() {
        FakeServices services(0);
        MenuModel model(*services);
        services.cec.lookup = CECDevices::Lookup{2, {}};
        // The spy is made before the refresh, so even a brief change to checking and back would be
        // counted.
        QSignalSpy status(&services->tvStore(), &TVStore::statusChanged);
        const qsizetype tapCalls = services.keyTap.calls.size();
        model.refresh();
        QCOMPARE(services->cec().hardwareCount(), std::optional(2));
        // The count and the key tap are still refreshed. A missing TV skips the check alone.
        QVERIFY(services.keyTap.calls.size() > tapCalls);
        QCOMPARE(status.count(), 0);
        QCOMPARE(services->tvStore().status().kind(), TVStore::Status::Kind::notConfigured);
    }
};

QTEST_MAIN(TestMenuModel)
#include "tst_MenuModel.moc"
