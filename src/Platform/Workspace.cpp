/*
 * Routes desktop hand-offs through one replaceable object: `shared` answers the installed
 * workspace if there is one, else a desktop workspace kept for the rest of the run. Opening a URL
 * first asks GIO for a handler and then launches through Qt. Showing a file is an asynchronous
 * D-Bus call whose failure leads back into `openURL` with the folder.
 */
#include "Platform/Workspace.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
// GIO names a struct field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace halvorane {

namespace {
Workspace *installed = nullptr;
} // namespace

Workspace &Workspace::shared() {
    if (installed)
        return *installed;
    static DesktopWorkspace desktop;
    return desktop;
}

// Stores the pointer without owning it, so the workspace must outlive its use here; nullptr brings
// the desktop workspace back.
void Workspace::setShared(Workspace *workspace) { installed = workspace; }

bool DesktopWorkspace::hasHandler(const QUrl &url) {
    if (url.isLocalFile())
        return true;
    const QByteArray scheme = url.scheme().toUtf8();
    if (scheme.isEmpty())
        return false;
    GAppInfo *handler = g_app_info_get_default_for_uri_scheme(scheme.constData());
    if (!handler)
        return false;
    // GIO hands over a reference of its own, which must be released; only the handler's existence
    // matters here.
    g_object_unref(handler);
    return true;
}

bool DesktopWorkspace::openURL(const QUrl &url) {
    return url.isValid() && hasHandler(url) && QDesktopServices::openUrl(url);
}

void DesktopWorkspace::copyText(const QString &text) {
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

} // namespace halvorane

namespace halvorane {

void DesktopWorkspace::activateFileViewer(const QString &filePath) {
    // Made absolute here, as the file manager may have another working directory.
    const QUrl file = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString()} << QString();
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, file](QDBusPendingCallWatcher *done) {
        // For /a/b.txt the fallback opens /a.
        if (done->isError())
            openURL(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
        done->deleteLater();
    });
}

} // namespace halvorane
