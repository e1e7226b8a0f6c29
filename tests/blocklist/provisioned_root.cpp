#include "blocklist/provisioned_root.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "dao/app_block_list_dao.h"
#include "host/registry.h"
#include "support/certificates.h"
#include "support/child_process.h"
#include "support/hmac.h"
#include "support/temp_root.h"

namespace blocklist_testing {

namespace {

class ProvisionedRoot : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
        root_ = std::make_unique<testing_support::TempRoot>();
        const auto& dir = root_->path();
        std::ofstream(dir / "sk") << kKey << '\n';
        ASSERT_TRUE(testing_support::MakeCertificate(dir, "good", "IP:127.0.0.1,DNS:localhost"));
        testing_support::ChildProcess init(
            ZUVHOST_PATH,
            {"init", "--sk-file", (dir / "sk").string(), "--cert", (dir / "good.pem").string(),
             "--mzc-ips", "127.0.0.1", "--locale", "en-US"},
            dir / "init.txt");
        // Init must finish with exit code 0 within 30 seconds; otherwise the fatal assertion fails
        // the environment's setup, with the tool's output attached.
        ASSERT_EQ(init.WaitForExit(std::chrono::seconds(30)), 0) << init.Output();
    }
    void TearDown() override { root_.reset(); }

    // Static so that the free function Root() can reach the path without holding the environment
    // object.
    static inline std::unique_ptr<testing_support::TempRoot> root_;
};

// Registered during static initialisation, before any test runs; gtest takes ownership of the
// object passed with new.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new ProvisionedRoot);

}  // namespace

const std::filesystem::path& Root() { return ProvisionedRoot::root_->path(); }

std::string Sign(const std::string& text) { return testing_support::HmacSha256Hex(kKey, text); }

std::string TimestampAgo(long long age_ms) {
    using namespace std::chrono;
    auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Milliseconds since the epoch minus the age, so TimestampAgo(5000) lies five seconds in the
    // past. The query tests send such a stamp to get a stale request.
    return std::to_string(now - age_ms);
}

void SetLocale(const std::string& name) {
    namespace reg = host::registry;
    // Opens the key under the current user, creating it if absent, so the locale can be set on a
    // fresh root.
    auto key = reg::Key::Create(reg::Root::CurrentUser, "Control Panel\\International");
    ASSERT_TRUE(key.ok()) << key.error().Text();
    ASSERT_TRUE(key->SetValue("LocaleName", reg::Value::String(name)).ok());
}

nlohmann::json ProductRuleJson(const std::string& id, const std::string& source,
                               const nlohmann::json& product_rule) {
    return {{"id", id},
            {"name", "rule " + id},
            {"rule_source", source},
            {"rule", {{"scope", "PRODUCT"}, {"product_rule", product_rule}}}};
}

nlohmann::json PathRuleJson(const std::string& id, const std::string& source,
                            const std::string& path) {
    return {{"id", id},
            {"rule_source", source},
            {"rule", {{"scope", "PATH"}, {"path_rule", {{"path", path}}}}}};
}

std::vector<service::AppBlockListItem> Items(const nlohmann::json& rules) {
    // Goes through the item type's JSON conversion, which decides what an odd or partly unreadable
    // server rule turns into.
    return rules.get<std::vector<service::AppBlockListItem>>();
}

void EmptyStore() {
    auto deleted = dao::NewAppBlockListDao().DeleteAll();
    // A fatal assertion here only leaves this helper; the calling SetUp still runs on.
    ASSERT_TRUE(deleted.ok()) << deleted.error().Text();
}

}  // namespace blocklist_testing
