// The agent's entry point: chooses the run mode, warms up the desktop data, starts the background
// tasks of the mode and waits until a server stops.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "agent/api_task.h"
#include "agent/done_signal.h"
#include "core/config.h"
#include "core/database.h"
#include "core/zuvlog.h"
#include "cron/block_list_task.h"
#include "cron/scheduler.h"
#include "dao/app_block_list_dao.h"
#include "host/paths.h"
#include "report/report.h"
#include "sys/init.h"
#include "sys/registration.h"

namespace {

void Common() {
    std::printf("processOS\n");
    sys::InitData();
    zuvlog::Println("common");
    std::thread(sys::BootSelfStart).detach();
}

void InitDownloadPath() {
    std::filesystem::path path = host::MapPath(config::kDownloadDirectory);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return;
    std::filesystem::create_directories(path, ec);
    std::printf("%s\n", ec ? ec.message().c_str() : "<nil>");
}

// The block list holds only rules fetched during this run: a rule removed on the server while
// the agent was down must not outlive the restart.
void DeleteTable() {
    zuv::Error error =
        database::Get().Exec("DROP TABLE IF EXISTS " + std::string(dao::kAppBlockListTable));
    zuvlog::PrintlnToBlockList(error);
    dao::NewAppBlockListDao();
}

void MainProgram() {
    InitDownloadPath();
    std::thread([] {
        DeleteTable();
        cron::Run({.reportStatus = report::ProgramIsRunning, .blockList = cron::getBlockList});
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    agent::DoneSignal done;
    std::vector<std::string> arguments(argv, argv + argc);
    zuvlog::Println(arguments);
    zuvlog::Println("======================");

    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--version") {
        std::printf("%s\n", std::string(config::kVersion).c_str());
        return 0;
    }
    if (first == "--helper") {
        config::SetProgramType("helper");
    } else if (first == "--dev") {
        config::SetProgramType("dev");
    }

    Common();
    if (config::ProgramType() == "main") MainProgram();
    std::thread(agent::RunApiTask, std::ref(done)).detach();

    done.Wait();
    zuvlog::Println("主进程退出");
    std::fflush(stdout);
    // The background tasks end with the process; no static destructor may run under them.
    std::_Exit(0);
}
