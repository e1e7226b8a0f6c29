// A clock that moves only when the test says so, and that lets the test see where the timers
// waiting on it have gone to sleep.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cron/clock.h"

namespace cron_testing {

using namespace std::chrono_literals;

// Generous bound for waits that only guard against a hang.
inline constexpr auto kHangBound = 20s;

class ManualClock final : public cron::Clock {
public:
    time_point Now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& changed,
                   time_point deadline, std::stop_token stop,
                   const std::function<bool()>& woken) override {
        Sleeper self{lock.mutex(), &changed, deadline, time_point::min()};
        Register(&self);
        changed.wait(lock, stop, [&] {
            if (woken()) return true;
            std::lock_guard guard(mutex_);
            if (now_ >= deadline) return true;
            self.seen = now_;
            asleep_.notify_all();
            return false;
        });
        Unregister(&self);
    }

    // Moves time on and wakes every sleeper to look at it.
    void Advance(duration step) {
        // The sleepers' own records may be gone by the time they are woken; their timers are not.
        std::vector<std::pair<std::mutex*, std::condition_variable_any*>> timers;
        {
            std::lock_guard lock(mutex_);
            now_ += step;
            for (const Sleeper* sleeper : sleepers_)
                timers.emplace_back(sleeper->mutex, sleeper->changed);
        }
        for (auto [mutex, changed] : timers) {
            std::lock_guard lock(*mutex);
            changed->notify_all();
        }
    }

    // Waits until some timer sleeps towards `deadline` after having looked at the clock at or
    // after `seen`, so every tick before has been handled. False if that never happens.
    bool AwaitSleeper(time_point deadline, time_point seen) {
        std::unique_lock lock(mutex_);
        return asleep_.wait_for(lock, kHangBound, [&] {
            return std::any_of(sleepers_.begin(), sleepers_.end(), [&](const Sleeper* s) {
                return s->deadline == deadline && s->seen >= seen;
            });
        });
    }
    bool AwaitSleeper(time_point deadline) { return AwaitSleeper(deadline, Now()); }

private:
    struct Sleeper {
        std::mutex* mutex;
        std::condition_variable_any* changed;
        time_point deadline;
        time_point seen;
    };

    void Register(Sleeper* sleeper) {
        std::lock_guard lock(mutex_);
        sleepers_.push_back(sleeper);
    }
    void Unregister(Sleeper* sleeper) {
        std::lock_guard lock(mutex_);
        sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), sleeper));
    }

    mutable std::mutex mutex_;
    std::condition_variable asleep_;
    time_point now_{std::chrono::hours(1)};
    std::vector<Sleeper*> sleepers_;
};

// What the tasks did, in order; the test can wait for a number of entries.
class Journal {
public:
    void Add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        changed_.notify_all();
    }
    std::vector<std::string> Entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    size_t Size() const { return Entries().size(); }
    bool AwaitSize(size_t size) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kHangBound, [&] { return entries_.size() >= size; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// A door a task waits at until the test opens it; opening twice is harmless.
class Gate {
public:
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace cron_testing
