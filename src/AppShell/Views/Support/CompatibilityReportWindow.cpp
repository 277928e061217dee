/*
 * Shows a compatibility report in a window that is made once and presented again on later calls.
 * showCompatibilityReport() holds the one controller, which joins the model, the window and the
 * view. The view keeps no state of its own about the report: its buttons ask the model to create,
 * copy or send, the model's two change signals lead to render(), and render() sets text, page and
 * buttons from the model. The first report is started by showing the view, not by building it.
 */
#include "AppShell/Views/Support/CompatibilityReportWindow.h"

#include "AppShell/AppServices.h"
#include "AppShell/Views/Kit/TVBusyIndicator.h"
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVCard.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVRoundedPanel.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "AppShell/Views/Notices/WindowNotices.h"
#include "CoreKit/DetachedTask.h"
#include "CoreKit/LogChannel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace halvorane {

namespace {

constexpr int monospacedCaptionSize = 10;

// The report's text: selectable, monospaced, over the area's own background; its text and scroll
// bar take the palette's colours of the moment each time it paints.
class ReportText : public QPlainTextEdit {
public:
    explicit ReportText(QWidget *parent) : QPlainTextEdit(parent) {
        // setReadOnly() sets interaction flags of its own, so the wanted flags have to be given
        // after it.
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        // The size is in pixels, not points, so it does not vary with the screen's font
        // resolution.
        font.setPixelSize(monospacedCaptionSize);
        setFont(font);
        document()->setDocumentMargin(10);
        // With the viewport unfilled and the Base colour transparent in paintEvent(), the rounded
        // backdrop behind the text shows through.
        viewport()->setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPalette colours = TVPalette::controlPalette(this, palette());
        colours.setColor(QPalette::Base, Qt::transparent);
        // Setting a palette asks for another repaint, so it is done on a difference only; done
        // without the check, each paint would bring on the next.
        if (colours != palette())
            setPalette(colours);
        QPlainTextEdit::paintEvent(event);
    }
};

// The fill behind the report or the spinner: the palette background in a 9-point rounded rectangle.
class ReportBackdrop : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // The fill covers the whole widget, while the contents margins set by the view move just
        // the pages inwards, away from the rounded corners.
        paintRoundedPanel(painter, rect(), 9, TVPalette::background().resolve(this));
    }
};

QWidget *progressPage(QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *spinner = new TVBusyIndicator(page);
    spinner->setColor(TVPalette::green());
    spinner->setFixedSize(24, 24);
    auto *label = new TVLabel(QStringLiteral("Creating report… This takes a few seconds."), TVPalette::text(), page);
    label->setFont(tvFont(TVTextStyle::body));
    auto *layout = new QVBoxLayout(page);
    // This stretch and the one at the end share the spare height, which centres the spinner and
    // its label.
    layout->addStretch(1);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// Closing the window only hides it.
class ReportWindow : public QWidget {
public:
    ReportWindow() : QWidget(nullptr, Qt::Window) {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowMaximizeButtonHint);
        // The controller holds the window and presents the same one again, so closing must not
        // delete it.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
};

} // namespace

// The report text takes m_area as its parent, so m_area has to be initialised first. Members are
// initialised in the order the class declares them, not in the order of this list.
CompatibilityReportView::CompatibilityReportView(CompatibilityReportModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_area(new ReportBackdrop), m_text(new ReportText(m_area)),
      m_createAgain(tvButton(QStringLiteral("Create Again"), this)), m_copy(tvButton(QStringLiteral("Copy"), this)),
      m_whatsApp(tvButton(QStringLiteral("Send via WhatsApp"), this)),
      m_email(tvButton(QStringLiteral("Email Support"), this)) {
    const QString appName = model.services().environment.appName;
    auto *intro = new TVLabel(QStringLiteral("This report shows what ") + appName +
                                  QStringLiteral(" finds on your network and how your TV answers. Nothing ") +
                                  QStringLiteral("is sent automatically: copy or send it yourself."),
                              TVPalette::text(), this);
    intro->setWordWrap(true);
    intro->setFont(tvFont(TVTextStyle::body));

    // The scroll bar stays clear of the rounded corners.
    m_area->setContentsMargins(0, 4, 3, 4);
    // The order of the pages matters: render() selects them by index, 0 for the report and 1 for
    // the progress page.
    m_area->addWidget(m_text);
    m_area->addWidget(progressPage(m_area));
    auto *card = new QWidget(this);
    applyCardBackground(card, true);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(9, 9, 9, 9);
    cardLayout->addWidget(m_area);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_createAgain);
    buttons->addStretch(1);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_whatsApp);
    buttons->addWidget(m_email);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    layout->addWidget(intro);
    layout->addWidget(card, 1);
    layout->addLayout(buttons);
    TVButtonStyle{TVPalette::text(), false, std::nullopt}.apply(this);

    // Nothing here waits for the report: its progress and its text come back through the two
    // signals connected to render() below.
    connect(m_createAgain, &TVButton::clicked, this,
            [this] { startDetached(&m_model, &CompatibilityReportModel::createReport); });
    connect(m_copy, &TVButton::clicked, &model, &CompatibilityReportModel::copyReport);
    connect(m_whatsApp, &TVButton::clicked, &model, &CompatibilityReportModel::sendReportToWhatsApp);
    connect(m_email, &TVButton::clicked, &model, &CompatibilityReportModel::emailReport);
    connect(&model, &CompatibilityReportModel::textChanged, this, &CompatibilityReportView::render);
    connect(&model, &CompatibilityReportModel::isCreatingChanged, this, &CompatibilityReportView::render);
    // No signal has come yet, so this first call sets the page and the buttons to the model's
    // present state.
    render();
}

QString CompatibilityReportView::shownText() const { return m_text->toPlainText(); }

// The answer comes from the page on display, not from the model, so it tells what the last
// render() chose.
bool CompatibilityReportView::showsProgress() const { return m_area->currentWidget() != m_text; }

void CompatibilityReportView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A report already in the model is kept when the window is opened again; replacing it takes
    // "Create Again".
    if (!m_model.text())
        startDetached(&m_model, &CompatibilityReportModel::createReport);
}

void CompatibilityReportView::render() {
    const bool creating = m_model.isCreating();
    const bool hasText = m_model.text().has_value();
    // Setting the text drops the user's selection and scroll position, so it is left alone when it
    // has not changed, as when only the creating state did. A model without a report shows as
    // empty text.
    if (m_text->toPlainText() != m_model.text().value_or(QString()))
        m_text->setPlainText(m_model.text().value_or(QString()));
    m_area->setCurrentIndex(creating ? 1 : 0);
    m_createAgain->setEnabled(!creating);
    // An old report may still be there while a new one is being made: then hasText and creating
    // are both true, the progress page is up and these three stay off, so the outdated text cannot
    // be copied or sent.
    for (TVButton *needsReport : {m_copy, m_whatsApp, m_email})
        needsReport->setEnabled(hasText && !creating);
}

// The view comes last because it needs both others: it keeps a reference to the model and has the
// window as its parent, which deletes it.
CompatibilityReportWindowController::CompatibilityReportWindowController(AppServices &services,
                                                                         CompatibilityReportSources sources,
                                                                         QObject *parent)
    : QObject(parent), m_model(services, WindowNotices::shared(), std::move(sources)), m_window(new ReportWindow),
      m_view(new CompatibilityReportView(m_model, m_window.get())) {
    m_window->setWindowTitle(QStringLiteral("Compatibility Report"));
    applyTVWindowStyle(m_window.get());
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The layout may not shrink below 620 by 320; the window first opens a little larger, at 640
    // by 560.
    m_window->setMinimumSize(620, 320);
    m_window->resize(640, 560);
}

CompatibilityReportWindowController::~CompatibilityReportWindowController() = default;

void showCompatibilityReport(AppServices &services) {
    // The pointer turns null by itself when the controller is deleted, so it never dangles.
    // `services` counts on the call that makes the controller; later calls present that same one
    // and do not look at the argument.
    static QPointer<CompatibilityReportWindowController> controller;
    if (!controller) {
        controller = new CompatibilityReportWindowController(services);
        // The window goes before the application does; it is never made again.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, controller.data(), [] { delete controller.data(); });
    }
    presentWindow(controller->window());
    LogChannel::ui().info(QStringLiteral("Compatibility report window opened"));
}

} // namespace halvorane
