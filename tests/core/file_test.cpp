/*
 * Tests the file helpers against real files made under a temporary root: directory listing order
 * and per-entry metadata, line reading with a length cap, and writing that overwrites only the
 * start of a file. Each test builds its inputs through the fixture's Write helper, so every path
 * is absolute and lies under the root.
 */
#include "core/file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_root.h"

namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
protected:
    // Creates any missing parent directories, then writes in binary mode so "\r\n" reaches the
    // file unchanged. The temporary ofstream is closed at the end of the statement, so the data is
    // on disk before the path is returned.
    fs::path Write(const std::string& name, const std::string& content) {
        fs::path path = root_.path() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    testing_support::TempRoot root_;
};

TEST_F(FileTest, GetFilesWalksDepthFirstInNameOrderWithDirectories) {
    Write("d/b.txt", "1");
    Write("d/a/z.txt", "22");
    Write("d/c.txt", "");
    // The listing starts with the given directory itself, then goes depth first with each
    // directory's entries sorted by name. Because "a" sorts before "b.txt", d/a and its z.txt come
    // before d/b.txt.
    file::Listing listing = file::GetFiles((root_.path() / "d").string());
    std::vector<std::string> expected;
    for (const char* name : {"d", "d/a", "d/a/z.txt", "d/b.txt", "d/c.txt"}) {
        expected.push_back((root_.path() / name).string());
    }
    EXPECT_EQ(listing.paths, expected);
    // paths and infos are parallel vectors: index 1 is d/a, and index 2 is d/a/z.txt, whose
    // content "22" is 2 bytes.
    ASSERT_EQ(listing.infos.size(), expected.size());
    EXPECT_TRUE(listing.infos[1].is_directory);
    EXPECT_EQ(listing.infos[2].size, 2u);
}

TEST_F(FileTest, GetFilesOfAMissingDirectoryListsNothing) {
    EXPECT_TRUE(file::GetFiles((root_.path() / "missing").string()).paths.empty());
}

TEST_F(FileTest, ReadLinesDropsLineEndsAndStopsAtAnOverlongLine) {
    // "\r\n" endings, "\n" endings and a last line with no ending all give the bare text.
    auto lines = file::ReadLines(Write("a.txt", "one\r\ntwo\nthree").string());
    EXPECT_TRUE(lines.error.ok());
    EXPECT_EQ(lines.lines, (std::vector<std::string>{"one", "two", "three"}));

    auto cut =
        file::ReadLines(Write("b.txt", "first\n" + std::string(70000, 'x') + "\nlast\n").string());
    EXPECT_FALSE(cut.error.ok());
    EXPECT_EQ(cut.lines, std::vector<std::string>{"first"});

    auto missing = file::ReadLines((root_.path() / "none.txt").string());
    EXPECT_FALSE(missing.error.ok());
    EXPECT_TRUE(missing.lines.empty());
}

TEST_F(FileTest, WriteWithOnlyOverwritesTheStartAndKeepsTheTail) {
    fs::path path = Write("m.txt", "0123456789");
    // "abc" replaces the first three bytes of "0123456789" without truncating, so the other seven
    // bytes stay.
    ASSERT_TRUE(file::WriteWithOnly(path.string(), "abc").ok());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc3456789");

    fs::path fresh = root_.path() / "new.txt";
    ASSERT_TRUE(file::WriteWithOnly(fresh.string(), "xy").ok());
    EXPECT_EQ(fs::file_size(fresh), 2u);
    // A missing parent directory is not created, so the write fails.
    EXPECT_FALSE(file::WriteWithOnly((root_.path() / "no/dir/f").string(), "x").ok());
}

}  // namespace
