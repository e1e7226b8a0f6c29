// A key watch wakes on changes in the key itself (a value, or a direct subkey) and on nothing
// deeper down or internal. Time limits here bound how long a test waits, they measure nothing:
// a wake is expected at once because the change happened before the wait, and the negative cases
// only need a window in which a wrong wake would show.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "host/host_fixture.h"
#include "host/registry.h"

namespace host::registry {
namespace {

using namespace std::chrono_literals;
using host_test::HostRootTest;

// A key with a subkey, to change in the ways a watch must (not) see.
struct Watched {
    std::string path;
    Key key;
    Key sub;
};

class RegistryWatchTest : public HostRootTest {
protected:
    static Watched Make(const std::string& path) {
        auto key = Key::Create(Root::LocalMachine, path);
        auto sub = Key::Create(Root::LocalMachine, path + "\\Sub");
        // gtest reports an exception as the failure of the test that made it.
        if (!key.ok() || !sub.ok()) {
            throw std::runtime_error("cannot prepare " + path);
        }
        return Watched{path, *key, *sub};
    }
};

struct WatchCase {
    std::string label;
    std::function<zuv::Error(const Watched&)> change;
    bool wakes;
    std::function<zuv::Error(const Watched&)> prepare = [](const Watched&) { return zuv::Error(); };
};

zuv::Error CreateBelow(const std::string& path, const std::string& name) {
    return Key::Create(Root::LocalMachine, path + "\\" + name).error();
}

TEST_F(RegistryWatchTest, WakesOnChangesInTheKeyOnly) {
    const std::vector<WatchCase> cases = {
        {"value set", [](const Watched& w) { return w.key.SetValue("New", Value::Dword(2)); },
         true},
        {"value deleted", [](const Watched& w) { return w.key.DeleteValue("Existing"); }, true,
         [](const Watched& w) { return w.key.SetValue("Existing", Value::Dword(1)); }},
        {"subkey added", [](const Watched& w) { return CreateBelow(w.path, "Added"); }, true},
        {"subkey deleted",
         [](const Watched& w) { return DeleteKey(Root::LocalMachine, w.path + "\\Sub"); }, true},
        {"value set in subkey",
         [](const Watched& w) { return w.sub.SetValue("Deep", Value::Dword(3)); }, false},
        {"sub-subkey added", [](const Watched& w) { return CreateBelow(w.path, "Sub\\Deeper"); },
         false},
        // The key's first lock file appears, but nothing is written.
        {"missing value deleted",
         [](const Watched& w) {
             zuv::Error error = w.key.DeleteValue("Absent");
             return error.IsNotFound() ? zuv::Error() : error;
         },
         false},
    };
    for (const WatchCase& c : cases) {
        Watched watched = Make("SOFTWARE\\Watched\\" + c.label);
        ASSERT_FALSE(c.prepare(watched)) << c.label;
        auto watch = Watch::Start(watched.key);
        ASSERT_TRUE(watch.ok()) << c.label;
        ASSERT_FALSE(c.change(watched)) << c.label;
        auto woke = watch->WaitForChange(c.wakes ? 1000ms : 300ms);
        ASSERT_TRUE(woke.ok()) << c.label;
        EXPECT_EQ(*woke, c.wakes) << c.label;
    }
}

TEST_F(RegistryWatchTest, WakesOnAValueSetByAnotherProcess) {
    Watched watched = Make("SOFTWARE\\Watched");
    auto watch = Watch::Start(watched.key);
    ASSERT_TRUE(watch.ok());
    pid_t tool = host_test::StartZuvhost({"reg", "add", "HKLM\\SOFTWARE\\Watched", "/v", "Remote",
                                          "/t", "REG_DWORD", "/d", "5", "/f"});
    ASSERT_GT(tool, 0);
    // The bound only ends a failing test; the wake itself comes when the tool writes.
    auto woke = watch->WaitForChange(5000ms);
    EXPECT_EQ(host_test::WaitExitCode(tool), 0);
    ASSERT_TRUE(woke.ok());
    EXPECT_TRUE(*woke);
    EXPECT_EQ(watched.key.GetDword("Remote").value_or(0), 5u);
}

TEST_F(RegistryWatchTest, DeletedKeyWakesOnceThenFails) {
    Watched watched = Make("SOFTWARE\\Watched");
    auto watch = Watch::Start(watched.key);
    ASSERT_TRUE(watch.ok());
    ASSERT_FALSE(DeleteKey(Root::LocalMachine, watched.path));
    auto woke = watch->WaitForChange(1000ms);
    ASSERT_TRUE(woke.ok());
    EXPECT_TRUE(*woke);
    EXPECT_TRUE(watch->WaitForChange(300ms).error().IsNotFound());
    EXPECT_TRUE(Watch::Start(watched.key).error().IsNotFound());
}

}  // namespace
}  // namespace host::registry
