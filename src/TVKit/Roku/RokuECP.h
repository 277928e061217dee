#pragma once
// The Roku External Control Protocol (plain HTTP on port 8060): the device description, the apps
// list and what is read from them. Stateless.

#include "TVKit/HDMIInput.h"
#include "TVKit/TVHTTPSession.h"
#include "TVKit/TVRemoteKey.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

namespace halvorane::RokuECP {

inline constexpr int port = 8060;
inline constexpr std::chrono::milliseconds requestTimeout{2000};

struct DeviceInfo {
    QString name;
    QString model;
    QString vendor;
    QString serial; // never empty
    bool isTV = false;

    bool operator==(const DeviceInfo &) const = default;
};

struct App {
    QString id;
    QString name;

    bool operator==(const App &) const = default;
};

// "http://" + host + ":8060" + path; invalid when the host is neither an IP literal nor a DNS name.
QUrl url(const QString &host, const QString &path);
// Fails with `RokuError::controlDisabled` for HTTP 401 and 403 and with `URLError::badServerResponse`
// for any other status outside 200-299; an answer that is not HTTP passes.
void checkResponse(const TVHTTPSession::Reply &reply);
// None without a serial number (or, lacking one, a device id), or when it is empty.
std::optional<DeviceInfo> parseDeviceInfo(const QString &text);
// Every `<app … id="…">name</app>` in document order; nothing is unescaped.
QList<App> parseApps(const QString &text);
// The first app whose lower-cased name is the app's, else the first whose name contains it.
std::optional<App> findApp(TVApp app, const QList<App> &apps);
// The "tvinput.hdmi<n>" apps as the inputs "InputHDMI<n>".
QList<HDMIInput> hdmiInputs(const QList<App> &apps);

// The device description at the host; requires port 8060 to be open first. Fails with
// `TVError::noVolumeControl` for a description without a serial.
QCoro::Task<DeviceInfo> fetchDeviceInfo(QString host);

} // namespace halvorane::RokuECP
