// Reports to the management server: the agent is alive (status) and how a silent installation
// ended (install result). Each report is signed here and sent once over the management
// addresses; the outcome is only logged.
#pragma once

#include <chrono>
#include <string>

namespace report {

// POST /register with {"agent_start_time": the present UTC time, "agent_version": "1.2.19"}.
void ProgramIsRunning();

// POST /report-app-install-result with {"app_id", "error_code", "error_msg"}; the message is the
// code's known text, empty for "0" and unknown codes.
void AppInstallResult(const std::string& app_id, const std::string& code);

// The status report's time text: "2024-05-01T09:05:07.001Z" (milliseconds always 001).
std::string agentStartTime(std::chrono::system_clock::time_point now);

}  // namespace report
