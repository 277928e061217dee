#pragma once
// Screenshots that tests leave for a person to look at: PNG files in "artefacts/" beside the
// test program in the build folder (not part of the sources).

#include "AppShell/Views/TVPalette.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace halvorane::test {

// The path of the artefact "<name>.png"; the folder is made when missing.
inline QString artefactPath(const QString &name) {
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath(QStringLiteral("artefacts"));
    return folder.filePath(QStringLiteral("artefacts/") + name + QStringLiteral(".png"));
}

// Grabs the widget as drawn in the appearance ("light" or "dark") and saves it as
// "<name>-<appearance>.png"; the widget keeps the appearance it had.
inline void saveScreenshot(QWidget *widget, const QString &name, const QString &appearance) {
    const QVariant before = widget->property(TVPalette::appearanceProperty);
    widget->setProperty(TVPalette::appearanceProperty, appearance);
    // Layouts changed just before settle first (each level asks the one above it in turn).
    for (int level = 0; level < 10; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget->grab().save(artefactPath(name + u'-' + appearance));
    widget->setProperty(TVPalette::appearanceProperty, before);
}

// Both appearances.
inline void saveScreenshots(QWidget *widget, const QString &name) {
    saveScreenshot(widget, name, QStringLiteral("light"));
    saveScreenshot(widget, name, QStringLiteral("dark"));
}

} // namespace halvorane::test
