/*
 * Keeps the agent's changeable settings as text, each behind its own mutex, so concurrent getters
 * and setters always exchange whole strings.
 */
#include "core/config.h"

#include <cstdio>
#include <mutex>

namespace config {

namespace {

class GuardedText {
public:
    explicit GuardedText(std::string initial) : text_(std::move(initial)) {}
    std::string Get() const {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the caller's string stays valid after a later Set.
        return text_;
    }
    void Set(std::string_view text) {
        std::lock_guard lock(mutex_);
        text_ = text;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

GuardedText program_type("main");
GuardedText http_port("9527");
GuardedText run_time("");

}  // namespace

std::string ProgramType() { return program_type.Get(); }
void SetProgramType(std::string_view type) { program_type.Set(type); }
std::string HttpPort() { return http_port.Get(); }
void SetHttpPort(std::string_view port) { http_port.Set(port); }
std::string RunTime() { return run_time.Get(); }
void SetRunTime(std::string_view time) { run_time.Set(time); }

void CheckErr(const zuv::Error& error) {
    // An Error is true only when present; its message is printed without any label.
    if (error) std::printf("%s\n", error.message().c_str());
}

}  // namespace config
