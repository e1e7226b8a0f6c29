/*
 * Tests the process-wide database handle. Two threads racing on the first Get receive the same
 * object, creation prints "<nil>" only once, and the database file under the mapped agent
 * directory appears only when the first statement runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/database.h"
#include "support/temp_root.h"

namespace {

TEST(DatabaseGetTest, ConcurrentFirstCallsShareOneHandleCreatedOnce) {
    testing_support::TempRoot root;
    database::Handle* seen[2] = {};
    testing::internal::CaptureStdout();
    std::thread first([&] { seen[0] = &database::Get(); });
    std::thread second([&] { seen[1] = &database::Get(); });
    first.join();
    second.join();
    std::string output = testing::internal::GetCapturedStdout();

    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    // A single "<nil>\n" on standard output shows the creation step ran once, not once per thread.
    EXPECT_EQ(output, "<nil>\n");
    // Later calls keep returning the same handle.
    EXPECT_EQ(&database::Get(), seen[0]);

    // Creating the handle opened nothing; the first statement creates the file where the
    // agent keeps it.
    auto file = root.path() / "drive_c/Program Files/ZUVMovaraAgent/nrv.db";
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(database::Get().Exec("CREATE TABLE t (a TEXT)").ok());
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
