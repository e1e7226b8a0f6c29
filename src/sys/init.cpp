#include "sys/init.h"

#include "sys/os_version.h"
#include "sys/registration.h"
#include "sys/system_data.h"

namespace sys {

// Reading the data once decrypts and caches the secret key before the first request needs it.
void InitData() {
    GetData();
    GetOsVersion();
    MonitorConfig();
}

}  // namespace sys
