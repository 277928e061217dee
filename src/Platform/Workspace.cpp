#include "Platform/Workspace.h"

#include <QClipboard>
#include <QDesktopServices>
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
