// The command and event names that the front end and the native side share
// come from one list; every name on it must pass the bridge's own checks.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/roster.hpp"
#include "app/commands/vault.hpp"
#include "platform/webview/bridge.hpp"
#include "support/fixtures.hpp"

namespace commands_names_test
{

namespace
{

using platform::webview::bridge::EventQueue;
using platform::webview::bridge::read_invoke;

// Parses the file afresh on each call. A missing file leaves the text empty, and parse then
// throws, which gtest reports as a failed test.
nlohmann::json shared_names()
{
    std::ifstream file(test_support::source_path("src/app/commands/names.json"));
    std::stringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(text.str());
}

TEST(SharedNames, every_command_name_is_one_the_bridge_accepts_and_none_is_listed_twice)
{
    const auto names = shared_names().at("commands");
    // An object would iterate too, over its member values, so the shape is checked before the
    // loop.
    ASSERT_TRUE(names.is_array());
    std::set<std::string> seen;
    for (const auto& entry : names)
    {
        const auto text = entry.at("name").get<std::string>();
        auto call = read_invoke({{"name", text}});
        // gtest evaluates the streamed message only on failure, so error() is not reached when the
        // call holds a value.
        ASSERT_TRUE(call.has_value()) << text << ": " << call.error();
        EXPECT_EQ(call->name, text);
        // For a name already in the set, insert returns false in second, which is how a duplicate
        // shows up.
        EXPECT_TRUE(seen.insert(text).second) << text << " is listed twice";
    }
}

TEST(SharedNames, every_event_name_is_one_the_event_queue_accepts_and_none_is_listed_twice)
{
    const auto names = shared_names().at("events");
    ASSERT_TRUE(names.is_array());
    std::set<std::string> seen;
    EventQueue queue;
    for (const auto& name : names)
    {
        const auto text = name.get<std::string>();
        auto pushed = queue.push(text, nullptr);
        EXPECT_TRUE(pushed.has_value()) << text << ": " << pushed.error();
        EXPECT_TRUE(seen.insert(text).second) << text << " is listed twice";
    }
    // Nothing takes events out during the loop, so a push that was merged or dropped would leave
    // the queue shorter than the list.
    EXPECT_EQ(queue.size(), names.size());
}

TEST(SharedNames, holds_every_command_of_the_native_command_tables)
{
    const auto names = shared_names();
    std::set<std::string> listed;
    for (const auto& entry : names.at("commands"))
    {
        listed.insert(entry.at("name").get<std::string>());
    }
    std::vector<std::string_view> native;
    for (const auto& entry : keldmark_lib::commands::roster::roster_commands())
    {
        native.push_back(entry.name);
    }
    for (const auto& entry : keldmark_lib::commands::vault::vault_commands())
    {
        native.push_back(entry.name);
    }
    // Without this, two empty tables would let the loop below pass with nothing checked.
    ASSERT_FALSE(native.empty());
    for (const auto name : native)
    {
        // The check runs one way: a listed name that is in neither table does not fail here.
        EXPECT_TRUE(listed.contains(std::string(name))) << name << " is not on the shared list";
    }
}

} // namespace

} // namespace commands_names_test
