// A periodic job: a timer and the function it runs at each tick.
//
//   auto ticker = cron::New(std::chrono::seconds(10), [] { ... });
//   ticker->Start();  // runs for the life of the agent
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "cron/clock.h"

namespace cron {

class Ticker {
public:
    using Runner = std::function<void()>;

    // `period` must be positive.
    Ticker(Clock::duration period, Runner runner, Clock& clock);
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    // The next tick comes one full `period` from now; a tick still pending is dropped. May be
    // called from any thread, also while the runner runs. `period` must be positive.
    void Reset(Clock::duration period);

    // Waits for each tick and calls the runner, until `stop` is requested (the agent never does).
    // Ticks fall on the period's grid; those that fall while the runner is busy are dropped
    // except one, which is delivered as soon as the runner returns.
    void Start(std::stop_token stop = {});

private:
    bool WaitForTick(const std::stop_token& stop);

    Clock& clock_;
    const Runner runner_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    Clock::duration period_;
    Clock::time_point next_;
    std::uint64_t resets_ = 0;
};

// A ticker whose first tick comes one `period` from now.
std::shared_ptr<Ticker> New(Clock::duration period, Ticker::Runner runner,
                            Clock& clock = SteadyClock());

}  // namespace cron
