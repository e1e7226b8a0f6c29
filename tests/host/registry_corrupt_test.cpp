// A values file is read from disk that other processes (or a damaged disk) wrote: every damage
// must come back as an error of the read, never as a crash or as silently different values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/host_fixture.h"
#include "host/registry.h"

namespace host::registry {
namespace {

class RegistryCorruptTest : public host_test::HostRootTest {
protected:
    std::filesystem::path ValuesFile() const {
        return root() / "registry/HKLM/software/damaged/.values";
    }

    std::string ReadValuesFile() const {
        std::ifstream in(ValuesFile(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Replaces the file as a writer would (a new file renamed over the old).
    void ReplaceValuesFile(const std::string& bytes) const {
        std::filesystem::path temp = ValuesFile();
        temp += ".test";
        std::ofstream(temp, std::ios::binary | std::ios::trunc) << bytes;
        std::filesystem::rename(temp, ValuesFile());
    }
};

void PutU32(std::string& bytes, size_t at, uint32_t n) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(n >> (8 * i));
}

TEST_F(RegistryCorruptTest, DamagedFileIsAnErrorForReadersAndWriters) {
    auto key = Key::Create(Root::LocalMachine, "SOFTWARE\\Damaged");
    ASSERT_TRUE(key.ok());
    ASSERT_FALSE(key->SetValue("First", Value::String("alpha")));
    ASSERT_FALSE(key->SetValue("Second", Value::Dword(2)));
    const std::string good = ReadValuesFile();
    ASSERT_GT(good.size(), 12u);

    std::vector<std::pair<std::string, std::string>> damaged;
    for (size_t size = 0; size < good.size(); ++size) {
        damaged.emplace_back("cut to " + std::to_string(size), good.substr(0, size));
    }
    // Offsets follow the layout: 8-byte header, count, then name length, name, type, data length.
    const size_t count_at = 8;
    const size_t first_name_length_at = 12;
    const size_t first_data_length_at = first_name_length_at + 4 + 5 + 4;
    for (auto [label, at, number] : std::vector<std::tuple<std::string, size_t, uint32_t>>{
             {"huge count", count_at, 0xFFFFFFFF},
             {"count one too many", count_at, 3},
             {"huge name length", first_name_length_at, 0xFFFFFFFF},
             {"name past the end", first_name_length_at, static_cast<uint32_t>(good.size())},
             {"huge data length", first_data_length_at, 0xFFFFFFFF},
         }) {
        std::string bytes = good;
        PutU32(bytes, at, number);
        damaged.emplace_back(label, bytes);
    }
    damaged.emplace_back("trailing byte", good + "x");
    damaged.emplace_back("other header", "not a values file at all");

    for (const auto& [label, bytes] : damaged) {
        ReplaceValuesFile(bytes);
        EXPECT_FALSE(key->GetValue("First").ok()) << label;
        EXPECT_FALSE(key->Values().ok()) << label;
        // A write must not replace what it cannot read.
        EXPECT_TRUE(key->SetValue("Third", Value::Dword(3))) << label;
        EXPECT_EQ(ReadValuesFile(), bytes) << label;
    }

    ReplaceValuesFile(good);
    EXPECT_EQ(key->GetString("First").value_or(""), "alpha");
    ReplaceValuesFile("garbage");
    EXPECT_FALSE(DeleteKey(Root::LocalMachine, "SOFTWARE\\Damaged"));
}

}  // namespace
}  // namespace host::registry
