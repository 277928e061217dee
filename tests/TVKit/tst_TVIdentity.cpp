/*
 * Checks the saved description of a TV, TVIdentity, from its JSON form to the objects built from
 * it. The first tests read and write records and insist on the same bytes. The middle ones ask a
 * record what it offers: its display name, its feature bits and the keys it accepts. The last ones
 * build remotes and volume controls and check which class comes out and which id, address or key
 * it received. Most records start from record() or baseJson(), which describe the same TV, and a
 * test then changes the field it is about.
 */
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/LGWebOS/LGWebOSRemote.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/Roku/RokuRemote.h"
#include "TVKit/Samsung/SamsungRemote.h"
#include "TVKit/Sony/SonyBraviaControl.h"
#include "TVKit/Sony/SonyBraviaRemote.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVIdentity.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/UPnP/UPnPRenderingControl.h"
#include "support/Await.h"
#include "support/MemoryKeychain.h"
#include "support/TVRecord.h"

#include <QJsonDocument>
#include <QtTest>

using namespace halvorane;
using Key = TVRemoteKey::Plain;

namespace {

// The record that baseJson() describes, of the given kind and maker.
TVIdentity record(TVDriverKind driver, const QString &manufacturer = QStringLiteral("Maker")) {
    // Host, port and control path aren't set here. They come from the builder's defaults, which
    // have to agree with baseJson(); volumeControlByKind() relies on them too.
    return test::TVRecord(driver).udn("uuid:1234").name("Living Room").maker(manufacturer).model("M1");
}

// Has the seven keys that a record can't do without. The driver is left out on purpose, since its
// absence has a meaning of its own.
QJsonObject baseJson() {
    return QJsonDocument::fromJson(R"({"udn":"uuid:1234","friendlyName":"Living Room","manufacturer":"Maker",
        "modelName":"M1","host":"192.168.1.20","controlPort":9197,
        "renderingControlPath":"/upnp/control/RenderingControl1"})")
        .object();
}

// Works on its own copy, so baseJson() can be varied freely. Undefined takes the key away, whereas
// Null stores an explicit null; the rows below need both, because a missing udn and a null udn are
// separate cases.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value) {
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

} // namespace

class TestTVIdentity : public QObject {
    Q_OBJECT
    test::MemoryKeychain keychain;

private slots:
    void initTestCase() { Keychain::setShared(&keychain); }
    // The keychain is a member of this object, so the shared pointer is withdrawn before the
    // object goes.
    void cleanupTestCase() { Keychain::setShared(nullptr); }

    void reading_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<TVDriverKind>("driver");
        // Records without a driver, or with null for it, are read as UPnP. A driver that is
        // present but unknown, or of the wrong type, rejects the whole record instead of falling
        // back.
        QTest::newRow("no driver means upnp") << baseJson() << true << TVDriverKind::upnp;
        QTest::newRow("null driver means upnp")
            << with(baseJson(), "driver", QJsonValue::Null) << true << TVDriverKind::upnp;
        QTest::newRow("sony") << with(baseJson(), "driver", "sony") << true << TVDriverKind::sony;
        QTest::newRow("unknown driver") << with(baseJson(), "driver", "philips") << false << TVDriverKind::upnp;
        QTest::newRow("driver not a string") << with(baseJson(), "driver", 3) << false << TVDriverKind::upnp;
        QTest::newRow("missing udn") << with(baseJson(), "udn", QJsonValue::Undefined) << false << TVDriverKind::upnp;
        QTest::newRow("null udn") << with(baseJson(), "udn", QJsonValue::Null) << false << TVDriverKind::upnp;
        // The port must be a whole number in JSON. The text "9197" isn't converted, 9197.5 isn't
        // rounded, and 1e12 is beyond a 32-bit integer.
        QTest::newRow("port as text") << with(baseJson(), "controlPort", "9197") << false << TVDriverKind::upnp;
        QTest::newRow("fractional port") << with(baseJson(), "controlPort", 9197.5) << false << TVDriverKind::upnp;
        QTest::newRow("huge port") << with(baseJson(), "controlPort", 1e12) << false << TVDriverKind::upnp;
        // An empty path is valid, as the stored Android TV record below shows, but a missing one
        // is not.
        QTest::newRow("missing path") << with(baseJson(), "renderingControlPath", QJsonValue::Undefined) << false
                                      << TVDriverKind::upnp;
        // Optional fields may be absent, but once present they must have the right type, down to
        // each value inside sonyCodes.
        QTest::newRow("bonjour name a number") << with(baseJson(), "bonjourName", 1) << false << TVDriverKind::upnp;
        QTest::newRow("codes not an object") << with(baseJson(), "sonyCodes", "x") << false << TVDriverKind::upnp;
        QTest::newRow("code not a string")
            << with(baseJson(), "sonyCodes", QJsonObject{{"Num1", 5}}) << false << TVDriverKind::upnp;
        // Keys the reader doesn't know are skipped, so an extra one doesn't cost the user the
        // saved TV.
        QTest::newRow("unknown keys ignored") << with(baseJson(), "colour", "red") << true << TVDriverKind::upnp;
    }
    void reading() {
        QFETCH(QJsonObject, json);
        QFETCH(bool, reads);
        QFETCH(TVDriverKind, driver);
        const auto identity = TVIdentity::fromJson(json);
        QCOMPARE(identity.has_value(), reads);
        // Rows that must not read have no identity to look at; their driver column is just a
        // filler.
        if (identity)
            QCOMPARE(identity->driver, driver);
    }

    void notAnObjectDoesNotDecode() {
        // Three ways to fail: valid JSON that is an array, an object cut off in the middle, and no
        // input at all.
        QVERIFY(!TVIdentity::decoded("[1,2]"));
        QVERIFY(!TVIdentity::decoded("{\"udn\":"));
        QVERIFY(!TVIdentity::decoded(""));
    }

    void absentOptionalsWriteEightKeys() {
        const TVIdentity identity = record(TVDriverKind::upnp);
        const QJsonObject json = QJsonDocument::fromJson(identity.encoded()).object();
        // QJsonObject returns its keys in sorted order, so the list can be compared as a whole.
        // Optional fields without a value are left out and not written as null, while the driver
        // is written even for UPnP.
        QCOMPARE(json.keys(), (QStringList{"controlPort", "driver", "friendlyName", "host", "manufacturer", "modelName",
                                           "renderingControlPath", "udn"}));
        QCOMPARE(json.value("driver"), "upnp");
        QCOMPARE(TVIdentity::decoded(identity.encoded()), std::optional(identity));
    }

    void fullRecordRoundTrips() {
        // Fills the four optional fields that the previous test leaves out.
        TVIdentity identity = record(TVDriverKind::sony);
        identity.bonjourName = "Living Room TV";
        identity.pinnedCertificate = "sha256:00ff";
        identity.androidRemote = "sha256:abcd";
        identity.sonyCodes = QMap<QString, QString>{{"Num1", "AAA="}, {"Return", "BBB="}};
        const auto decoded = TVIdentity::decoded(identity.encoded());
        QCOMPARE(decoded, std::optional(identity));
        TVIdentity other = identity;
        // Changes the copy alone, since QMap detaches on write. One extra code must make the
        // records unequal, or the round trip above would prove nothing about the codes.
        other.sonyCodes->insert("Num2", "CCC=");
        QVERIFY(!(other == identity));
    }

    // Records as the program stores them under "selectedTV", one per family: they read back as the
    // same record and write the very same bytes.
    void storedRecords_data() {
        QTest::addColumn<QByteArray>("stored");
        // A row's values must have exactly the column's type, hence the explicit conversion from
        // the builder to TVIdentity in each row.
        QTest::addColumn<TVIdentity>("identity");
        QTest::newRow("upnp")
            << QByteArray(
                   R"json({"controlPort":49153,"driver":"upnp","friendlyName":"[TV] Wohnzimmer Süd/Ost","host":"192.168.1.20","manufacturer":"Philips","modelName":"55PUS7304/12","renderingControlPath":"/upnp/control/RenderingControl1","udn":"uuid:5f9ec1b3-ed59-1900-4530-00a0debc54e9"})json")
            << TVIdentity(test::TVRecord(TVDriverKind::upnp)
                              .udn("uuid:5f9ec1b3-ed59-1900-4530-00a0debc54e9")
                              .name("[TV] Wohnzimmer Süd/Ost")
                              .maker("Philips")
                              .model("55PUS7304/12")
                              .host("192.168.1.20")
                              .port(49153)
                              .controlPath("/upnp/control/RenderingControl1"));
        // Samsung has no driver kind of its own: it is stored as upnp and told apart by its maker.
        // What the builder calls keyboardRemote is written under the key androidRemote.
        QTest::newRow("samsung")
            << QByteArray(
                   R"json({"androidRemote":"sha256:9a0b","bonjourName":"Samsung Q60 Series (55)","controlPort":9197,"driver":"upnp","friendlyName":"[TV] Samsung Q60 Series (55)","host":"192.168.1.21","manufacturer":"Samsung Electronics","modelName":"QE55Q60TAU","renderingControlPath":"/upnp/control/RenderingControl1","udn":"uuid:068e7780-006e-1000-bbbf-f877b8a8c6f1"})json")
            << TVIdentity(test::TVRecord(TVDriverKind::upnp)
                              .udn("uuid:068e7780-006e-1000-bbbf-f877b8a8c6f1")
                              .name("[TV] Samsung Q60 Series (55)")
                              .maker("Samsung Electronics")
                              .model("QE55Q60TAU")
                              .host("192.168.1.21")
                              .port(9197)
                              .controlPath("/upnp/control/RenderingControl1")
                              .bonjourName("Samsung Q60 Series (55)")
                              .keyboardRemote("sha256:9a0b"));
        // The control path has no use here, yet it is written as an empty string, because reading
        // requires the key.
        QTest::newRow("androidTV")
            << QByteArray(
                   R"json({"bonjourName":"Living Room","controlPort":6466,"driver":"androidTV","friendlyName":"Living Room","host":"192.168.1.22","manufacturer":"Google","modelName":"Chromecast","renderingControlPath":"","udn":"sha256:5e2c0a7f"})json")
            << TVIdentity(test::TVRecord(TVDriverKind::androidTV)
                              .udn("sha256:5e2c0a7f")
                              .name("Living Room")
                              .maker("Google")
                              .model("Chromecast")
                              .host("192.168.1.22")
                              .port(6466)
                              .controlPath("")
                              .bonjourName("Living Room"));
        // The udn and the pinned certificate hold the same fingerprint. The empty model name must
        // survive as an empty string.
        QTest::newRow("lgWebOS")
            << QByteArray(
                   R"json({"androidRemote":"sha256:77aa","bonjourName":"[LG] webOS TV OLED55C1","controlPort":3001,"driver":"lgWebOS","friendlyName":"[LG] webOS TV OLED55C1","host":"192.168.1.23","manufacturer":"LG Electronics","modelName":"","pinnedCertificate":"sha256:0c1d","renderingControlPath":"","udn":"sha256:0c1d"})json")
            << TVIdentity(test::TVRecord(TVDriverKind::lgWebOS)
                              .udn("sha256:0c1d")
                              .name("[LG] webOS TV OLED55C1")
                              .maker("LG Electronics")
                              .model("")
                              .host("192.168.1.23")
                              .port(3001)
                              .controlPath("")
                              .bonjourName("[LG] webOS TV OLED55C1")
                              .pinnedCertificate("sha256:0c1d")
                              .keyboardRemote("sha256:77aa"));
        // Has no Bonjour name, so the stored text must not contain that key at all.
        QTest::newRow("roku")
            << QByteArray(
                   R"json({"controlPort":8060,"driver":"roku","friendlyName":"TCL Roku TV","host":"192.168.1.24","manufacturer":"Roku","modelName":"7105X","renderingControlPath":"","udn":"roku:X01234567890"})json")
            << TVIdentity(test::TVRecord(TVDriverKind::roku)
                              .udn("roku:X01234567890")
                              .name("TCL Roku TV")
                              .maker("Roku")
                              .model("7105X")
                              .host("192.168.1.24")
                              .port(8060)
                              .controlPath("")
                              .bonjourName(std::nullopt));
        // The codes are given in another order than they are stored in. That does no harm, because
        // QMap sorts by key: GGuide, Num1, Return.
        QTest::newRow("sony")
            << QByteArray(
                   R"json({"androidRemote":"sha256:cafe","bonjourName":"BRAVIA KD-55X85J","controlPort":443,"driver":"sony","friendlyName":"BRAVIA KD-55X85J","host":"192.168.1.25","manufacturer":"Sony","modelName":"KD-55X85J","pinnedCertificate":"sha256:beef","renderingControlPath":"","sonyCodes":{"GGuide":"AAAAAQAAAAEAAAAOAw==","Num1":"AAAAAQAAAAEAAAAAAw==","Return":"AAAAAgAAAJcAAAAjAw=="},"udn":"sony:AC9B0A1B2C3D"})json")
            << TVIdentity(test::TVRecord(TVDriverKind::sony)
                              .udn("sony:AC9B0A1B2C3D")
                              .name("BRAVIA KD-55X85J")
                              .maker("Sony")
                              .model("KD-55X85J")
                              .host("192.168.1.25")
                              .port(443)
                              .controlPath("")
                              .bonjourName("BRAVIA KD-55X85J")
                              .pinnedCertificate("sha256:beef")
                              .keyboardRemote("sha256:cafe")
                              .sonyCodes(QMap<QString, QString>{{"Num1", "AAAAAQAAAAEAAAAAAw=="},
                                                                {"Return", "AAAAAgAAAJcAAAAjAw=="},
                                                                {"GGuide", "AAAAAQAAAAEAAAAOAw=="}}));
    }
    void storedRecords() {
        QFETCH(QByteArray, stored);
        QFETCH(TVIdentity, identity);
        const auto decoded = TVIdentity::decoded(stored);
        QCOMPARE(decoded, std::optional(identity));
        // Compares bytes and not just fields, so a change in key order, spacing or escaping is
        // noticed; the ü and the slash in the first row would show the latter. The dereference is
        // reached only if the comparison above has found a value.
        QCOMPARE(decoded->encoded(), stored);
    }

    // The prefix is removed only at the start, only together with its blank, and only once: of
    // "[TV] [TV] Den" the second tag remains.
    void displayName_data() {
        QTest::addColumn<QString>("friendly");
        QTest::addColumn<QString>("shown");
        QTest::newRow("prefix") << "[TV] Living Room"
                                << "Living Room";
        QTest::newRow("no blank") << "[TV]Living Room"
                                  << "[TV]Living Room";
        QTest::newRow("suffix") << "Living Room [TV]"
                                << "Living Room [TV]";
        QTest::newRow("only once") << "[TV] [TV] Den"
                                   << "[TV] Den";
    }
    void displayName() {
        QFETCH(QString, friendly);
        QFETCH(QString, shown);
        TVIdentity identity = record(TVDriverKind::upnp);
        identity.friendlyName = friendly;
        QCOMPARE(identity.tvDisplayName(), shown);
    }

    void features_data() {
        QTest::addColumn<TVDriverKind>("driver");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<bool>("keyboardRemote");
        QTest::addColumn<int>("features");
        // The last column is a bit mask. Plain UPnP has the three lowest bits, 0x07, while a
        // Samsung TV with the same driver has seven, 0x7f.
        QTest::newRow("upnp") << TVDriverKind::upnp << "Maker" << false << 0x07;
        QTest::newRow("samsung upnp") << TVDriverKind::upnp << "Samsung Electronics" << false << 0x7f;
        // The maker is compared without regard to case, and the short form "Samsung" counts as
        // well.
        QTest::newRow("samsung any case") << TVDriverKind::upnp << "SAMSUNG" << false << 0x7f;
        QTest::newRow("samsung name on LG") << TVDriverKind::lgWebOS << "Samsung Electronics" << false << 0x7f;
        QTest::newRow("lg") << TVDriverKind::lgWebOS << "LG" << false << 0x7f;
        QTest::newRow("roku") << TVDriverKind::roku << "Roku" << false << 0x7e;
        QTest::newRow("sony") << TVDriverKind::sony << "Sony" << false << 0x7f;
        QTest::newRow("android tv") << TVDriverKind::androidTV << "Google" << false << 0x76;
        // A keyboard remote takes the bit 0x08 away: Roku goes from 0x7e to 0x76, and LG and
        // Samsung from 0x7f to 0x77.
        QTest::newRow("roku with keyboard remote") << TVDriverKind::roku << "Roku" << true << 0x76;
        QTest::newRow("lg with keyboard remote") << TVDriverKind::lgWebOS << "LG" << true << 0x77;
        QTest::newRow("samsung with keyboard remote") << TVDriverKind::upnp << "Samsung" << true << 0x77;
    }
    void features() {
        QFETCH(TVDriverKind, driver);
        QFETCH(QString, manufacturer);
        QFETCH(bool, keyboardRemote);
        QFETCH(int, features);
        TVIdentity identity = record(driver, manufacturer);
        if (keyboardRemote)
            identity.androidRemote = "sha256:abcd";
        // The features are worked out from driver, maker and androidRemote when asked, so setting
        // that field after construction is enough.
        QCOMPARE(identity.tvFeatures().toInt(), features);
    }

    // The maker's name alone doesn't make a Samsung: the driver has to be UPnP as well. An LG
    // record with that name still gets the LG remote.
    void samsungIsOnlyUPnP() {
        QVERIFY(record(TVDriverKind::upnp, "Samsung Electronics").isSamsung());
        QVERIFY(!record(TVDriverKind::lgWebOS, "Samsung Electronics").isSamsung());
        QVERIFY(dynamic_cast<LGWebOSRemote *>(record(TVDriverKind::lgWebOS, "Samsung Electronics").makeRemote().get()));
    }

    void offersKey_data() {
        QTest::addColumn<TVIdentity>("identity");
        QTest::addColumn<TVRemoteKey>("key");
        QTest::addColumn<bool>("offered");
        TVIdentity rokuWithRemote = record(TVDriverKind::roku);
        // A second record of the same kind, now linked to an Android remote; the "red" rows show
        // the difference this makes.
        rokuWithRemote.androidRemote = "sha256:ab";
        TVIdentity sonyWithCodes = record(TVDriverKind::sony);
        // These are the names a Sony TV uses in its own list. The rows below expect Num3 to serve
        // digit 3 and GGuide to serve the guide key.
        sonyWithCodes.sonyCodes = QMap<QString, QString>{{"Num3", "X"}, {"GGuide", "Y"}};
        // Text isn't offered as a key on Android TV although typing is possible there: it goes
        // through makeTypingRemote(), tested further down.
        QTest::newRow("text on android tv") << record(TVDriverKind::androidTV) << TVRemoteKey::text("a") << false;
        QTest::newRow("text on roku") << record(TVDriverKind::roku) << TVRemoteKey::text("a") << false;
        QTest::newRow("text on lg") << record(TVDriverKind::lgWebOS) << TVRemoteKey::text("a") << true;
        QTest::newRow("digit 9 on android tv") << record(TVDriverKind::androidTV) << TVRemoteKey::digit(9) << true;
        // Digits end at 9, so 10 has to be refused although digit() accepts the number.
        QTest::newRow("digit 10 on android tv") << record(TVDriverKind::androidTV) << TVRemoteKey::digit(10) << false;
        QTest::newRow("next input on android tv")
            << record(TVDriverKind::androidTV) << TVRemoteKey(Key::nextInput) << false;
        QTest::newRow("app on android tv")
            << record(TVDriverKind::androidTV) << TVRemoteKey::app(TVApp::netflix) << true;
        QTest::newRow("app on upnp") << record(TVDriverKind::upnp) << TVRemoteKey::app(TVApp::netflix) << false;
        // Roku itself offers pause but neither colour keys nor digits. With the Android remote
        // attached, red becomes available.
        QTest::newRow("red on roku") << record(TVDriverKind::roku) << TVRemoteKey(Key::red) << false;
        QTest::newRow("pause on roku") << record(TVDriverKind::roku) << TVRemoteKey(Key::pause) << true;
        QTest::newRow("digit on roku") << record(TVDriverKind::roku) << TVRemoteKey::digit(1) << false;
        QTest::newRow("red on roku with remote") << rokuWithRemote << TVRemoteKey(Key::red) << true;
        // OK needs no list from the TV because a built-in code exists; the guide key is offered
        // only once the TV's list names it.
        QTest::newRow("ok on sony built in") << record(TVDriverKind::sony) << TVRemoteKey(Key::ok) << true;
        QTest::newRow("guide on plain sony") << record(TVDriverKind::sony) << TVRemoteKey(Key::guide) << false;
        QTest::newRow("guide from the TV list") << sonyWithCodes << TVRemoteKey(Key::guide) << true;
        QTest::newRow("digit from the TV list") << sonyWithCodes << TVRemoteKey::digit(3) << true;
        // Stays unavailable even with a list, since neither of its two codes serves this key.
        QTest::newRow("next input on sony") << sonyWithCodes << TVRemoteKey(Key::nextInput) << false;
        // True although remotes() shows that a plain UPnP record has no remote. A positive answer
        // here therefore doesn't promise that makeRemote() returns one.
        QTest::newRow("anything on upnp") << record(TVDriverKind::upnp) << TVRemoteKey(Key::guide) << true;
    }
    void offersKey() {
        QFETCH(TVIdentity, identity);
        QFETCH(TVRemoteKey, key);
        QFETCH(bool, offered);
        QCOMPARE(identity.offersKey(key), offered);
    }

    void sonyCodesOfTheTVWin() {
        // Back is looked up as "Return" and OK as "Confirm". A code from the TV's own list comes
        // first, and the built-in one is used when there is no list.
        const SonyBraviaRemote::Codes tv{{"Return", "TV-RETURN"}, {"Confirm", "TV-CONFIRM"}};
        QCOMPARE(SonyBraviaRemote::irccCode(Key::back, tv), "TV-RETURN");
        QCOMPARE(SonyBraviaRemote::irccCode(Key::back, std::nullopt), "AAAAAgAAAJcAAAAjAw==");
        QCOMPARE(SonyBraviaRemote::irccCode(Key::ok, tv), "TV-CONFIRM");
    }

    void remotes() {
        auto samsung = record(TVDriverKind::upnp, "Samsung Electronics").makeRemote();
        QVERIFY(dynamic_cast<SamsungRemote *>(samsung.get()));
        QCOMPARE(samsung->tvID(), "uuid:1234");
        // These three kinds give a null pointer, so callers have to check before they use a
        // remote.
        QVERIFY(!record(TVDriverKind::upnp).makeRemote());
        QVERIFY(!record(TVDriverKind::androidTV).makeRemote());
        QVERIFY(!record(TVDriverKind::roku).makeRemote());

        TVIdentity roku = record(TVDriverKind::roku);
        // The linked Android remote fills the gap for Roku. It goes by its own fingerprint and not
        // by the udn of the Roku record, and unlike a typing remote it doesn't ask for text.
        roku.androidRemote = "sha256:ab";
        auto keyboard = std::dynamic_pointer_cast<AndroidTVRemote>(roku.makeRemote());
        QVERIFY(keyboard);
        QCOMPARE(keyboard->tvID(), "sha256:ab");
        QVERIFY(!keyboard->wantsText());

        TVIdentity sony = record(TVDriverKind::sony);
        sony.pinnedCertificate = "sha256:99";
        auto sonyRemote = std::dynamic_pointer_cast<SonyBraviaRemote>(sony.makeRemote());
        QVERIFY(sonyRemote);
        // The link joins the record's host with its pinned certificate, so the remote talks to the
        // same TV that was paired.
        QCOMPARE(sonyRemote->link(), (SonyBravia::Link{"192.168.1.20", "sha256:99"}));
        QVERIFY(!sonyRemote->lastSent());

        auto lg = std::dynamic_pointer_cast<LGWebOSRemote>(record(TVDriverKind::lgWebOS).makeRemote());
        QVERIFY(lg);
        // The remote doesn't open a session of its own: it uses the object that shared() returns
        // for an equal record.
        QCOMPARE(lg->control(), LGWebOSSession::shared(record(TVDriverKind::lgWebOS)));
    }

    // An Android TV is its own typing remote, so the udn serves as the fingerprint. Another kind
    // needs androidRemote for this and gives null without it.
    void typingRemotes() {
        auto android = record(TVDriverKind::androidTV).makeTypingRemote();
        QVERIFY(android);
        QCOMPARE(android->fingerprint(), "uuid:1234");
        QVERIFY(android->wantsText());
        TVIdentity lg = record(TVDriverKind::lgWebOS);
        QVERIFY(!lg.makeTypingRemote());
        lg.androidRemote = "sha256:ab";
        QCOMPARE(lg.makeTypingRemote()->fingerprint(), "sha256:ab");
    }

    void volumeControlByKind() {
        auto upnp = std::dynamic_pointer_cast<UPnPRenderingControl>(makeVolumeControl(record(TVDriverKind::upnp)));
        QVERIFY(upnp);
        // Host, port and path of the record are put together into the URL.
        QCOMPARE(upnp->controlURL(), QUrl("http://192.168.1.20:9197/upnp/control/RenderingControl1"));
        // These kinds still get an object and not a null pointer, so a caller can use it without a
        // check. Reading the volume then fails with a message fit for the user; their volume goes
        // through makeVolumeKeyControl().
        for (const auto kind : {TVDriverKind::androidTV, TVDriverKind::roku}) {
            const auto control = makeVolumeControl(record(kind));
            QVERIFY(dynamic_cast<UnsupportedVolumeControl *>(control.get()));
            const auto error = test::failureOf(control->readVolume());
            QVERIFY(error);
            QCOMPARE(error->message(), "This TV doesn't support this.");
        }
    }

    // Equal records lead to one session object, while a new host leads to another. The variable
    // first keeps the old session alive, so the second comparison can't be fooled by a reused
    // address.
    void lgSessionsAreSharedPerTVAndHost() {
        TVIdentity lg = record(TVDriverKind::lgWebOS);
        const auto first = makeVolumeControl(lg);
        QCOMPARE(makeVolumeControl(lg), first);
        lg.host = "192.168.1.21";
        QVERIFY(makeVolumeControl(lg) != first);
        QCOMPARE(std::dynamic_pointer_cast<LGWebOSSession>(first)->keyID(), "uuid:1234");
    }

    void sonyControlTakesTheStoredKey() {
        TVIdentity sony = record(TVDriverKind::sony);
        sony.udn = "sony:ABC";
        // The key is looked up when the control is made. This check must therefore come before the
        // save, and the one after it needs a newly made control to see "1234".
        QCOMPARE(std::dynamic_pointer_cast<SonyBraviaControl>(makeVolumeControl(sony))->key(), "");
        QVERIFY(saveTVSecret("1234", "sony:ABC"));
        QCOMPARE(std::dynamic_pointer_cast<SonyBraviaControl>(makeVolumeControl(sony))->key(), "1234");
    }

    void keyControlByKind() {
        // Kinds whose volume can be set directly have no key control. Together with
        // volumeControlByKind() this splits the kinds in two: Android TV and Roku step the volume
        // by keys instead.
        for (const auto kind : {TVDriverKind::upnp, TVDriverKind::lgWebOS, TVDriverKind::sony})
            QVERIFY(!makeVolumeKeyControl(record(kind)));
        auto android =
            std::dynamic_pointer_cast<AndroidTVRemote>(makeVolumeKeyControl(record(TVDriverKind::androidTV)));
        QVERIFY(android);
        QCOMPARE(android->fingerprint(), "uuid:1234");
        // A remote made for the volume must not ask for text; the one from makeTypingRemote()
        // does.
        QVERIFY(!android->wantsText());
        QVERIFY(std::dynamic_pointer_cast<RokuRemote>(makeVolumeKeyControl(record(TVDriverKind::roku))));
    }
};

QTEST_GUILESS_MAIN(TestTVIdentity)
#include "tst_TVIdentity.moc"
