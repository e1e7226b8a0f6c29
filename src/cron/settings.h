// The restriction settings that drive the process scan, shared by the whole agent: written by the
// settings fetch of the cache loop, read by the scan loop. Each value is read and written whole;
// no order among them is promised.
#pragma once

#include <chrono>
#include <memory>

#include "cron/clock.h"
#include "cron/ticker.h"

namespace cron {

inline constexpr long long kDefaultAppPeriodicInterval = 5;
// Longer scan periods are cut to this: beyond it the clock's arithmetic would overflow, and a scan
// that far away never comes anyway.
inline constexpr Clock::duration kLongestScanPeriod = std::chrono::hours(24 * 365 * 100);

// The scan period in minutes.
long long AppPeriodicInterval();
// Stores a new scan period and, once the scan timer exists, resets it to the new period; an
// unchanged value leaves the timer alone. A period of zero or less cannot drive a timer, and
// pausing the scan would silently switch enforcement off: such a value is ignored and the
// previous period stays.
void SetAppPeriodicInterval(long long minutes);

bool AppRestrictRuleSwitch();
void SetAppRestrictRuleSwitch(bool on);
bool AppPeriodicSwitch();
void SetAppPeriodicSwitch(bool on);

// The scan timer; null until the scan loop has made it.
std::shared_ptr<Ticker> ProcessScanTicket();
// Makes the scan timer with the current interval and publishes it, in one step with respect to
// SetAppPeriodicInterval so that no change of the interval is lost in between. `minute` is the
// length of one minute of the interval: a real minute in the agent, shorter in tests.
std::shared_ptr<Ticker> MakeProcessScanTicket(Clock::duration minute, Ticker::Runner runner,
                                              Clock& clock);
// Withdraws the published scan timer if it is still `ticker` (its loop has stopped).
void DropProcessScanTicket(const std::shared_ptr<Ticker>& ticker);

}  // namespace cron
