// Where the scheduler's timers take their time from. The agent uses the monotonic clock; tests
// hand in a clock of their own so they can move time without sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

namespace cron {

class Clock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual time_point Now() const = 0;
    // Waits on `changed` (whose mutex `lock` holds) until this clock reaches `deadline`, `woken`
    // holds, or `stop` is requested. Whoever makes `woken` true notifies `changed` under the lock.
    virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& changed,
                           time_point deadline, std::stop_token stop,
                           const std::function<bool()>& woken) = 0;
};

// The monotonic clock: wall-clock changes on the desktop do not move the agent's timers.
Clock& SteadyClock();

}  // namespace cron
