#include "cron/scheduler.h"

#include <string_view>
#include <utility>

#include "core/zuvlog.h"
#include "cron/download_clear.h"
#include "cron/settings.h"
#include "cron/ticker.h"

namespace cron {

namespace {

constexpr std::string_view kStarted = "开始执行任务";
constexpr std::string_view kEnded = "任务执行结束";

// Holds a running flag for the length of a task. When the flag was already set, the task is
// running elsewhere: this holder does not own it, and the caller returns at once.
class RunningFlag {
public:
    explicit RunningFlag(std::atomic<bool>& flag) : flag_(flag), owned_(!flag.exchange(true)) {}
    ~RunningFlag() {
        if (owned_) flag_.store(false);
    }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
    explicit operator bool() const { return owned_; }

private:
    std::atomic<bool>& flag_;
    const bool owned_;
};

// The start and end lines of the main topic carry both texts as one list value.
std::vector<std::string_view> Line(std::string_view text, std::string_view task) {
    return {text, task};
}

}  // namespace

Scheduler::Scheduler(Tasks tasks, Periods periods, Clock& clock)
    : tasks_(std::move(tasks)), periods_(periods), clock_(clock) {}

Scheduler::~Scheduler() {
    // Stop every loop before waiting for any, so none waits out a period of its own.
    for (std::jthread& loop : loops_) loop.request_stop();
}

void Scheduler::Run() {
    loops_.emplace_back([this](std::stop_token stop) {
        Loop(periods_.immediate, &Scheduler::TasksForImmediate, std::move(stop));
    });
    loops_.emplace_back([this](std::stop_token stop) { CacheLoop(std::move(stop)); });
    loops_.emplace_back([this](std::stop_token stop) {
        Loop(periods_.downloadClear, &Scheduler::TasksForSpaceInTime, std::move(stop));
    });
    loops_.emplace_back([this](std::stop_token stop) {
        Loop(periods_.logClear, &Scheduler::TasksForEnv, std::move(stop));
    });
    loops_.emplace_back([this](std::stop_token stop) { ScanLoop(std::move(stop)); });
}

void Scheduler::Loop(Clock::duration period, void (Scheduler::*group)(), std::stop_token stop) {
    New(
        period, [this, group] { (this->*group)(); }, clock_)
        ->Start(std::move(stop));
}

void Scheduler::CacheLoop(std::stop_token stop) {
    // The first pass runs at once; the period counts from its end.
    TasksForCache();
    cacheStarted_.count_down();
    Loop(periods_.cache, &Scheduler::TasksForCache, std::move(stop));
}

void Scheduler::ScanLoop(std::stop_token stop) {
    // The scan timer takes its period from the settings the first cache pass fetched.
    cacheStarted_.wait();
    std::shared_ptr<Ticker> ticker = MakeProcessScanTicket(
        periods_.scanMinute, [this] { ProcessScanTask(); }, clock_);
    ticker->Start(std::move(stop));
    DropProcessScanTicket(ticker);
}

void Scheduler::TasksForImmediate() {
    RunningFlag running(immediateTaskRunning_);
    if (!running) return;
    UpgradeTask();
    ScriptTask();
}

void Scheduler::UpgradeTask() {
    if (!tasks_.upgrade) return;
    RunningFlag running(taskRunning_);
    if (running) tasks_.upgrade();
}

void Scheduler::ScriptTask() {
    if (!tasks_.script) return;
    RunningFlag running(scriptTaskRunning_);
    if (running) tasks_.script();
}

void Scheduler::TasksForCache() {
    RunningFlag running(cacheTaskRunning_);
    if (!running) return;
    ReportStatusTask();
    GetRuleRestriction();
    BlockListGetTask();
}

void Scheduler::ReportStatusTask() {
    if (!tasks_.reportStatus) return;
    RunningFlag running(reportTaskRunning_);
    if (!running) return;
    zuvlog::PrintlnDebug(Line(kStarted, "reportStatusTask"));
    tasks_.reportStatus();
    zuvlog::PrintlnDebug(Line(kEnded, "reportStatusTask"));
}

void Scheduler::GetRuleRestriction() {
    if (!tasks_.ruleRestriction) return;
    std::unique_lock lock(getRuleRestrictionMutex_, std::try_to_lock);
    if (lock) tasks_.ruleRestriction();
}

void Scheduler::BlockListGetTask() {
    if (!tasks_.blockList) return;
    RunningFlag running(blockListGetTaskRunning_);
    if (!running) return;
    zuvlog::PrintlnDebugToBlockList(kStarted, "blockListGetTask");
    tasks_.blockList();
    zuvlog::PrintlnDebugToBlockList(kEnded, "blockListGetTask");
}

void Scheduler::TasksForSpaceInTime() {
    RunningFlag running(spaceInTimeTaskRunning_);
    if (running) DownloadClearTask();
}

void Scheduler::DownloadClearTask() {
    RunningFlag running(downloadClearTaskRunning_);
    if (!running) return;
    zuvlog::PrintlnDebug(Line(kStarted, "downloadClearTask"));
    ClearFile();
    zuvlog::PrintlnDebug(Line(kEnded, "downloadClearTask"));
}

void Scheduler::TasksForEnv() {
    RunningFlag running(envTaskRunning_);
    if (running) LogClearTask();
}

void Scheduler::LogClearTask() {
    RunningFlag running(logClearTaskRunning_);
    if (!running) return;
    zuvlog::PrintlnDebug(Line(kStarted, "logClearTask"));
    zuvlog::ClearFile();
    zuvlog::PrintlnDebug(Line(kEnded, "logClearTask"));
}

void Scheduler::ProcessScanTask() {
    if (!tasks_.processScan || !AppRestrictRuleSwitch() || !AppPeriodicSwitch()) return;
    std::unique_lock lock(processScanMutex_, std::try_to_lock);
    if (!lock) return;
    zuvlog::PrintlnToBlockList(kStarted, "processScanTask");
    tasks_.processScan();
    zuvlog::PrintlnToBlockList(kEnded, "processScanTask");
}

void Run(Tasks tasks) {
    // Never destroyed: the loops end with the process, not with a static destructor.
    auto* scheduler = new Scheduler(std::move(tasks));
    scheduler->Run();
}

}  // namespace cron
