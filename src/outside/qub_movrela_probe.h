#pragma once

#include "geralqub.h"

namespace Qub_movrela {

// Why a connect to a PostgreSQL server failed, as the server and the network tell it by their
// codes (the driver hands a failed connect over in words only, and in the till's language).
enum class ConnectVerdict {
    Refused,     // the server answers and will not let us in: login, missing base, full, bad settings
    Restarting,  // nobody listens on its address (down), or it turns connections away while it
                 // starts, stops or recovers
    CutHalfWay,  // something listens and ended the connect before a session began; a second
                 // attempt may get through
    Unreachable, // no answer: unknown host, no route, a network that drops the connect
};

// Asks the server of `settings` why a connect that just failed did, with libpq's ping and,
// where the server gave no answer at all, a bare connect to its address, whose error number
// tells nobody listening from no answer. Waits about `boundMs` at most (never less than the
// two seconds libpq's shortest connect takes). Only for the failure path: each call connects.
ConnectVerdict probeFailedConnect(const Geralqub::ConnectionSettings &settings, int boundMs);

} // namespace Qub_movrela
