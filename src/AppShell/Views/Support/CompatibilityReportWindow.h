#pragma once
// The compatibility report's window: the report as selectable monospaced text (a spinner while it
// is built), "Create Again", "Copy", "Send via WhatsApp" and "Email Support". One program-wide
// window, made on first use and kept, so the last report stays in it.

#include "AppShell/CompatibilityReportModel.h"

#include <QWidget>
#include <memory>

class QPlainTextEdit;
class QStackedWidget;

namespace halvorane {

class TVButton;

class CompatibilityReportView : public QWidget {
    Q_OBJECT
public:
    explicit CompatibilityReportView(CompatibilityReportModel &model, QWidget *parent = nullptr);

    CompatibilityReportModel &model() const { return m_model; }
    TVButton *createAgainButton() const { return m_createAgain; }
    TVButton *copyButton() const { return m_copy; }
    TVButton *whatsAppButton() const { return m_whatsApp; }
    TVButton *emailButton() const { return m_email; }
    // The report as shown; empty before the first one.
    QString shownText() const;
    // Whether the spinner stands in place of the report.
    bool showsProgress() const;

protected:
    // Each showing builds the first report when there is none yet.
    void showEvent(QShowEvent *event) override;

private:
    void render();

    CompatibilityReportModel &m_model;
    QStackedWidget *m_area;
    QPlainTextEdit *m_text;
    TVButton *m_createAgain;
    TVButton *m_copy;
    TVButton *m_whatsApp;
    TVButton *m_email;
};

class CompatibilityReportWindowController : public QObject {
    Q_OBJECT
public:
    // The window "Compatibility Report", 640 × 560 (at least 620 × 320), resizable; closing only
    // hides it.
    explicit CompatibilityReportWindowController(AppServices &services, CompatibilityReportSources sources = {},
                                                 QObject *parent = nullptr);
    ~CompatibilityReportWindowController() override;

    QWidget *window() const { return m_window.get(); }
    CompatibilityReportView *view() const { return m_view; }
    CompatibilityReportModel &model() { return m_model; }

private:
    CompatibilityReportModel m_model;
    std::unique_ptr<QWidget> m_window;
    CompatibilityReportView *m_view;
};

// Makes the program's report window on first use, then presents it and logs
// "Compatibility report window opened".
void showCompatibilityReport(AppServices &services);

} // namespace halvorane
