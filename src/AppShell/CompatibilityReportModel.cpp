/*
 * Keeps the last report built and passes it on by clipboard, e-mail or WhatsApp. createReport
 * waits for the builder and stores its text; the copy and the hand-offs read that stored text and
 * return quietly while there is none. The e-mail and WhatsApp functions percent-encode the report
 * into a URL and ask the Workspace to open it, and a URL that does not parse counts as a failed
 * opening. When the WhatsApp program does not take the report, the clipboard and the web client
 * stand in.
 */
#include "AppShell/CompatibilityReportModel.h"

#include "AppShell/AppServices.h"
#include "AppShell/Notices.h"
#include "CoreKit/LogChannel.h"
#include "Platform/Workspace.h"

#include <QPointer>

namespace halvorane {

namespace {

// Strict mode refuses malformed text that QUrl would otherwise repair, so callers get nullopt, not
// a changed address. Empty text gives nullopt too, because an empty QUrl is not valid.
std::optional<QUrl> parsedURL(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Goes by Unicode category, not by ASCII range: "é" and "½" stay as they are, while a space, "-",
// "." and "_" are encoded.
bool staysUnencoded(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return false;
    }
}

// The copy comes first because the notice asks the user to paste it. The notice is shown whether
// or not the browser opened; only the log line depends on that.
void copyReportAndOpenWhatsAppWeb(const QString &report, Notices &notices) {
    Workspace &workspace = Workspace::shared();
    workspace.copyText(report);
    // Logged only when the desktop took the address: a web client that did not open is not claimed.
    const std::optional<QUrl> web = parsedURL(whatsAppWebAddress());
    if (web && workspace.openURL(*web))
        LogChannel::ui().info(QStringLiteral("Compatibility report: copied, WhatsApp Web opened"));
    notices.showNotice(QStringLiteral("The report is copied"),
                       QStringLiteral("Choose a chat in WhatsApp Web, paste the report with Ctrl+V and send it."));
}

} // namespace

CompatibilityReportModel::CompatibilityReportModel(AppServices &services, Notices &notices,
                                                   CompatibilityReportSources sources, QObject *parent)
    : QObject(parent), m_services(services), m_notices(notices), m_sources(std::move(sources)) {}

// A call during a build returns at once and does not wait for the running one. The previous text
// stays readable until the new one is stored.
QCoro::Task<> CompatibilityReportModel::createReport() {
    if (m_isCreating)
        co_return;
    // The model can be destroyed while the coroutine is suspended; without this check the lines
    // after the wait would write to a dead object.
    QPointer<CompatibilityReportModel> self(this);
    setCreating(true);
    const QString report = co_await buildCompatibilityReport(&m_services, m_sources);
    if (!self)
        co_return;
    // The text is stored and signalled before the flag drops, so whoever reacts to
    // isCreatingChanged already finds the new report.
    m_text = report;
    emit textChanged();
    setCreating(false);
}

void CompatibilityReportModel::copyReport() {
    if (!m_text)
        return;
    Workspace::shared().copyText(*m_text);
    LogChannel::ui().info(QStringLiteral("Compatibility report copied"));
}

void CompatibilityReportModel::emailReport() {
    if (m_text)
        emailCompatibilityReport(*m_text, m_services.environment.appName, m_notices);
}

void CompatibilityReportModel::sendReportToWhatsApp() {
    // The qualifier is needed: the member of the same name hides the free function inside the
    // class.
    if (m_text)
        halvorane::sendReportToWhatsApp(*m_text, m_notices);
}

void CompatibilityReportModel::setCreating(bool creating) {
    if (m_isCreating == creating)
        return;
    m_isCreating = creating;
    emit isCreatingChanged();
}

QString supportEmailAddress() { return QStringLiteral(HALVORANE_SUPPORT_EMAIL_ADDRESS); }

QString whatsAppWebAddress() { return QStringLiteral(HALVORANE_WHATSAPP_WEB_ADDRESS); }

// Works on whole code points, so a character stored as two UTF-16 units is classified once and
// encoded from its real UTF-8 bytes: U+1F600 becomes %F0%9F%98%80.
QString percentEncodedForReport(const QString &text) {
    QString encoded;
    encoded.reserve(text.size() * 3);
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (staysUnencoded(c)) {
            encoded += character;
            continue;
        }
        // The cast to uchar keeps a byte above 0x7F from being sign-extended into more than two
        // digits. The padding serves small bytes: a line feed gives "a", then "0a", and ends as
        // %0A.
        for (const char byte : character.toUtf8())
            encoded +=
                QLatin1Char('%') + QString::number(uchar(byte), 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
    return encoded;
}

std::optional<QUrl> reportMailURL(const QString &report, const QString &appName) {
    // Takes its text by value because replace edits in place. Each value is encoded before it is
    // joined, so an "&" or "#" in the report cannot end the body early; a line feed ends as
    // %0D%0A.
    const auto mailEncoded = [](QString text) {
        return percentEncodedForReport(text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    };
    const QString subject = appName + QStringLiteral(" compatibility report");
    const QString body = QStringLiteral("TV brand and model: \n\n") + report;
    return parsedURL(QStringLiteral("mailto:") + supportEmailAddress() + QStringLiteral("?subject=") +
                     mailEncoded(subject) + QStringLiteral("&body=") + mailEncoded(body));
}

std::optional<QUrl> whatsAppSendURL(const QString &report) {
    return parsedURL(QStringLiteral("whatsapp://send?text=") + percentEncodedForReport(report));
}

void emailCompatibilityReport(const QString &report, const QString &appName, Notices &notices) {
    notices.willOpenAnotherProgram();
    const std::optional<QUrl> url = reportMailURL(report, appName);
    // A URL that could not be built and a desktop that refused it end in the same notice. The
    // report is not copied here, so the notice points to Copy.
    if (!url || !Workspace::shared().openURL(*url)) {
        notices.showNotice(QStringLiteral("The email couldn't be opened"),
                           QStringLiteral("Use Copy to take the report and send it to ") + supportEmailAddress() +
                               QStringLiteral("."));
        return;
    }
    LogChannel::ui().info(QStringLiteral("Compatibility report: email composed"));
}

void sendReportToWhatsApp(const QString &report, Notices &notices) {
    notices.willOpenAnotherProgram();
    Workspace &workspace = Workspace::shared();
    const std::optional<QUrl> url = whatsAppSendURL(report);
    // The checks run left to right and any failure falls through to the web route, including a
    // registered program that then fails to open.
    if (url && workspace.hasHandler(*url) && workspace.openURL(*url)) {
        LogChannel::ui().info(QStringLiteral("Compatibility report: sent to the WhatsApp app"));
        return;
    }
    copyReportAndOpenWhatsAppWeb(report, notices);
}

} // namespace halvorane
