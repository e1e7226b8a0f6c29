// The scheduler: the loops that drive all periodic work of the agent.
//
//   cron::Run({.upgrade = ..., .script = ..., .reportStatus = ..., ...});  // once, at start-up
//
// Five loops, each on a thread of its own, started in this order:
//   immediate  every 10 s, first pass one period after start: upgrade, then script
//   cache      first pass at once, then every 300 s after a pass ended: status report,
//              restriction settings, block-list rules
//   download   every 1200 s: removal of old downloads
//   log        every 3600 s: removal of old log files
//   scan       made once the first cache pass has ended (so it starts from fetched settings),
//              every AppPeriodicInterval minutes: process scan while both switches are on
// Each group and task is guarded: a call while the same one runs returns at once.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "cron/clock.h"

namespace cron {

// The bodies of the tasks that belong to the feature modules. An empty one is not part of the
// agent (yet): its task is skipped, log lines included. (The empty initialisers let a caller name
// only the bodies it has.)
struct Tasks {
    std::function<void()> upgrade{};          // the silent-install runner
    std::function<void()> script{};           // the script runner
    std::function<void()> reportStatus{};     // the agent status report
    std::function<void()> ruleRestriction{};  // fetch of the restriction settings
    std::function<void()> blockList{};        // fetch of the block-list rules
    std::function<void()> processScan{};      // one process scan with enforcement and reporting
};

struct Periods {
    Clock::duration immediate = std::chrono::seconds(10);
    Clock::duration cache = std::chrono::seconds(300);
    Clock::duration downloadClear = std::chrono::seconds(1200);
    Clock::duration logClear = std::chrono::seconds(3600);
    // One minute of AppPeriodicInterval.
    Clock::duration scanMinute = std::chrono::minutes(1);
};

class Scheduler {
public:
    explicit Scheduler(Tasks tasks, Periods periods = {}, Clock& clock = SteadyClock());
    // Stops the loops and waits for them; the agent never does this, its loops end with it.
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Starts the five loops and returns. Called once.
    void Run();

    // The loops' group functions; each returns at once while it already runs.
    void TasksForImmediate();
    void TasksForCache();
    void TasksForSpaceInTime();
    void TasksForEnv();
    void ProcessScanTask();

private:
    void UpgradeTask();
    void ScriptTask();
    void ReportStatusTask();
    void GetRuleRestriction();
    void BlockListGetTask();
    void DownloadClearTask();
    void LogClearTask();

    void Loop(Clock::duration period, void (Scheduler::*group)(), std::stop_token stop);
    void CacheLoop(std::stop_token stop);
    void ScanLoop(std::stop_token stop);

    const Tasks tasks_;
    const Periods periods_;
    Clock& clock_;

    // Running flags, and try-locks around bodies that guard state shared with other modules: a
    // caller that finds either taken skips its work instead of waiting.
    std::atomic<bool> immediateTaskRunning_{false};
    std::atomic<bool> taskRunning_{false};
    std::atomic<bool> scriptTaskRunning_{false};
    std::atomic<bool> cacheTaskRunning_{false};
    std::atomic<bool> reportTaskRunning_{false};
    std::mutex getRuleRestrictionMutex_;
    std::atomic<bool> blockListGetTaskRunning_{false};
    std::atomic<bool> spaceInTimeTaskRunning_{false};
    std::atomic<bool> downloadClearTaskRunning_{false};
    std::atomic<bool> envTaskRunning_{false};
    std::atomic<bool> logClearTaskRunning_{false};
    std::mutex processScanMutex_;

    // Opened when the first cache pass has ended; the scan loop waits for it.
    std::latch cacheStarted_{1};
    std::vector<std::jthread> loops_;
};

// Starts the agent's scheduler; its loops run for the life of the process.
void Run(Tasks tasks);

}  // namespace cron
