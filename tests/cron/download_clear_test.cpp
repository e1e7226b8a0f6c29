/*
 * Tests cron::ClearFile on the agent's download directory, mapped under a temporary root. Files
 * last written more than 20 minutes before the given time are deleted at any depth, a file exactly
 * 20 minutes old stays, and every directory survives, including an empty one.
 */
#include "cron/download_clear.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/paths.h"
#include "support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ClearFileTest, RemovesFilesOlderThanTheStorageTimeAtAnyDepthAndKeepsDirectories) {
    testing_support::TempRoot root;
    // MapPath turns the Windows-style path into one under the temporary root.
    const fs::path downloads = host::MapPath("C:\\Download\\ZUVMovaraAgent");
    // Whole seconds, so a file system that keeps coarser times still stores them exactly.
    const fs::file_time_type now =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());

    struct File {
        const char* name;
        fs::file_time_type::duration age;
        bool stays;
    };
    // The ages straddle the limit: 20min+1s is deleted and exactly 20min is kept, so the age
    // comparison is strict.
    const File files[] = {
        {"old.bin", 20min + 1s, false},
        {"exact.bin", 20min, true},
        {"young.bin", 0s, true},
        {"sub/old.msi", 20min + 1s, false},
        {"sub/deeper/exact.msi", 20min, true},
        {"sub/deeper/old.msi", 1h, false},
    };
    for (const File& file : files) {
        fs::path path = downloads / file.name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        fs::last_write_time(path, now - file.age);
    }
    const char* directories[] = {"", "sub", "sub/deeper", "empty"};
    fs::create_directories(downloads / "empty");
    // Every directory is made an hour old, past the limit, to show that age alone does not remove
    // one. "" stands for the download directory itself.
    for (const char* directory : directories) fs::last_write_time(downloads / directory, now - 1h);

    // Passing the same now used to set the file times makes every age exact.
    cron::ClearFile(now);

    for (const File& file : files)
        EXPECT_EQ(fs::exists(downloads / file.name), file.stays) << file.name;
    for (const char* directory : directories) {
        EXPECT_TRUE(fs::is_directory(downloads / directory)) << directory;
    }
}

}  // namespace
