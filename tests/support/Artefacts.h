#pragma once
// Screenshots the tests leave for a person to look at: PNG files in "artefacts/" beside the test
// program in the build (never committed).

#include "AppShell/Views/Kit/TVPalette.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace halvorane::test {

inline QString artefact(const QString &name) {
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath(QStringLiteral("artefacts"));
    return folder.filePath(QStringLiteral("artefacts/") + name + QStringLiteral(".png"));
}

// The widget drawn in the appearance ("light" or "dark"), saved as "<name>-<appearance>". Layouts
// changed just before settle first (each level asks the one above it in turn).
inline bool saveInAppearance(QWidget *widget, const QString &name, const QString &appearance) {
    widget->setProperty(TVPalette::appearanceProperty, appearance);
    for (int level = 0; level < 10; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return widget->grab().save(artefact(name + QLatin1Char('-') + appearance));
}

// The widget in both appearances; the property is taken away afterwards.
inline bool saveInBothAppearances(QWidget *widget, const QString &name) {
    const bool saved = saveInAppearance(widget, name, QStringLiteral("light")) &&
                       saveInAppearance(widget, name, QStringLiteral("dark"));
    widget->setProperty(TVPalette::appearanceProperty, QVariant());
    return saved;
}

} // namespace halvorane::test
