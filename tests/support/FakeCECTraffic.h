#pragma once
// A CEC traffic source that launches as told and whose output and end the test sends.

#include "Platform/CECTraffic.h"

namespace halvorane::test {

class FakeCECTraffic : public CECTraffic {
    Q_OBJECT
public:
    Launch result{4242, {}};
    int launches = 0;
    int terminations = 0;

    Launch launch() override {
        ++launches;
        return result;
    }
    void terminate() override { ++terminations; }

    void send(const QByteArray &chunk) { emit output(chunk); }
    void end(int status) { emit ended(status); }
};

} // namespace halvorane::test
