// A one-shot event: raised at most once, waited on by the main thread.
#pragma once

#include <condition_variable>
#include <mutex>

namespace agent {

class DoneSignal {
public:
    void Raise() {
        std::lock_guard lock(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

}  // namespace agent
