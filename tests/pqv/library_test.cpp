// The host loader and the stand-in library's own rules, below the binding.
#include <gtest/gtest.h>

#include <fstream>

#include "host/dynlib.h"
#include "pqv_fixture.h"

namespace {

using pqv_testing::PqvFixture;
namespace fs = std::filesystem;
namespace dynlib = host::dynlib;

// The ".dll" suffix is dropped in any letter case, and the rest keeps its case. A name with
// nothing before ".dll" is kept whole, so ".dll" becomes "lib.dll.so".
TEST(DynlibTest, WindowsNamesMapToHostFileNames) {
    struct Case {
        const char* windows;
        const char* host;
    } cases[] = {
        {"PQV.dll", "libPQV.so"},
        {"pqv.DLL", "libpqv.so"},
        {"name", "libname.so"},
        {".dll", "lib.dll.so"},
    };
    for (const Case& c : cases) EXPECT_EQ(dynlib::HostFileName(c.windows), c.host) << c.windows;
}

// dynlib keeps the search list between calls, so directories added by earlier tests may still be
// on it. That is why only the first two positions and the single copy of "C:\A" are checked.
TEST(DynlibTest, PrependingMovesADirectoryToTheFront) {
    dynlib::PrependSearchDirectory("C:\\A");
    dynlib::PrependSearchDirectory("C:\\B");
    dynlib::PrependSearchDirectory("C:\\A");
    auto dirs = dynlib::SearchDirectories();
    ASSERT_GE(dirs.size(), 2u);
    EXPECT_EQ(dirs[0], "C:\\A");
    EXPECT_EQ(dirs[1], "C:\\B");
    EXPECT_EQ(std::count(dirs.begin(), dirs.end(), "C:\\A"), 1);
}

class LibraryTest : public PqvFixture {
protected:
    // The server directory goes to the front of the list so that "PQV.dll" resolves to the
    // libPQV.so link the base fixture just made.
    void SetUp() override {
        PqvFixture::SetUp();
        dynlib::PrependSearchDirectory(pqv::kServerDir);
    }
};

// Load accepts only a bare library name and reports an absent file as not found. Release succeeds
// only while the library is loaded, so a second Release fails.
TEST_F(LibraryTest, LoadsFromTheSearchListAndFindsExports) {
    EXPECT_EQ(dynlib::Library::Load("C:\\x\\PQV.dll").error().Text(),
              "load C:\\x\\PQV.dll: not a library name");
    EXPECT_TRUE(dynlib::Library::Load("Missing.dll").error().IsNotFound());

    auto library = dynlib::Library::Load("PQV.dll");
    ASSERT_TRUE(library.ok()) << library.error().Text();
    EXPECT_TRUE(library->Find("KDV_DecryptData").ok());
    auto missing = library->Find("NoSuchExport");
    ASSERT_FALSE(missing.ok());
    // Only the prefix is checked, since the text after it comes from the host loader and this test
    // does not fix it.
    EXPECT_EQ(missing.error().Text().rfind("find NoSuchExport in PQV.dll: ", 0), 0u);

    EXPECT_TRUE(library->Release().ok());
    EXPECT_EQ(library->Release().Text(), "release PQV.dll: library not loaded");
}

TEST_F(LibraryTest, EveryExportFailsBeforeInitialize) {
    auto library = dynlib::Library::Load("PQV.dll");
    ASSERT_TRUE(library.ok()) << library.error().Text();
    // Call takes machine words, so pointers are converted to uintptr_t before they are passed.
    auto word = [](auto* pointer) { return reinterpret_cast<uintptr_t>(pointer); };
    int64_t length = 64;
    unsigned char buffer[64] = {};
    const char plain[] = "text";
    struct Case {
        const char* name;
        dynlib::CallResult result;
    } cases[] = {
        {"GetCipherDataLen", library->Find("GetCipherDataLen")->Call(uintptr_t{4}, word(&length))},
        {"KDV_EncryptData", library->Find("KDV_EncryptData")
                                ->Call(word(plain), uintptr_t{4}, word(buffer), word(&length))},
        {"KDV_DecryptData", library->Find("KDV_DecryptData")
                                ->Call(word(buffer), uintptr_t{32}, word(buffer), word(&length))},
        {"Reset", library->Find("Reset")->Call()},
        {"Finalize", library->Find("Finalize")->Call()},
    };
    // The calls run while the array is built, in listed order, and none of them has an Initialize
    // before it.
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.value, 1u) << c.name;
        EXPECT_EQ(c.result.last_error, "Operation not permitted") << c.name;
    }
}

// A valid file holds exactly 64 hex digits in either letter case, optionally ended by one "\n" or
// "\r\n". A missing or extra digit, a space, a second newline, a non-hex character or an empty
// file is refused.
TEST_F(LibraryTest, KeyStoreFileForms) {
    const std::string hex = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    struct Case {
        std::string content;
        bool valid;
    } cases[] = {
        {hex, true},        {hex + "\n", true}, {hex + "\r\n", true},  {hex.substr(1), false},
        {hex + "0", false}, {hex + " ", false}, {hex + "\n\n", false}, {"g" + hex.substr(1), false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The unnamed stream is closed at the end of the statement, so the content is written out
        // before ReadKeyStore opens the file.
        std::ofstream(KeyStore(), std::ios::binary | std::ios::trunc) << c.content;
        auto key = pqvlib::ReadKeyStore(KeyStore());
        EXPECT_EQ(key.ok(), c.valid) << c.content;
        if (key.ok()) {
            // Byte 15 comes from hex digits 30–31, "ff", and byte 31 from the upper-case "FF", so
            // both letter cases decode to 0xff.
            EXPECT_EQ((*key)[0], 0x00);
            EXPECT_EQ((*key)[15], 0xff);
            EXPECT_EQ((*key)[31], 0xff);
        }
    }
}

// CreateKeyStore leaves the file readable and writable by its owner only. It also writes a key
// that differs from the one the fixture created.
TEST_F(LibraryTest, CreatedKeyStoreIsPrivateAndFresh) {
    fs::path other = KeyStore().parent_path() / "other.txt";
    ASSERT_TRUE(pqvlib::CreateKeyStore(other).ok());
    EXPECT_EQ(fs::status(other).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    auto first = pqvlib::ReadKeyStore(KeyStore());
    auto second = pqvlib::ReadKeyStore(other);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(*first, *second);
}

}  // namespace
