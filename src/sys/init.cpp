#include "sys/init.h"

#include "sys/registration.h"

namespace sys {

void InitData() { MonitorConfig(); }

}  // namespace sys
