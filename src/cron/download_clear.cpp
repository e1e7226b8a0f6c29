#include "cron/download_clear.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "core/config.h"
#include "core/file.h"
#include "host/paths.h"

namespace cron {

namespace {}  // namespace

void ClearFile(std::filesystem::file_time_type now) {
    file::Listing listing = file::GetFiles(host::MapPath(config::kDownloadDirectory).string());
    // The information is in step with the paths; an entry the walk could not read has none.
    for (size_t i = 0; i < listing.infos.size(); ++i) {
        const file::FileInfo& info = listing.infos[i];
        if (info.is_directory || now - info.modified <= config::kMaxStorageTime) continue;
        const std::string& path = listing.paths[i];
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec) {
            std::printf("remove %s: %s\n", path.c_str(), ec.message().c_str());
        } else {
            std::printf("<nil>\n");
        }
    }
}

}  // namespace cron
