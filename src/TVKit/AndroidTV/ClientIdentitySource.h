#pragma once
// The client identity that a pairing or remote connection presents, obtained on a worker thread:
// the keychain calls may wait for the Secret Service, and a new RSA key takes a good part of a
// second, neither of them on the main thread. Callers that ask while an attempt runs share it. A
// failed attempt is kept and given again at once until the keychain changes, so a Secret Service
// that is missing or locked costs no new key and no wait on every key press. Main thread.

#include "TVKit/AndroidTV/ClientIdentity.h"

#include <QCoroTask>

namespace halvorane {

// The stored identity, else a new one; throws `AndroidTVError::certificate` as its making does.
QCoro::Task<ClientIdentity> connectionIdentity();

} // namespace halvorane
