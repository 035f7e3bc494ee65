// The settings and endpoint commands over a real settings store.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/context/context.hpp"
#include "app/window/app_host.hpp"
#include "common/log.hpp"
#include "platform/webview/bridge.hpp"
#include "platform/webview/loopback.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace settings_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
namespace store = rozuz_ovezoz::settings;

// Commands are run by name through call, which gives back one text starting with "ok: " or "error:
// ". The tests then look at what the command left behind: the global settings file on disk, the
// events held by the sink, the tray counter and the proxy state. A refused command is checked on
// the same sides, to show that it changed nothing.
class SettingsCommands : public EngineFixture
{
protected:
    // The file is opened and parsed anew on each call, so a check sees what has reached the disk
    // and not what the store holds in memory. A missing or malformed file makes the parser throw,
    // which fails the test.
    nlohmann::json global_file()
    {
        std::ifstream in(box.path("config/settings.json"));
        return nlohmann::json::parse(in);
    }

    // A section that is absent reads as null, the same as one saved as null, so a comparison with
    // null does not tell the two apart.
    nlohmann::json section(const std::string& name)
    {
        return global_file()["plugins"].value(name, nlohmann::json());
    }

    // The count runs over everything the sink has recorded so far, so a test's expected number is
    // the total of its publishing commands.
    std::size_t updates()
    {
        std::size_t n = 0;
        for (const auto& event : sink->events())
        {
            n += event.name == "settings:updated" ? 1 : 0;
        }
        return n;
    }
};

TEST_F(SettingsCommands, get_settings_answers_the_effective_document)
{
    const auto text = call("get_settings");
    // The prefix must be checked first, because substr(4) below cuts off exactly the four
    // characters of "ok: " and parses the rest.
    ASSERT_TRUE(text.starts_with("ok: {")) << text;
    const auto answer = nlohmann::json::parse(text.substr(4));
    EXPECT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer["version"], 2);
    EXPECT_TRUE(answer["plugins"].contains("client"));
    // With no character active there are no per-player sections to lay over the global ones, so
    // both sides are equal.
    EXPECT_EQ(answer["plugins"], global_file()["plugins"]);
}

TEST_F(SettingsCommands, a_slice_is_merged_or_replaced_and_then_published)
{
    // "login" and names outside the section table go to the global file,
    // where these cases can be seen without an active character.
    ASSERT_EQ(call("replace_settings_slice", {{"name", "custom"}, {"value", {{"a", 0}, {"b", 2}}}}), "ok: null");
    // Merging {"a":1} into {"a":0,"b":2} overwrites a and keeps b. The replacement after it, with
    // the same value, drops b.
    ASSERT_EQ(call("set_settings_slice", {{"name", "custom"}, {"value", {{"a", 1}}}}), "ok: null");
    EXPECT_EQ(section("custom"), (nlohmann::json{{"a", 1}, {"b", 2}}));
    ASSERT_EQ(call("replace_settings_slice", {{"name", "custom"}, {"value", {{"a", 1}}}}), "ok: null");
    EXPECT_EQ(section("custom"), (nlohmann::json{{"a", 1}}));

    // A number, an array and null have no keys to merge, so set_settings_slice puts each in place
    // of the whole section.
    const nlohmann::json plain[] = {5, nlohmann::json::array({1, 2}), nullptr};
    for (const auto& value : plain)
    {
        ASSERT_EQ(call("set_settings_slice", {{"name", "custom"}, {"value", value}}), "ok: null");
        EXPECT_EQ(section("custom"), value);
    }
    // A section that is no object takes exactly the keys of the object merged into it.
    ASSERT_EQ(call("set_settings_slice", {{"name", "custom"}, {"value", {{"c", true}}}}), "ok: null");
    EXPECT_EQ(section("custom"), (nlohmann::json{{"c", true}}));
    // Two replacements, the first merge, three plain values and the last merge make seven writes.
    // Each one publishes, the null included.
    EXPECT_EQ(updates(), 7u);
    // The event carries the document as it stands after the write, so listeners see the merged
    // section.
    EXPECT_EQ(sink->events().back().payload["plugins"]["custom"], (nlohmann::json{{"c", true}}));
}

TEST_F(SettingsCommands, both_slice_commands_warn_of_an_unknown_section_as_set_slice)
{
    for (const char* command : {"set_settings_slice", "replace_settings_slice"})
    {
        // The capture lives for one pass of the loop, so the second command is not judged by the
        // first one's warning.
        common::log::ScopedCapture capture;
        ASSERT_EQ(call(command, {{"name", "mystery"}, {"value", {{"a", 1}}}}), "ok: null");
        std::vector<std::string> warnings;
        for (const auto& line : capture.lines())
        {
            // Other log lines are let through unchecked; the comparison below still demands
            // exactly one warning of this sort, word for word.
            if (line.find("unknown plugin") != std::string::npos)
            {
                warnings.push_back(line);
            }
        }
        EXPECT_EQ(
            warnings,
            std::vector<std::string>{
                R"(WARN rozuz_ovezoz::settings: set_slice: unknown plugin "mystery"; routing to global)"})
            << command;
    }
    // The warning does not stop the write: the section is saved in the global file under its
    // unknown name.
    EXPECT_EQ(section("mystery"), (nlohmann::json{{"a", 1}}));
}

TEST_F(SettingsCommands, a_failed_write_answers_the_stores_error_and_publishes_nothing)
{
    // The section "battle" is kept per player, so the store has nowhere to save it until a
    // character is active.
    EXPECT_EQ(
        call("set_settings_slice", {{"name", "battle"}, {"value", {{"a", 1}}}}),
        "error: no active character; cannot save per-player settings");
    // Arguments are read before the store is asked, so the missing value is reported here and not
    // the missing character.
    EXPECT_EQ(
        call("replace_settings_slice", {{"name", "battle"}}),
        "error: invalid args `value` for command `replace_settings_slice`: command replace_settings_slice missing "
        "required key value");
    EXPECT_EQ(
        call("set_settings_slice", {{"name", 3}, {"value", 1}}),
        "error: invalid args `name` for command `set_settings_slice`: invalid type: integer `3`, expected a string");
    EXPECT_EQ(updates(), 0u);
}

TEST_F(SettingsCommands, only_the_section_client_rebuilds_the_tray)
{
    // Section names are compared with case: "Client" is some other section, and saving it leaves
    // the tray alone.
    ASSERT_EQ(call("set_settings_slice", {{"name", "Client"}, {"value", {{"x", 1}}}}), "ok: null");
    EXPECT_EQ(trays, 0);
    ASSERT_EQ(call("set_settings_slice", {{"name", "client"}, {"value", {{"minimizeToTray", true}}}}), "ok: null");
    EXPECT_EQ(trays, 1);
    EXPECT_EQ(section("client")["minimizeToTray"], true);
}

// The fixture's engine is fixed on its game server, as KELDMARK_GAME_BASE does.
TEST_F(SettingsCommands, list_endpoints_offers_a_fixed_game_server_alone)
{
    // The second pass shows that choosing another endpoint neither adds a row to the list nor
    // changes the fixed one.
    for (int i = 0; i < 2; ++i)
    {
        const auto rows = nlohmann::json::parse(call("list_endpoints").substr(4));
        ASSERT_EQ(rows.size(), 1u) << rows.dump();
        EXPECT_EQ(rows[0]["id"], "default");
        EXPECT_EQ(rows[0]["label"], "http://127.0.0.1:9 (задан при запуске)");
        ASSERT_EQ(call("set_endpoint", {{"id", "kz"}}), "ok: null");
    }
}

TEST_F(SettingsCommands, set_endpoint_switches_the_route_saves_it_and_forgets_the_session)
{
    common::log::ScopedCapture capture;
    // The cookie file is written and its path put into the proxy state beforehand, so that the
    // command has a saved session to remove.
    box.write("data/sessions/x1/cookies.json", "[]\n");
    *rozuz_ovezoz::locks::lock_named(context().proxy_state->cookies_path, "cookies") =
        box.path("data/sessions/x1/cookies.json");
    ASSERT_EQ(call("set_endpoint", {{"id", "de"}}), "ok: null");
    EXPECT_EQ(rozuz_ovezoz::proxy_state::endpoint_id(*context().proxy_state), "de");
    EXPECT_EQ(section("client")["endpoint"], "de");
    EXPECT_FALSE(std::filesystem::exists(box.path("data/sessions/x1/cookies.json")));
    EXPECT_EQ(updates(), 1u);
    // The endpoint is saved in the client section too, yet the tray is rebuilt only when that
    // section is written by a slice command.
    EXPECT_EQ(trays, 0);
    // The lines are kept in a local because the iterator found below is compared with the end of
    // the same vector.
    const auto lines = capture.lines();
    EXPECT_NE(
        std::ranges::find(lines, "INFO keldmark_lib::commands::settings: set_endpoint: switched upstream route to de"),
        lines.end());
}

TEST_F(SettingsCommands, set_endpoint_refuses_unknown_ids_a_live_session_and_a_client_section_that_is_no_object)
{
    const auto before = global_file();
    // Ids must match exactly: a different case, an empty id and a trailing space are all unknown.
    for (const std::string id : {"DE", "", "default "})
    {
        EXPECT_EQ(call("set_endpoint", {{"id", id}}), "error: unknown endpoint: " + id);
    }
    rozuz_ovezoz::http::UrlParts
        game{.scheme = "https", .host = "www.game.example", .port = 443, .path = "/", .query = ""};
    // One session cookie for a game host in the jar is enough for the command to treat the player
    // as logged in.
    const std::string cookie[] = {"ZadurAruv=1; Path=/"};
    context().proxy_state->cookie_jar->accept(game, cookie);
    EXPECT_EQ(call("set_endpoint", {{"id", "de"}}), "error: logged-in");
    EXPECT_EQ(global_file(), before);
    EXPECT_EQ(rozuz_ovezoz::proxy_state::endpoint_id(*context().proxy_state), "default");

    (void)context().proxy_state->cookie_jar->clear();
    // The jar was emptied just before, or the next switch would be refused as logged-in and never
    // get as far as the save. The number 5 leaves the section with no place for an endpoint key.
    ASSERT_EQ(call("replace_settings_slice", {{"name", "client"}, {"value", 5}}), "ok: null");
    EXPECT_EQ(call("set_endpoint", {{"id", "kz"}}), "error: client settings slice is not an object");
    EXPECT_EQ(section("client"), 5);
    // The route put in force first goes back with the failed save.
    EXPECT_EQ(rozuz_ovezoz::proxy_state::endpoint_id(*context().proxy_state), "default");
}

// The route is switched before anything is saved: a route that cannot be
// built answers the builder's own text, and neither route nor file change.
TEST_F(SettingsCommands, set_endpoint_answers_a_failed_route_with_the_builders_text_alone)
{
    auto& proxy = *context().proxy_state;
    const rozuz_ovezoz::proxy_state::ProxyConfig unusable{
        .enabled = true,
        .scheme = ruzad_ived::settings::proxy::ProxyScheme::Socks5h,
        .host = "no such host",
        .port = 1080,
        .username = std::nullopt,
        .password = std::nullopt};
    *rozuz_ovezoz::locks::write_named(proxy.session_proxy, "test") = unusable;
    // The expected text is taken from the builder itself, called with the jar, endpoint and proxy
    // the command will use, so the test does not depend on its wording.
    const auto expected = rozuz_ovezoz::proxy_state::client_builder::build_upstream_client(
        proxy.cookie_jar,
        "de",
        unusable,
        proxy.client_environment);
    // Were the route buildable, there would be no error text to read below, so the test stops
    // here.
    ASSERT_FALSE(expected);
    const auto before = global_file();
    EXPECT_EQ(call("set_endpoint", {{"id", "de"}}), "error: " + expected.error());
    EXPECT_EQ(global_file(), before);
    EXPECT_EQ(rozuz_ovezoz::proxy_state::endpoint_id(proxy), "default");
    EXPECT_EQ(updates(), 0u);
}

TEST_F(SettingsCommands, get_settings_answers_the_settings_document_through_the_loopback_bridge)
{
    const auto app = keldmark_lib::context::generate_context();
    auto host = platform::webview::loopback::create(
        {.poll_wait = std::chrono::milliseconds(300), .threads = 2, .stop_on_signals = false});
    ASSERT_TRUE(host) << host.error();
    // The fixture's dispatcher is moved out here and shared with the handlers, so from this point
    // the test talks to it over HTTP and not through call.
    auto shared = std::shared_ptr<dispatch_fixture::dispatcher::Dispatcher>(std::move(dispatch));
    ASSERT_TRUE((*host)->start(keldmark_lib::window::app_host::handlers(app, app.config.release_policy, shared)));
    httplib::Client client("127.0.0.1", (*host)->front_end_port());
    client.set_read_timeout(10, 0);
    // Both requests carry the front end's own origin, with the port picked at start, and the
    // bridge's token.
    const httplib::Headers headers = {
        {"Origin", "http://127.0.0.1:" + std::to_string((*host)->front_end_port())},
        {std::string(platform::webview::bridge::TOKEN_HEADER), (*host)->secret_for_tests()}};
    auto answer = client.Post("/__bridge/invoke", headers, R"({"name":"get_settings","args":{}})", "application/json");
    // The result is empty when the connection fails or the read times out, so it is tested before
    // it is dereferenced.
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const auto body = nlohmann::json::parse(answer->body);
    // Over the bridge an answer is a JSON body with the key "ok" or "error", not the prefixed text
    // that call returns.
    EXPECT_EQ(body["ok"]["version"], 2);
    EXPECT_EQ(body["ok"]["plugins"], global_file()["plugins"]);
    auto refused = client.Post(
        "/__bridge/invoke",
        headers,
        R"({"name":"plugin:process|exit","args":{"code":0}})",
        "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(nlohmann::json::parse(refused->body)["error"], "Command plugin:process|exit not allowed by ACL");
    (*host)->quit();
}

} // namespace

} // namespace settings_commands_test
