/*
 * Feeds window trees to SwayFrontApplication::focusedName() as literal JSON, so no compositor has
 * to run. The rows cover where the focused window may sit (nested nodes, floating nodes) and where
 * its name comes from: app_id first, then the X11 class, then the instance. Whatever yields no
 * usable name must answer an empty optional, not an empty string.
 */
#include "Platform/FrontApplication.h"

#include <QJsonDocument>
#include <QtTest>

using namespace halvorane;

// The focused window in trees as sway's get_tree answers them, and in malformed ones.
class TestSwayFrontApplication : public QObject {
    Q_OBJECT

private slots:
    void focusedName_data() {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<std::optional<QString>>("name");
        // The column's exact type is needed here: a bare std::nullopt would not match the type the
        // column was declared with.
        const auto none = std::optional<QString>();
        QTest::newRow("a Wayland window")
            << QByteArray(R"({"type":"root","nodes":[{"type":"output","nodes":[{"type":"workspace","nodes":[
                 {"pid":7,"app_id":"org.gnome.Nautilus","focused":false},
                 {"pid":8,"app_id":"firefox","focused":true}]}]}]})")
            << std::optional<QString>("firefox");
        QTest::newRow("an XWayland window: its class")
            << QByteArray(R"({"nodes":[{"nodes":[{"pid":9,"app_id":null,"focused":true,
                 "window_properties":{"class":"XTerm","instance":"xterm"}}]}]})")
            << std::optional<QString>("XTerm");
        // An empty class counts as missing, so the search goes on to the instance.
        QTest::newRow("an XWayland window without a class: its instance")
            << QByteArray(R"({"nodes":[{"pid":9,"focused":true,"window_properties":{"class":"","instance":"xterm"}}]})")
            << std::optional<QString>("xterm");
        QTest::newRow("a floating window") << QByteArray(R"({"nodes":[{"type":"workspace","nodes":[],"floating_nodes":[
                 {"pid":3,"app_id":"pavucontrol","focused":true}]}]})")
                                           << std::optional<QString>("pavucontrol");
        // The focus can rest on a container that is no window; this one has neither a pid nor a
        // name.
        QTest::newRow("an empty workspace has the focus")
            << QByteArray(R"({"nodes":[{"type":"workspace","focused":true,"nodes":[]}]})") << none;
        QTest::newRow("a window without a name") << QByteArray(R"({"nodes":[{"pid":4,"focused":true}]})") << none;
        QTest::newRow("nothing focused") << QByteArray(R"({"nodes":[{"pid":4,"app_id":"a","focused":false}]})") << none;
        // The focused object sits directly under "nodes" instead of in an array, so it is not
        // taken for a child.
        QTest::newRow("children that are no list") << QByteArray(R"({"nodes":{"pid":4,"focused":true}})") << none;
        QTest::newRow("names of the wrong type")
            << QByteArray(R"({"nodes":[{"pid":4,"app_id":5,"focused":true,"window_properties":[1]}]})") << none;
        QTest::newRow("no tree") << QByteArray("{}") << none;
    }

    void focusedName() {
        QFETCH(QByteArray, tree);
        QFETCH(std::optional<QString>, name);
        const QJsonDocument document = QJsonDocument::fromJson(tree);
        // Guards the table itself: a typing error in a row's JSON would give an empty object, and
        // the rows that expect no name would pass for the wrong reason.
        QVERIFY(document.isObject());
        QCOMPARE(SwayFrontApplication::focusedName(document.object()), name);
    }
};

QTEST_GUILESS_MAIN(TestSwayFrontApplication)
#include "tst_SwayFrontApplication.moc"
