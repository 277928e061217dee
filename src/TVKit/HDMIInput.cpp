/*
 * Sorts the inputs by port, narrows them to the candidates and takes the first one past the
 * current port, or the lowest when there is none.
 */
#include "TVKit/HDMIInput.h"

#include <algorithm>

namespace halvorane {

std::optional<HDMIInput> nextConnectedInput(const std::optional<QString> &currentAppID, QList<HDMIInput> inputs) {
    // Stable, so inputs that report the same port keep the driver's order.
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const HDMIInput &a, const HDMIInput &b) { return a.port < b.port; });
    QList<HDMIInput> candidates;
    std::copy_if(inputs.cbegin(), inputs.cend(), std::back_inserter(candidates),
                 [](const HDMIInput &input) { return input.isConnected; });
    if (candidates.isEmpty())
        candidates = inputs;
    // Searched among all inputs, so a current input that is disconnected still gives a starting
    // port. With ports 1, 2 and 4, and 2 disconnected, current 2 leads to 4 and current 4 wraps to
    // 1.
    const auto current = currentAppID
                             ? std::find_if(inputs.cbegin(), inputs.cend(),
                                            [&](const HDMIInput &input) { return input.appID == *currentAppID; })
                             : inputs.cend();
    if (current == inputs.cend())
        return candidates.isEmpty() ? std::nullopt : std::optional(candidates.first());
    if (candidates.isEmpty())
        return std::nullopt;
    const auto later = std::find_if(candidates.cbegin(), candidates.cend(),
                                    [&](const HDMIInput &input) { return input.port > current->port; });
    const HDMIInput next = later != candidates.cend() ? *later : candidates.first();
    // The wrap came back to the current input, as when it is the only candidate.
    if (next == *current)
        return std::nullopt;
    return next;
}

} // namespace halvorane
