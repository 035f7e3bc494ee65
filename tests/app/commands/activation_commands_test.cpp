// The character switch commands over a real engine.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace activation_commands_test
{

namespace
{

namespace store = rozuz_ovezoz::settings;

class ActivationCommands : public dispatch_fixture::EngineFixture
{
protected:
    // Puts the cookie into the proxy's jar as if a server had set it. Activation finds the
    // character there: the value 4242 becomes the active key and the name of the settings folder.
    void set_cookie(const std::string& value)
    {
        std::vector<std::string> cookies{"VazidOdez=" + value + "; Path=/"};
        context().proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
    }

    // Copies the key out while the settings are locked, so the caller holds no reference into
    // them. The result is empty when no character is active.
    std::optional<std::string> active_key()
    {
        auto inner = store::lock_player_settings(*context().player_settings);
        return inner->has_value() ? std::optional<std::string>((*inner)->puid.text()) : std::nullopt;
    }
};

TEST_F(ActivationCommands, activate_and_deactivate_answer_null_and_switch_the_character)
{
    set_cookie("4242");
    EXPECT_EQ(call("activate_player_settings"), "ok: null");
    EXPECT_EQ(active_key(), "4242");
    EXPECT_TRUE(std::filesystem::exists(box.path("config/players/4242/settings.json")));
    ASSERT_FALSE(sink->events().empty());
    EXPECT_EQ(sink->events().back().name, "settings:updated");

    // The character's own sections are now in the effective settings.
    const auto text = call("get_settings");
    // Stops the test before substr(4) cuts off the four characters of "ok: ", since an error text
    // would not parse as JSON.
    ASSERT_TRUE(text.starts_with("ok: ")) << text;
    // The default is false, so a key that is absent fails the check just like one that is not set.
    EXPECT_TRUE(nlohmann::json::parse(text.substr(4))["plugins"]["chat"].value("locTabSeeded", false));

    EXPECT_EQ(call("deactivate_player_settings"), "ok: null");
    EXPECT_EQ(active_key(), std::nullopt);
    // Repeats the call with nobody active: switching off twice is no error.
    EXPECT_EQ(call("deactivate_player_settings"), "ok: null");
}

TEST_F(ActivationCommands, activation_without_a_character_cookie_still_answers_null)
{
    // With an empty jar the command still succeeds but activates nobody, so a caller can't tell
    // from the answer alone that a character was found.
    EXPECT_EQ(call("activate_player_settings"), "ok: null");
    EXPECT_EQ(active_key(), std::nullopt);
}

TEST(ActivationCommandsWithoutEngine, both_commands_name_the_missing_engine)
{
    // A dispatcher over an empty state. Both commands must then answer with an error that carries
    // their own name.
    keldmark_lib::commands::dispatcher::Dispatcher dispatcher(keldmark_lib::commands::managed::ManagedState{});
    for (const std::string name : {"activate_player_settings", "deactivate_player_settings"})
    {
        EXPECT_EQ(
            dispatch_fixture::call(dispatcher, name),
            "error: " + keldmark_lib::commands::managed::not_managed("engine", name));
    }
}

} // namespace

} // namespace activation_commands_test
