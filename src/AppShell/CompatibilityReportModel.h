#pragma once
// The report window's model: the last report built and whether one is being built, with the copy
// and the two hand-offs (a new e-mail to support, or WhatsApp with its web client as the fallback).
// Main thread; observable.

#include "AppShell/CompatibilityReport.h"

#include <QObject>
#include <QUrl>
#include <optional>

namespace halvorane {

class AppServices;
class Notices;

class CompatibilityReportModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> text READ text NOTIFY textChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY isCreatingChanged)
public:
    // `notices` shows the hand-offs' failures and lowers the floating windows before another
    // program comes forward.
    CompatibilityReportModel(AppServices &services, Notices &notices, CompatibilityReportSources sources = {},
                             QObject *parent = nullptr);

    AppServices &services() const { return m_services; }
    // Absent until the first report is built; afterwards the last one built.
    const std::optional<QString> &text() const { return m_text; }
    bool isCreating() const { return m_isCreating; }

    // Builds a report unless one is being built; the new text replaces the old once it is done.
    QCoro::Task<> createReport();
    // Puts the report on the clipboard and logs it; nothing without a report.
    void copyReport();
    // The hand-offs of the current report; nothing without one.
    void emailReport();
    void sendReportToWhatsApp();

signals:
    void textChanged();
    void isCreatingChanged();

private:
    void setCreating(bool creating);

    AppServices &m_services;
    Notices &m_notices;
    CompatibilityReportSources m_sources;
    std::optional<QString> m_text;
    bool m_isCreating = false;
};

// Where the report is sent: settings of the build.
QString supportEmailAddress();
QString whatsAppWebAddress();

// Every character but Unicode letters, marks and digits as %XX of its UTF-8 bytes.
QString percentEncodedForReport(const QString &text);
// "mailto:" + the support address + "?subject=" + "<app> compatibility report" + "&body=" +
// "TV brand and model: \n\n" + the report, both with CR LF line ends; none when it is no URL.
std::optional<QUrl> reportMailURL(const QString &report, const QString &appName);
// "whatsapp://send?text=" + the report (line feeds as %0A); none when it is no URL.
std::optional<QUrl> whatsAppSendURL(const QString &report);

// A new e-mail to support with the report; the notice "The email couldn't be opened" when the
// desktop cannot compose it.
void emailCompatibilityReport(const QString &report, const QString &appName, Notices &notices);
// The report to the WhatsApp program; without one that takes it, the report is copied, WhatsApp
// Web is opened and the notice "The report is copied" says what to do.
void sendReportToWhatsApp(const QString &report, Notices &notices);

} // namespace halvorane
