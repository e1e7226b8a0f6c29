/*
 * Supplies the process-wide monotonic clock, whose waits go straight to the condition variable's
 * stoppable timed wait.
 */
#include "cron/clock.h"

namespace cron {

namespace {

class Steady final : public Clock {
public:
    time_point Now() const override { return std::chrono::steady_clock::now(); }
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& changed,
                   time_point deadline, std::stop_token stop,
                   const std::function<bool()>& woken) override {
        changed.wait_until(lock, stop, deadline, woken);
    }
};

}  // namespace

Clock& SteadyClock() {
    // A function-local static: it is made once, on the first call, and shared by every caller.
    static Steady clock;
    return clock;
}

}  // namespace cron
