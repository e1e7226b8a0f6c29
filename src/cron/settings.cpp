/*
 * Keeps the scan settings in atomics and the scan timer behind one mutex, so that a change of
 * interval and the making of the timer never interleave. Both the making and a reset of the timer
 * use ScanPeriod, which is the interval times the recorded minute, capped.
 */
#include "cron/settings.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace cron {

namespace {

std::atomic<long long> app_periodic_interval{kDefaultAppPeriodicInterval};
std::atomic<bool> app_restrict_rule_switch{false};
std::atomic<bool> app_periodic_switch{false};

std::mutex scan_timer_mutex;
std::shared_ptr<Ticker> process_scan_ticket;
Clock::duration scan_minute;

Clock::duration ScanPeriod(long long minutes, Clock::duration minute) {
    // Comparing against the quotient keeps the product from overflowing. With a real minute, the
    // cap applies above 52,560,000 minutes, while 5 minutes gives 300 s.
    if (minutes > kLongestScanPeriod / minute) return kLongestScanPeriod;
    return minutes * minute;
}

}  // namespace

long long AppPeriodicInterval() { return app_periodic_interval.load(); }

void SetAppPeriodicInterval(long long minutes) {
    if (minutes <= 0) return;
    std::lock_guard lock(scan_timer_mutex);
    // The exchange happens under the lock. A timer made at the same time therefore reads either
    // the old interval and is reset here, or the new one.
    if (app_periodic_interval.exchange(minutes) == minutes) return;
    if (process_scan_ticket) process_scan_ticket->Reset(ScanPeriod(minutes, scan_minute));
}

bool AppRestrictRuleSwitch() { return app_restrict_rule_switch.load(); }
void SetAppRestrictRuleSwitch(bool on) { app_restrict_rule_switch.store(on); }
bool AppPeriodicSwitch() { return app_periodic_switch.load(); }
void SetAppPeriodicSwitch(bool on) { app_periodic_switch.store(on); }

std::shared_ptr<Ticker> ProcessScanTicket() {
    std::lock_guard lock(scan_timer_mutex);
    return process_scan_ticket;
}

std::shared_ptr<Ticker> MakeProcessScanTicket(Clock::duration minute, Ticker::Runner runner,
                                              Clock& clock) {
    std::lock_guard lock(scan_timer_mutex);
    scan_minute = minute;
    process_scan_ticket = New(ScanPeriod(AppPeriodicInterval(), minute), std::move(runner), clock);
    return process_scan_ticket;
}

void DropProcessScanTicket(const std::shared_ptr<Ticker>& ticker) {
    std::lock_guard lock(scan_timer_mutex);
    // Comparing the pointer keeps a newer timer that another loop has published.
    if (process_scan_ticket == ticker) process_scan_ticket.reset();
}

}  // namespace cron
