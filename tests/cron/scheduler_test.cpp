/*
 * Tests cron::Scheduler on a ManualClock. Each test starts the scheduler, waits with AwaitSleeper
 * until timers sleep at known deadlines, advances time, and checks through a Journal which tasks
 * ran and in what order. The checked periods are 10s for the immediate group, 300s after the end
 * of a cache pass, 1200s for download cleanup, a 3600s timer, and the scan interval with minutes
 * scaled to seconds. Scan settings are process-wide, so they are reset before and after every
 * test.
 */
#include "cron/scheduler.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <optional>
#include <string>

#include "core/zuvlog.h"
#include "cron/manual_clock.h"
#include "cron/settings.h"
#include "host/paths.h"
#include "support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using cron::Clock;
using cron::Scheduler;
using cron::Tasks;
using cron_testing::Gate;
using cron_testing::Journal;
using cron_testing::ManualClock;
using namespace std::chrono_literals;
using Entries = std::vector<std::string>;

// The agent's periods, except that a minute of the scan interval lasts a second.
const cron::Periods kPeriods{.scanMinute = 1s};

// Restores the default scan interval and turns both switches off, since these are global and some
// tests turn them on.
void RestoreSettings() {
    cron::SetAppPeriodicInterval(cron::kDefaultAppPeriodicInterval);
    cron::SetAppRestrictRuleSwitch(false);
    cron::SetAppPeriodicSwitch(false);
}

// The Info lines of the BlockList topic written so far.
std::string BlockListInfoLines() {
    // The error_code overload keeps a missing trace directory from throwing; in that case the
    // result is empty.
    std::string lines;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(zuvlog::TraceDirectory(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("BlockList_") && name.find("_Info.") != std::string::npos) {
            std::ifstream in(entry.path(), std::ios::binary);
            lines.append(std::istreambuf_iterator<char>(in), {});
        }
    }
    return lines;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Searching again from at + 1 also counts overlapping matches.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { RestoreSettings(); }
    // Opening the gate first lets a task blocked in Gate::Wait finish. reset then ends the
    // scheduler while the clock, journal and gate it uses still exist, and before the settings are
    // restored.
    void TearDown() override {
        gate_.Open();
        scheduler_.reset();
        RestoreSettings();
    }

    void Run(Tasks tasks) {
        scheduler_.emplace(std::move(tasks), kPeriods, clock_);
        scheduler_->Run();
    }
    std::function<void()> Record(std::string name) {
        // name is captured by value because the lambda outlives this call.
        return [this, name] { journal_.Add(name); };
    }

    testing_support::TempRoot root_;
    ManualClock clock_;
    // Initialized after clock_, following declaration order; ManualClock starts at one hour.
    const Clock::time_point t0_ = clock_.Now();
    Journal journal_;
    Gate gate_;
    std::optional<Scheduler> scheduler_;
};

TEST_F(SchedulerTest, ImmediateGroupRunsUpgradeThenScriptOnePeriodAfterStart) {
    Run({.upgrade = Record("upgrade"), .script = Record("script")});
    // Nothing runs at start: the immediate group's timer sleeps towards t0+10s, having looked at
    // the clock at t0.
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 10s, t0_));
    EXPECT_EQ(journal_.Size(), 0u);
    clock_.Advance(10s);
    ASSERT_TRUE(journal_.AwaitSize(2));
    EXPECT_EQ(journal_.Entries(), (Entries{"upgrade", "script"}));
}

TEST_F(SchedulerTest, CacheGroupRunsAtOnceInOrderThenOnePeriodAfterThePassEnded) {
    // The cache group runs at once. The first report moves the clock 500s mid-pass, so the pass
    // ends at t0+500s and the next is due 300s after that, at t0+800s rather than t0+300s.
    Run({.reportStatus =
             [this] {
                 journal_.Add("report");
                 if (journal_.Size() == 1) clock_.Advance(500s);  // a slow first pass
             },
         .ruleRestriction = Record("restriction"),
         .blockList = Record("blockList")});
    ASSERT_TRUE(journal_.AwaitSize(3));
    EXPECT_EQ(journal_.Entries(), (Entries{"report", "restriction", "blockList"}));
    // Requiring seen >= t0+500s proves the sleeper read the clock after the slow pass ended.
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 800s, t0_ + 500s));
    EXPECT_EQ(journal_.Size(), 3u);

    clock_.Advance(300s);
    ASSERT_TRUE(journal_.AwaitSize(6));
    EXPECT_EQ(journal_.Entries(), (Entries{"report", "restriction", "blockList", "report",
                                           "restriction", "blockList"}));
}

TEST_F(SchedulerTest, ScanStartsAfterTheFirstCachePassAndDoesNothingWhileASwitchIsOff) {
    cron::SetAppRestrictRuleSwitch(true);
    cron::SetAppPeriodicSwitch(true);
    cron::SetAppPeriodicInterval(7);  // before the scan timer exists: the timer is made with it
    Run({.reportStatus =
             [this] {
                 journal_.Add("report");
                 gate_.Wait();
             },
         .processScan = Record("scan")});
    // The first pass is under way and the loops started around the scan loop are waiting.
    ASSERT_TRUE(journal_.AwaitSize(1));
    for (Clock::duration period : {10s, 1200s, 3600s}) {
        // While report is blocked, the 10s, 1200s and 3600s timers are all asleep, but no scan
        // timer is yet.
        ASSERT_TRUE(clock_.AwaitSleeper(t0_ + period, t0_));
    }
    clock_.Advance(100s);  // many scan periods
    // The immediate group ran at t0+100s and sleeps again towards t0+110s. No scan ticket exists
    // and the scan task has not run.
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 110s, t0_ + 100s));
    EXPECT_EQ(cron::ProcessScanTicket(), nullptr);
    EXPECT_EQ(journal_.Entries(), Entries{"report"});

    gate_.Open();
    // Opening the gate ends the first cache pass at t0+100s. That starts the scan timer with
    // interval 7, so it sleeps towards t0+107s.
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 107s, t0_ + 100s));
    EXPECT_NE(cron::ProcessScanTicket(), nullptr);
    EXPECT_EQ(journal_.Size(), 1u);
    clock_.Advance(7s);
    // With both switches on, the scan task runs once at t0+107s and then sleeps towards t0+114s.
    ASSERT_TRUE(journal_.AwaitSize(2));
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 114s, t0_ + 107s));

    struct Switches {
        bool restrict_rule;
        bool periodic;
    };
    Clock::time_point tick = t0_ + 114s;
    // Each tick with either switch off, or both, passes without running the task. The journal
    // keeps a single "scan", and the start and end lines for processScanTask each appear once, for
    // the run that happened.
    for (Switches off : {Switches{false, true}, Switches{true, false}, Switches{false, false}}) {
        cron::SetAppRestrictRuleSwitch(off.restrict_rule);
        cron::SetAppPeriodicSwitch(off.periodic);
        clock_.Advance(7s);
        ASSERT_TRUE(clock_.AwaitSleeper(tick + 7s, tick));
        tick += 7s;
    }
    EXPECT_EQ(journal_.Entries(), (Entries{"report", "scan"}));
    std::string lines = BlockListInfoLines();
    EXPECT_EQ(Occurrences(lines, "[开始执行任务 processScanTask]"), 1u) << lines;
    EXPECT_EQ(Occurrences(lines, "[任务执行结束 processScanTask]"), 1u) << lines;
}

TEST_F(SchedulerTest, IntervalChangeResetsTheScanTimerOnlyForANewPositiveValue) {
    // No tasks are given. The empty cache pass ends at once, so the scan timer starts with the
    // default interval of 5 and sleeps towards t0+5s.
    Run({});
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 5s, t0_));

    struct Change {
        long long minutes;
        long long interval;                         // afterwards
        std::optional<Clock::duration> new_period;  // none: the timer keeps its deadline
    };
    // A new positive value sets the deadline to now plus the new period. Repeating the same value,
    // zero or a negative value leaves both the interval and the deadline unchanged. LLONG_MAX is
    // stored as given, but the period is capped at kLongestScanPeriod.
    const Change changes[] = {
        {7, 7, 7s},
        {7, 7, std::nullopt},
        {0, 7, std::nullopt},
        {-3, 7, std::nullopt},
        {LLONG_MAX, LLONG_MAX, cron::kLongestScanPeriod},
    };
    Clock::time_point deadline = t0_ + 5s;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.minutes);
        // Each step moves 1s. The first change sets the deadline to t0+8s, and later steps only
        // reach t0+5s, so the timer never fires and only its deadline is observed.
        clock_.Advance(1s);
        Clock::time_point now = clock_.Now();
        cron::SetAppPeriodicInterval(change.minutes);
        EXPECT_EQ(cron::AppPeriodicInterval(), change.interval);
        if (change.new_period) deadline = now + *change.new_period;
        // Using now as the seen bound ensures the sleeper read the clock again after this change.
        ASSERT_TRUE(clock_.AwaitSleeper(deadline, now));
    }
}

TEST_F(SchedulerTest, DownloadCleanUpRunsOnePeriodAfterStart) {
    fs::path old = host::MapPath("C:\\Download\\ZUVMovaraAgent") / "old.msi";
    fs::create_directories(old.parent_path());
    std::ofstream(old) << "x";
    // The file is an hour old on the file system's clock, past the 20-minute limit.
    fs::last_write_time(old, fs::file_time_type::clock::now() - 1h);

    Run({});
    // Cleanup has not run at start: the file remains while its timer sleeps towards t0+1200s.
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 1200s, t0_));
    EXPECT_TRUE(fs::exists(old));
    clock_.Advance(1200s);
    // Seeing the next sleep at t0+2400s proves the pass at t0+1200s finished, so the file must be
    // gone.
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 2400s, t0_ + 1200s));
    EXPECT_FALSE(fs::exists(old));
}

TEST_F(SchedulerTest, AGroupCalledWhileItRunsReturnsAtOnce) {
    // Both switches are on so that ProcessScanTask actually reaches its body.
    cron::SetAppRestrictRuleSwitch(true);
    cron::SetAppPeriodicSwitch(true);
    struct Guarded {
        const char* name;
        // Member pointers let one loop drive all three groups and replace each group's task.
        void (Scheduler::*group)();
        std::function<void()> Tasks::*body;
    };
    const Guarded groups[] = {
        {"TasksForImmediate", &Scheduler::TasksForImmediate, &Tasks::upgrade},
        {"TasksForCache", &Scheduler::TasksForCache, &Tasks::reportStatus},
        {"ProcessScanTask", &Scheduler::ProcessScanTask, &Tasks::processScan},
    };
    for (const Guarded& guarded : groups) {
        SCOPED_TRACE(guarded.name);
        Journal entries;
        Gate first_done;
        Tasks tasks;
        // The first call blocks inside the body until first_done opens; entries counts how many
        // times the body was entered.
        tasks.*guarded.body = [&] {
            entries.Add("entered");
            if (entries.Size() == 1) first_done.Wait();
        };
        Scheduler scheduler(tasks, kPeriods, clock_);
        std::jthread first([&] { (scheduler.*guarded.group)(); });
        ASSERT_TRUE(entries.AwaitSize(1));
        (scheduler.*guarded.group)();
        EXPECT_EQ(entries.Size(), 1u);
        first_done.Open();
        first.join();
        (scheduler.*guarded.group)();  // the guard is free again
        EXPECT_EQ(entries.Size(), 2u);
    }
}

}  // namespace
