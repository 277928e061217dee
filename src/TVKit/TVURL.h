#pragma once
// A text from outside (an app id) that goes into the path of a TV's URL: one path segment, so that
// it cannot change where the request goes. The host rule and the URL itself are in HostText.h.

#include <QString>
#include <optional>

namespace halvorane {

// The text percent-encoded as one path segment ("/" and every other reserved character escaped);
// none for an empty text, "." and "..", which no escape keeps from being read as steps in the path.
std::optional<QString> pathSegment(const QString &text);

} // namespace halvorane
