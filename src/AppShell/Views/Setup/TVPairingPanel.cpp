/*
 * Builds a section for each pairing kind the drivers list, out of a static table that holds its
 * texts, its field and the store operation that submits it. render() is given the pending pairing,
 * the problem and the busy flag, and shows the section whose method is pending. The panel performs
 * no pairing: its controls emit signals, and the owner reads the field and the operation back
 * through the accessors. These look a section up by method and return null for what it lacks.
 */
#include "AppShell/Views/Setup/TVPairingPanel.h"

#include "AppShell/Views/Kit/TVBusyIndicator.h"
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVLayout.h"
#include "AppShell/Views/Kit/TVTextField.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Setup/TVChooserControls.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVPairingFlow.h"

#include <QHBoxLayout>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace halvorane {

using namespace chooser;

namespace {

constexpr int monospacedBodySize = 13;

// The style hint makes Qt look for another monospaced font where the named one is not installed.
QFont monospacedBodyFont() {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(monospacedBodySize);
    return font;
}

// When a remote is being added, the named TV shows the code itself; otherwise the name is that of
// a device whose picture appears on a TV.
QString codeHeadline(const TVStore::PendingPairing &pending) {
    if (pending.addsRemote)
        return QStringLiteral("Type the code shown on ") + pending.name + QLatin1Char('.');
    return QStringLiteral("Type the code shown on the TV that ") + pending.name + QStringLiteral(" is connected to.");
}

QString acceptHeadline(const TVStore::PendingPairing &pending) {
    return QStringLiteral("On ") + pending.name + QStringLiteral(", accept the request with the TV remote.");
}

QString keyHeadline(const TVStore::PendingPairing &pending) {
    return pending.name + QStringLiteral(" needs a key for IP control.");
}

// One character is enough to enable the key's button; the length given in the steps is advice to
// the user.
bool isFilled(const QString &text) { return !text.isEmpty(); }

} // namespace

// What one kind's section shows, block by block.
struct TVPairingPanel::Kind {
    // The field the user types into, with the button that submits it.
    struct Field {
        QString placeholder;
        int width;
        bool secret;
        // Judges the current text, both for enabling the button and for accepting a submission.
        bool (*isComplete)(const QString &text);
        QString submitTitle;
        // A TVStore member that takes the typed text; the owner calls it on its own store.
        Submit submit;
    };
    // The other way to pair the same TV, under the field.
    struct Instead {
        QString title;
        QString note;
    };

    Method method;
    QString (*headline)(const TVStore::PendingPairing &pending);
    QString steps;              // under the headline, in the callout style; empty for none
    std::optional<Field> field; // none: the TV answers by itself, and the section waits
    // Passed on with `cancelled`, so the owner knows whether to clear its status message too. Only
    // the key's row sets it.
    bool cancelClearsMessage;
    std::optional<Instead> instead;

    static const Kind &of(Method method);
};

const TVPairingPanel::Kind &TVPairingPanel::Kind::of(Method method) {
    // Static, so the references handed out stay valid and each section can keep a pointer to its
    // row.
    static const Kind kinds[] = {
        {Method::code, codeHeadline, QString(),
         Field{QStringLiteral("Code"), 120, false, TVPairingPanel::isCompleteCode, QStringLiteral("Pair"),
               &TVStore::submitPairingCode},
         false, std::nullopt},
        {Method::acceptOnTV, acceptHeadline, QString(), std::nullopt, false, std::nullopt},
        {Method::key, keyHeadline,
         QStringLiteral("On the TV, open Settings > Network & Internet and turn on “Control remotely” under Remote "
                        "device settings. Then, under Home network > IP control, set Authentication to “Normal and "
                        "Pre-Shared Key”, choose a Pre-Shared Key, and type the same key here. Menu names differ "
                        "between models; on newer ones the key must have 16 to 20 characters."),
         Field{QStringLiteral("Key"), 160, true, isFilled, QStringLiteral("Connect"), &TVStore::submitSonyKey}, true,
         Instead{QStringLiteral("Use the Google TV Remote Instead"),
                 QStringLiteral("No key needed: the TV shows a code. The volume then changes with keys, without a "
                                "slider.")}},
    };
    for (const Kind &kind : kinds)
        if (kind.method == method)
            return kind;
    // There is no fallback: a method without a row above is undefined behaviour, so a pairing kind
    // added to the drivers needs a row here as well.
    Q_UNREACHABLE();
}

// One kind's section as built.
struct TVPairingPanel::Section {
    const Kind *kind;
    QWidget *widget;
    TVLabel *headline;
    // `field` and `submit` are set together, as are `instead` and `insteadNote`, so testing the
    // first of a pair covers the second. Cancel exists in each section.
    TVTextField *field = nullptr;
    TVButton *submit = nullptr;
    TVButton *cancel = nullptr;
    TVButton *instead = nullptr;
    TVLabel *insteadNote = nullptr;
};

TVPairingPanel::TVPairingPanel(QWidget *parent) : QWidget(parent) {
    auto *layout = tvColumn(this, spacing);
    // The sections are stacked in the order of the drivers' list, not of the table.
    for (const TVPairingKind *kind : TVDrivers::pairingKinds())
        build(Kind::of(kind->method));
    m_divider = new Divider(this);
    m_problem = tvWrappingLabel(QString(), TVTextStyle::body, SystemColor::orange(), this);
    for (const Section &built : m_sections)
        layout->addWidget(built.widget);
    layout->addWidget(m_divider);
    layout->addWidget(m_problem);
}

TVPairingPanel::~TVPairingPanel() = default;

void TVPairingPanel::build(const Kind &kind) {
    Section made{&kind, new QWidget(this), nullptr};
    auto *layout = tvColumn(made.widget, sectionSpacing);
    made.headline = tvWrappingLabel(QString(), TVTextStyle::body, TVPalette::text(), made.widget);
    made.headline->setFont(tvFont(TVTextStyle::body, QFont::DemiBold));
    layout->addWidget(made.headline);
    if (!kind.steps.isEmpty()) {
        TVLabel *steps = tvWrappingLabel(kind.steps, TVTextStyle::body, TVPalette::secondaryText(), made.widget);
        steps->setFont(tvFont(TVTextStyle::callout));
        layout->addWidget(steps);
    }
    auto *controls = new QWidget(made.widget);
    auto *line = tvRow(controls, spacing);
    if (kind.field) {
        made.field = new TVTextField(kind.field->placeholder, controls);
        made.field->setFont(monospacedBodyFont());
        made.field->setFixedWidth(kind.field->width);
        // A secret is not left readable on screen: it shows only while it is being typed.
        if (kind.field->secret)
            made.field->setSecret(true);
        made.submit = tvButton(kind.field->submitTitle, controls);
        line->addWidget(made.field);
        line->addWidget(made.submit);
    } else {
        line->addWidget(new TVBusyIndicator(controls));
        line->addWidget(
            tvLabel(QStringLiteral("Waiting for the TV…"), TVTextStyle::body, TVPalette::secondaryText(), controls));
    }
    made.cancel = tvButton(QStringLiteral("Cancel"), controls);
    line->addWidget(made.cancel);
    line->addStretch(1);
    layout->addWidget(controls);
    if (kind.instead) {
        made.instead = tvButton(kind.instead->title, made.widget);
        layout->addWidget(made.instead, 0, Qt::AlignLeft);
        made.insteadNote =
            tvWrappingLabel(kind.instead->note, TVTextStyle::body, TVPalette::secondaryText(), made.widget);
        made.insteadNote->setFont(tvFont(TVTextStyle::callout));
        layout->addWidget(made.insteadNote);
        connect(made.instead, &TVButton::clicked, this, &TVPairingPanel::insteadChosen);
    }
    // The handlers below capture copies of single values: `made` is local to this function and is
    // itself copied into m_sections.
    const Method method = kind.method;
    if (made.field) {
        connect(made.field, &QLineEdit::textChanged, this, &TVPairingPanel::edited);
        // Emitted even for incomplete text or while busy; the receiver has to check.
        connect(made.field, &QLineEdit::returnPressed, this, [this, method] { emit submitted(method); });
        connect(made.submit, &TVButton::clicked, this, [this, method] { emit submitted(method); });
    }
    TVTextField *field = made.field;
    const bool clearsMessage = kind.cancelClearsMessage;
    // The field is emptied first, so an abandoned code or key is not there when the section next
    // appears. Emptying it emits `edited` before `cancelled`.
    connect(made.cancel, &TVButton::clicked, this, [this, field, clearsMessage] {
        if (field)
            field->clear();
        emit cancelled(clearsMessage);
    });
    m_sections.push_back(made);
}

void TVPairingPanel::render(const std::optional<TVStore::PendingPairing> &pending,
                            const std::optional<QString> &problem, bool busy) {
    setVisible(pending || problem);
    for (const Section &shown : m_sections) {
        const bool asks = pending && pending->method == shown.kind->method;
        // Must be read before setVisible() changes it. Focus thus moves once, when the section
        // appears; moving it at each render would pull the user out of the address field.
        const bool appears = asks && shown.widget->isHidden();
        shown.widget->setVisible(asks);
        // The field that appears takes the keyboard from the address field: what the user types
        // next is what the TV shows.
        if (appears && shown.field)
            shown.field->setFocus(Qt::OtherFocusReason);
    }
    m_divider->setVisible(pending.has_value());
    // A pending pairing hides an earlier problem. With a problem alone, the panel shows just this
    // label, without the divider.
    m_problem->setVisible(!pending && problem);
    m_problem->setText(problem.value_or(QString()));
    for (const Section &shown : m_sections) {
        // While a pairing is pending, the hidden sections get their headline too; with none
        // pending, the old texts stay but are not seen.
        if (pending) {
            shown.headline->setText(shown.kind->headline(*pending));
            if (shown.instead) {
                shown.instead->setVisible(pending->offersAndroidTVRemote);
                shown.insteadNote->setVisible(pending->offersAndroidTVRemote);
            }
        }
        // The section that waits for the TV has no field, so its Cancel stays enabled even while
        // the owner is busy.
        if (shown.field) {
            shown.submit->setEnabled(shown.kind->field->isComplete(shown.field->text()) && !busy);
            shown.cancel->setEnabled(!busy);
        }
        if (shown.instead)
            shown.instead->setEnabled(!busy);
    }
}

// The pointer stays valid because the list is complete once the constructor has run.
const TVPairingPanel::Section *TVPairingPanel::section(Method method) const {
    for (const Section &built : m_sections)
        if (built.kind->method == method)
            return &built;
    return nullptr;
}

TVTextField *TVPairingPanel::field(Method method) const {
    const Section *found = section(method);
    return found ? found->field : nullptr;
}

TVButton *TVPairingPanel::submitButton(Method method) const {
    const Section *found = section(method);
    return found ? found->submit : nullptr;
}

TVButton *TVPairingPanel::cancelButton(Method method) const {
    const Section *found = section(method);
    return found ? found->cancel : nullptr;
}

TVButton *TVPairingPanel::insteadButton(Method method) const {
    const Section *found = section(method);
    return found ? found->instead : nullptr;
}

// False for a kind that only waits for the TV, as it has no field. A true result therefore
// promises that field() and submitOperation() are not null.
bool TVPairingPanel::isComplete(Method method) const {
    const Section *found = section(method);
    return found && found->field && found->kind->field->isComplete(found->field->text());
}

TVPairingPanel::Submit TVPairingPanel::submitOperation(Method method) const {
    const Section *found = section(method);
    return found && found->kind->field ? found->kind->field->submit : nullptr;
}

bool TVPairingPanel::isCompleteCode(const QString &code) {
    // Counts characters as the user sees them, not UTF-16 units: a letter followed by a combining
    // accent is two units but one character. For "ABCDEF" the boundaries are 1 to 6, then -1 ends
    // the loop with a count of 6. A space in the middle makes 7, which is not complete; empty text
    // gives 0.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, code);
    int count = 0;
    while (characters.toNextBoundary() > 0)
        ++count;
    return count == 6;
}

} // namespace halvorane
