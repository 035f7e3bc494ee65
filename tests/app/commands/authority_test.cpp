// The command authority: which framework commands the front end may call, from
// where, and that the application's own commands never meet the gate.
#include "app/commands/authority.hpp"

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/context/context.hpp"
#include "app/window/app_host.hpp"

namespace authority_test
{

namespace
{

namespace authority = keldmark_lib::commands::authority;
using authority::Caller;

// The usual caller. The cases below that depart from it change one field at a time, so a different
// verdict can be put down to that field.
constexpr Caller MAIN{.window = "main", .webview = "main", .local = true};

TEST(CommandAuthority, holds_the_granted_commands_in_byte_order_with_their_entries)
{
    const auto& table = authority::command_authority();
    // The grants less the facilities nothing answers: the clipboard, the
    // notifications and the window state.
    EXPECT_EQ(table.allowed.size(), 103u);
    EXPECT_TRUE(table.denied.empty());
    // Two grants cover this command: the first is tied to the "main" web view, while the second
    // names no web view.
    EXPECT_EQ(table.allowed.at("plugin:opener|open_url").size(), 2u);
    EXPECT_EQ(table.allowed.at("plugin:opener|open_url")[0].webviews, std::vector<std::string>{"main"});
    EXPECT_TRUE(table.allowed.at("plugin:opener|open_url")[1].webviews.empty());
    EXPECT_EQ(table.global_scopes.at("opener").allow.size(), 8u);
    // Map iterators can't be compared with <, so their distances from the start are compared
    // instead. "webview" comes before "window" because 'e' sorts before 'i'.
    EXPECT_LT(
        std::distance(table.allowed.begin(), table.allowed.find("plugin:webview|webview_size")),
        std::distance(table.allowed.begin(), table.allowed.find("plugin:window|activity_name")));
}

TEST(CommandAuthority, refuses_what_no_grant_names_and_matches_window_or_web_view)
{
    const auto& table = authority::command_authority();
    // The updater is allowed by the window: "main" passes with another web view, but another
    // window fails with the main web view. The window title is also allowed by the web view alone.
    // A caller that is not local is refused even when both names match.
    const std::tuple<std::string_view, Caller, bool> cases[] = {
        {"plugin:process|restart", MAIN, true},
        {"plugin:process|exit", MAIN, false},
        {"plugin:clipboard-manager|write_text", MAIN, false},
        {"plugin:clipboard-manager|read_text", MAIN, false},
        {"plugin:opener|open_path", MAIN, false},
        {"plugin:window|set_title", MAIN, false},
        {"plugin:dialog|message", MAIN, true},
        {"plugin:notification|notify", MAIN, false},
        {"plugin:updater|check", {.window = "other", .webview = "main", .local = true}, false},
        {"plugin:updater|check", {.window = "main", .webview = "other", .local = true}, true},
        {"plugin:window|title", {.window = "other", .webview = "main", .local = true}, true},
        {"plugin:window|title", {.window = "main", .webview = "main", .local = false}, false},
        {"plugin:app|version", MAIN, true},
    };
    for (const auto& [name, caller, allowed] : cases)
    {
        // access() returns the grants that match and gate() returns a refusal or nothing. Both are
        // checked on each case so that they can't drift apart.
        EXPECT_EQ(!authority::access(table, name, caller).empty(), allowed) << name;
        EXPECT_EQ(!authority::gate(table, name, caller).has_value(), allowed) << name;
    }
    EXPECT_EQ(authority::gate(table, "plugin:process|exit", MAIN), "Command plugin:process|exit not allowed by ACL");
    // A command without the plugin prefix passes whatever the caller is, here an unknown window
    // that is not even local.
    EXPECT_EQ(authority::gate(table, "roster_list", {.window = "x", .webview = "y", .local = false}), std::nullopt);
}

TEST(CommandAuthority, the_opener_opens_only_web_and_mail_links)
{
    const auto& table = authority::command_authority();
    for (const auto url : {"https://example.org/a", "http://x", "mailto:a@b", "tel:123"})
    {
        EXPECT_TRUE(authority::url_allowed(table, url)) << url;
    }
    for (const auto url : {"file:///etc/passwd", "vivovir://localhost/", "javascript:alert(1)", "HTTPS://x"})
    {
        EXPECT_FALSE(authority::url_allowed(table, url)) << url;
    }
}

TEST(CommandAuthority, the_host_answers_a_refused_framework_call_with_the_gates_text)
{
    const auto app = keldmark_lib::context::generate_context();
    // The order of the checks shows in the texts. The exit command is stopped by the gate, restart
    // passes the gate but has no handler and so is "not found", and a name without the prefix goes
    // straight to the lookup.
    const std::pair<std::string, std::string> cases[] = {
        {"plugin:process|exit", "error: Command plugin:process|exit not allowed by ACL"},
        {"plugin:app|version", "ok: \"1.1.9\""},
        {"plugin:process|restart", "error: Command plugin:process|restart not found"},
        {"no_such_command", "error: Command no_such_command not found"},
    };
    for (const auto& [name, expected] : cases)
    {
        // Shared with the reply callback, so the answers can be read here after the call.
        auto answers = std::make_shared<dispatch_fixture::Answers>();
        keldmark_lib::window::app_host::run_command(
            app,
            nullptr,
            name,
            nlohmann::json::object(),
            dispatch_fixture::reply_into(answers));
        // Each call must be answered exactly once. The assertion also guards the read of got[0].
        ASSERT_EQ(answers->count(), 1u) << name;
        EXPECT_EQ(dispatch_fixture::text_of(answers->got[0]), expected);
    }
}

} // namespace

} // namespace authority_test
