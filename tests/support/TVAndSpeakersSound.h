#pragma once
// A sound server of the test's own with two sinks: the TV-like default "tv" (HDMI form factor, no
// hardware volume) and the computer's own "speakers"; PULSE_SERVER points at it.

#include "support/PrivateSoundServer.h"

#include <QRegularExpression>
#include <QStringList>

namespace halvorane::test {

struct TVAndSpeakersSound {
    PrivateSoundServer server;
    QString problem; // why the server or its second sink could not be had; empty when they are

    TVAndSpeakersSound() {
        problem = server.start("tv", "'device.description=TV device.form_factor=tv'");
        if (problem.isEmpty() && server.pactl({"load-module", "module-null-sink", "sink_name=speakers",
                                               "sink_properties=device.description=Speakers"}) != 0)
            problem = "the second sink could not be loaded";
        qputenv("PULSE_SERVER", server.address().toUtf8());
    }
    // Runs pactl on the server; answers whether it succeeded.
    bool pactl(const QStringList &arguments) { return server.pactl(arguments) == 0; }
    // The sink's volume as pactl prints it ("90%"), of its first channel.
    QString volume(const QString &sink) {
        QString text;
        server.pactl({"get-sink-volume", sink}, &text);
        return QRegularExpression("(\\d+)%").match(text).captured(0);
    }
    bool muted(const QString &sink) {
        QString text;
        server.pactl({"get-sink-mute", sink}, &text);
        return text.endsWith("yes");
    }
};

} // namespace halvorane::test
