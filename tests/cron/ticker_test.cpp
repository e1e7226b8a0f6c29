#include "cron/ticker.h"

#include <gtest/gtest.h>

#include <thread>

#include "cron/manual_clock.h"

namespace {

using cron_testing::Gate;
using cron_testing::Journal;
using cron_testing::ManualClock;
using namespace std::chrono_literals;

class TickerTest : public ::testing::Test {
protected:
    // Starts a ticker whose runner writes each run in the journal and holds run number `held`
    // until the gate opens.
    void Start(cron::Clock::duration period, size_t held) {
        ticker_ = cron::New(
            period,
            [this, held] {
                runs_.Add("run");
                if (runs_.Size() == held) gate_.Wait();
            },
            clock_);
        thread_ = std::jthread([this](std::stop_token stop) { ticker_->Start(stop); });
    }
    void TearDown() override {
        gate_.Open();
        thread_ = {};
    }

    ManualClock clock_;
    const cron::Clock::time_point t0_ = clock_.Now();
    Journal runs_;
    Gate gate_;
    std::shared_ptr<cron::Ticker> ticker_;
    std::jthread thread_;
};

TEST_F(TickerTest, ARunThatOutlastsSeveralPeriodsIsFollowedByOneRunThenTheCadence) {
    Start(10s, 1);
    clock_.Advance(10s);
    ASSERT_TRUE(runs_.AwaitSize(1));
    clock_.Advance(55s);  // the ticks of 20 s to 60 s fall while the runner is busy
    gate_.Open();
    ASSERT_TRUE(runs_.AwaitSize(2));
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 70s, t0_ + 65s));
    EXPECT_EQ(runs_.Size(), 2u);

    clock_.Advance(5s);
    ASSERT_TRUE(runs_.AwaitSize(3));
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 80s, t0_ + 70s));
    EXPECT_EQ(runs_.Size(), 3u);
}

TEST_F(TickerTest, ResetGivesAFullNewPeriodAndDropsAPendingTick) {
    Start(10s, 2);
    clock_.Advance(4s);
    ticker_->Reset(25s);
    clock_.Advance(24s);  // past the old period's ticks, short of the new one
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 29s, t0_ + 28s));
    EXPECT_EQ(runs_.Size(), 0u);
    clock_.Advance(1s);
    ASSERT_TRUE(runs_.AwaitSize(1));
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 54s, t0_ + 29s));

    clock_.Advance(25s);
    ASSERT_TRUE(runs_.AwaitSize(2));
    clock_.Advance(30s);  // the tick of 79 s is pending while the runner is busy
    ticker_->Reset(5s);
    gate_.Open();
    ASSERT_TRUE(clock_.AwaitSleeper(t0_ + 89s, t0_ + 84s));
    EXPECT_EQ(runs_.Size(), 2u);
}

}  // namespace
