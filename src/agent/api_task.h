// The API task of the start-up: records the start time, chooses and publishes the local API port
// and serves the router until the server stops.
#pragma once

#include "agent/done_signal.h"

namespace agent {

void RunApiTask(DoneSignal& done);

}  // namespace agent
