#pragma once
// The TV chooser's pairing panel: for the pending pairing, the section of its kind (one for each
// kind the registry names: a code shown on the TV, the approval on the TV, a pre-shared key), all
// built from the same blocks; and, once a pairing ended, the problem that ended it. The chooser
// runs the actions; the panel tells it what the user asked for.

#include "TVKit/TVStore.h"

#include <QWidget>
#include <optional>
#include <vector>

namespace halvorane {

class TVButton;
class TVLabel;
class TVTextField;

class TVPairingPanel : public QWidget {
    Q_OBJECT
public:
    using Method = TVStore::PendingPairing::Method;
    // The store's operation that finishes a pairing with what the user typed.
    using Submit = QCoro::Task<std::optional<QString>> (TVStore::*)(QString);

    explicit TVPairingPanel(QWidget *parent = nullptr);
    ~TVPairingPanel() override;

    // Shows the pairing and the problem; while busy, the actions that start an operation are off.
    void render(const std::optional<TVStore::PendingPairing> &pending, const std::optional<QString> &problem,
                bool busy);

    // The kind's controls; null where its section has none.
    TVTextField *field(Method method) const;
    TVButton *submitButton(Method method) const;
    TVButton *cancelButton(Method method) const;
    TVButton *insteadButton(Method method) const;
    // Whether the kind's field holds what the kind asks for, and the operation that takes it.
    bool isComplete(Method method) const;
    Submit submitOperation(Method method) const;

    // A pairing code is complete at exactly six characters as the user sees them.
    static bool isCompleteCode(const QString &code);

signals:
    // Return in the kind's field, or its submit button.
    void submitted(halvorane::TVStore::PendingPairing::Method method);
    // A section's "Cancel", after it cleared its field.
    void cancelled(bool clearsMessage);
    void insteadChosen();
    // A field's text changed.
    void edited();

private:
    struct Kind;
    struct Section;

    void build(const Kind &kind);
    const Section *section(Method method) const;

    std::vector<Section> m_sections;
    QWidget *m_divider = nullptr;
    TVLabel *m_problem = nullptr;
};

} // namespace halvorane
