#pragma once

namespace sys {

// The start-up's warm-up, run once in every mode before the servers start.
void InitData();

}  // namespace sys
