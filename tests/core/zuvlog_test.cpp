/*
 * Tests the logger's files under a temporary root: the layout of each line, which files each level
 * reaches, mode-specific file names, size-based rotation and its cap, behaviour when the trace
 * directory cannot exist, and deletion of old dated files. The fixture rebuilds expected names as
 * topic_date_mode_level.sequence.log. Because the program type is process-wide and is read when
 * naming files, it is reset to "main" around every test.
 */
#include "core/zuvlog.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>

#include "core/config.h"
#include "support/temp_root.h"

namespace {

namespace fs = std::filesystem;

std::string Today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // 16 bytes hold "YYYY-MM-DD" (10 characters) plus the terminating NUL.
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    return buffer;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ZuvlogTest : public ::testing::Test {
protected:
    // Restoring "main" after a test that changes the mode keeps later tests from looking for
    // differently named files.
    void SetUp() override { config::SetProgramType("main"); }
    void TearDown() override { config::SetProgramType("main"); }

    fs::path LogFile(const std::string& topic, const std::string& level, int sequence) const {
        // The "main" mode contributes an empty field, giving a double underscore before the level,
        // e.g. ZUVMovaraAgent_2024-05-10__Info.0.log.
        std::string mode = config::ProgramType() == "main" ? "" : config::ProgramType();
        return zuvlog::TraceDirectory() / (topic + "_" + Today() + "_" + mode + "_" + level + "." +
                                           std::to_string(sequence) + ".log");
    }
    void Fill(const fs::path& path, size_t bytes) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    }

    testing_support::TempRoot root_;
};

TEST_F(ZuvlogTest, InfoLineHasDateLocationAndArgumentsInTheMainModeFile) {
    zuvlog::Println("common", 75);
    // __LINE__ - 1 is the line of the Println call, which the logger must record as the caller's
    // location.
    int line = __LINE__ - 1;
    std::string content = ReadAll(LogFile("ZUVMovaraAgent", "Info", 0));
    // The file must hold exactly one line: the date and time, two spaces, the source file and
    // line, two spaces, the arguments in list form, and a newline.
    std::regex format(
        R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}  \S*zuvlog_test\.cpp:(\d+)  \[common 75\]\n$)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(content, match, format)) << content;
    EXPECT_EQ(match[1], std::to_string(line));
    EXPECT_NE(LogFile("ZUVMovaraAgent", "Info", 0).filename().string().find("__Info"),
              std::string::npos);
}

TEST_F(ZuvlogTest, LevelsGoToTheirOwnFileAndToTheInfoFile) {
    // Warn and Error lines go to their level's file and are also copied into the topic's Info
    // file. Debug lines are written nowhere, not even into Info.
    zuvlog::PrintlnWarningToBlockList("careful");
    zuvlog::PrintlnError("broken");
    zuvlog::PrintlnDebug("hidden");
    zuvlog::PrintlnDebugToBlockList("hidden");

    EXPECT_NE(ReadAll(LogFile("BlockList", "Warn", 0)).find("[careful]"), std::string::npos);
    EXPECT_NE(ReadAll(LogFile("BlockList", "Info", 0)).find("[careful]"), std::string::npos);
    EXPECT_NE(ReadAll(LogFile("ZUVMovaraAgent", "Error", 0)).find("[broken]"), std::string::npos);
    EXPECT_NE(ReadAll(LogFile("ZUVMovaraAgent", "Info", 0)).find("[broken]"), std::string::npos);
    EXPECT_FALSE(fs::exists(LogFile("ZUVMovaraAgent", "Debug", 0)));
    EXPECT_FALSE(fs::exists(LogFile("BlockList", "Debug", 0)));
    EXPECT_EQ(ReadAll(LogFile("BlockList", "Info", 0)).find("hidden"), std::string::npos);
}

TEST_F(ZuvlogTest, OtherModesNameTheirFiles) {
    // Any mode other than "main" is spelled out in file names, here as "_helper_".
    config::SetProgramType("helper");
    zuvlog::PrintlnErrorToMovara("x");
    EXPECT_TRUE(fs::exists(LogFile("Movara", "Error", 0)));
    EXPECT_NE(LogFile("Movara", "Error", 0).filename().string().find("_helper_Error.0.log"),
              std::string::npos);
}

// Sequences 0 to 2 are full and 3 is one byte short of kLogSize. The choice depends on the newest
// file's size. The first line goes to 3 because it is below the limit, even though that line takes
// it past the limit. The next line finds 3 at or above the limit and starts sequence 4.
TEST_F(ZuvlogTest, RotatesWhenTheNewestFileReachesTheLimit) {
    for (int sequence = 0; sequence < 3; ++sequence) {
        Fill(LogFile("ZUVMovaraAgent", "Info", sequence), config::kLogSize);
    }
    Fill(LogFile("ZUVMovaraAgent", "Info", 3), config::kLogSize - 1);
    zuvlog::Println("still three");
    EXPECT_NE(ReadAll(LogFile("ZUVMovaraAgent", "Info", 3)).find("[still three]"),
              std::string::npos);

    zuvlog::Println("now four");
    EXPECT_NE(ReadAll(LogFile("ZUVMovaraAgent", "Info", 4)).find("[now four]"), std::string::npos);
    EXPECT_EQ(ReadAll(LogFile("ZUVMovaraAgent", "Info", 3)).find("now four"), std::string::npos);
}

// Once the newest file is sequence 11, lines keep going to it whatever its size (here three times
// the limit), and no sequence 12 is created.
TEST_F(ZuvlogTest, AfterTheTenthFileEverythingGoesToTheEleventh) {
    Fill(LogFile("ZUVMovaraAgent", "Info", 10), config::kLogSize);
    Fill(LogFile("ZUVMovaraAgent", "Info", 11), 3 * config::kLogSize);
    zuvlog::Println("eleven");
    EXPECT_NE(ReadAll(LogFile("ZUVMovaraAgent", "Info", 11)).find("[eleven]"), std::string::npos);
    EXPECT_FALSE(fs::exists(LogFile("ZUVMovaraAgent", "Info", 12)));
}

TEST_F(ZuvlogTest, UnwritableTraceDirectoryStillReturns) {
    fs::create_directories(zuvlog::TraceDirectory().parent_path());
    // With a regular file where the directory should be, no log file can be made. The call must
    // still return and leave that file in place.
    Fill(zuvlog::TraceDirectory(), 1);  // a file where the directory should be
    zuvlog::PrintlnError("goes to standard output only");
    EXPECT_TRUE(fs::is_regular_file(zuvlog::TraceDirectory()));
}

TEST_F(ZuvlogTest, ClearFileDeletesOnlyFilesDatedMoreThanTwoDaysAgo) {
    using namespace std::chrono;
    // The reference time, noon on 2024-05-10, is passed in, so the outcome does not depend on the
    // real clock.
    auto now = sys_days(year(2024) / 5 / 10) + hours(12);
    // The date is read from the name whatever the topic or mode. 05-08 counts as 60 hours before
    // noon on 05-10, more than two days, so it is deleted. 05-09 (36 hours) is kept. Invalid dates
    // and names without a 10-character date are left alone.
    const std::pair<const char*, bool> cases[] = {
        {"ZUVMovaraAgent_2024-05-07__Info.0.log", true},    // three days old
        {"BlockList_2024-05-08_helper_Error.2.log", true},  // 60 hours old
        {"ZUVMovaraAgent_2024-05-09__Info.0.log", false},   // yesterday
        {"ZUVMovaraAgent_2024-05-10__Info.0.log", false},   // today
        {"ZUVMovaraAgent_2024-13-01__Info.0.log", false},   // no such month
        {"ZUVMovaraAgent_20240501__Info.0.log", false},     // not a 10-character date
        {"notes.txt", false},
    };
    // Every file gets 10 bytes; only the names matter to ClearFile.
    for (const auto& [name, _] : cases) Fill(zuvlog::TraceDirectory() / name, 10);

    zuvlog::ClearFile(now);

    for (const auto& [name, deleted] : cases) {
        EXPECT_EQ(fs::exists(zuvlog::TraceDirectory() / name), !deleted) << name;
    }
}

}  // namespace
