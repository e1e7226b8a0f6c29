#include "cron/ticker.h"

#include <utility>

namespace cron {

Ticker::Ticker(Clock::duration period, Runner runner, Clock& clock)
    : clock_(clock), runner_(std::move(runner)), period_(period), next_(clock.Now() + period) {}

void Ticker::Reset(Clock::duration period) {
    std::lock_guard lock(mutex_);
    period_ = period;
    next_ = clock_.Now() + period;
    ++resets_;
    changed_.notify_all();
}

void Ticker::Start(std::stop_token stop) {
    while (WaitForTick(stop)) runner_();
}

bool Ticker::WaitForTick(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        Clock::time_point now = clock_.Now();
        if (now >= next_) {
            // However many ticks fell since, this is the one kept; the next stays on the grid.
            next_ += period_ * ((now - next_) / period_ + 1);
            return true;
        }
        // A reset moves the deadline: wake up and wait for the new one.
        std::uint64_t seen = resets_;
        clock_.WaitUntil(lock, changed_, next_, stop, [&] { return resets_ != seen; });
    }
    return false;
}

std::shared_ptr<Ticker> New(Clock::duration period, Ticker::Runner runner, Clock& clock) {
    return std::make_shared<Ticker>(period, std::move(runner), clock);
}

}  // namespace cron
