// The key watch: inotify on the key's directory. Its direct entries are the values file (replaced
// by rename at every value change), the subkey directories, and internal files (the lock file,
// temporary files and directories, all named with a leading '.'), which must not wake anyone.
#include <poll.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "host/fileio.h"
#include "host/registry.h"
#include "host/registry_store.h"
#include "host/unique_fd.h"

namespace host::registry {

// The inotify descriptor for one key directory. key_gone stays set once the directory is deleted
// or moved, so later waits fail at once.
struct Watch::State {
    UniqueFd inotify;
    bool key_gone = false;
};

namespace {

// IN_ONLYDIR makes adding the watch fail if the key path is not a directory. Modify events are not
// asked for, because a values change arrives as a rename onto ".values".
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                           IN_MOVE_SELF | IN_ONLYDIR;

bool IsChange(const inotify_event& event) {
    // An event without a name concerns the watched directory itself, not an entry in it.
    if (event.len == 0) return false;
    std::string_view name(event.name);
    if (name == store::kValuesFile) return true;
    // Only directories whose names do not start with '.' count. RemoveKey renaming a subkey to
    // ".deleted.X" wakes the watch through the subkey's IN_MOVED_FROM, while the IN_MOVED_TO of
    // the dot name is ignored.
    return (event.mask & IN_ISDIR) != 0 && !name.empty() && name[0] != '.';
}

bool KeyGone(const inotify_event& event) {
    // IN_IGNORED is not in the mask: the kernel sends it when the watch is removed, for example
    // after the directory is deleted.
    return (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
}

}  // namespace

Watch::Watch(std::unique_ptr<State> state) : state_(std::move(state)) {}
Watch::Watch(Watch&&) noexcept = default;
Watch& Watch::operator=(Watch&&) noexcept = default;
Watch::~Watch() = default;

zuv::Result<Watch> Watch::Start(const Key& key) {
    auto state = std::make_unique<State>();
    state->inotify = UniqueFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!state->inotify.valid()) return fileio::SysError("inotify_init1", errno);
    if (::inotify_add_watch(state->inotify.get(), key.dir_.c_str(), kMask) < 0) {
        return fileio::SysError("watch registry key " + key.path(), errno);
    }
    return Watch(std::move(state));
}

zuv::Result<bool> Watch::WaitForChange(std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    if (!state_) return zuv::Error("registry watch moved from");
    if (state_->key_gone)
        return zuv::Error("watched registry key deleted", zuv::ErrorKind::NotFound);
    // A negative limit counts as zero, so the call polls once without blocking.
    const Clock::time_point deadline = Clock::now() + std::max(limit, limit.zero());
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        // Rounded up: 0.3 ms left becomes a 1 ms poll, not a 0 ms one that would spin until the
        // deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        int timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
        pollfd pfd{state_->inotify.get(), POLLIN, 0};
        int ready = ::poll(&pfd, 1, timeout);
        if (ready < 0 && errno != EINTR) return fileio::SysError("poll", errno);
        // An early zero return from poll, or an EINTR, falls through to the read below. The
        // descriptor is non-blocking, so the read gives EAGAIN and the loop polls again.
        if (ready == 0 && Clock::now() >= deadline) return false;
        ssize_t n = ::read(state_->inotify.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return fileio::SysError("read inotify", errno);
        }
        bool changed = false;
        // Each event takes its fixed header plus len bytes of name, so the offset advances by
        // both. The aligned buffer lets fields be read through the cast pointer.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A lost event may have been a change: report one rather than miss it.
            changed = changed || IsChange(*event) || (event->mask & IN_Q_OVERFLOW) != 0;
            if (KeyGone(*event)) {
                state_->key_gone = true;
                // Deletion is reported once as a change. The next call then fails with NotFound.
                changed = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        if (changed) return true;
    }
}

}  // namespace host::registry
