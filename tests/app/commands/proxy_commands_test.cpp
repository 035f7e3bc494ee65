// Proxy lines, the session's egress proxy, the proxy staged for a login, and
// proxy detection against real proxies on 127.0.0.1.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "app/commands/detect_proxy.hpp"
#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/proxy.hpp"
#include "app/commands/proxy_line.hpp"
#include "common/log.hpp"
#include "support/proxy_process.hpp"

namespace proxy_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using test_support::ProxyProcess;
namespace proxy_line = keldmark_lib::commands::proxy_line;
namespace ps = rozuz_ovezoz::proxy_state;

std::string parsed(const std::string& line)
{
    auto result = proxy_line::parse_proxy_line(line);
    return result ? proxy_line::to_json(*result).dump() : "error: " + result.error();
}

TEST(ProxyLine, reads_every_notation_and_names_the_first_fault)
{
    const std::pair<std::string, std::string> cases[] = {
        {"  ", "error: proxy line is empty"},
        {"10.0.0.1:1080", R"({"scheme":null,"host":"10.0.0.1","port":1080,"username":null,"password":null})"},
        {"SOCKS5://h:1", R"({"scheme":"socks5","host":"h","port":1,"username":null,"password":null})"},
        {"socks://h:1", R"({"scheme":"socks5h","host":"h","port":1,"username":null,"password":null})"},
        {" Socks5H :// h:1 ", R"({"scheme":"socks5h","host":"h","port":1,"username":null,"password":null})"},
        {"Ftp://h:1", "error: unknown proxy type: Ftp"},
        {"http://h:8080/path/x", R"({"scheme":"http","host":"h","port":8080,"username":null,"password":null})"},
        {"http://", "error: proxy line has no address"},
        {"h:1080:u:p", R"({"scheme":null,"host":"h","port":1080,"username":"u","password":"p"})"},
        {"u:p:h:1080", R"({"scheme":null,"host":"h","port":1080,"username":"u","password":"p"})"},
        // Both the second and the fourth field are ports: host first wins.
        {"h:81:u:82", R"({"scheme":null,"host":"h","port":81,"username":"u","password":"82"})"},
        {"a:b:c:d", "error: proxy line has no valid port in field 2 or field 4 (expected host:port:user:pass)"},
        {"h:1:u", "error: unrecognized proxy line (expected host:port, host:port:user:pass, or user:pass@host:port)"},
        {"a@b:pw@h:9", R"({"scheme":null,"host":"h","port":9,"username":"a@b","password":"pw"})"},
        {"socks5://u%40x:p%3A@h:9", R"({"scheme":"socks5","host":"h","port":9,"username":"u@x","password":"p:"})"},
        {"u%40x:p@h:9", R"({"scheme":null,"host":"h","port":9,"username":"u%40x","password":"p"})"},
        {"socks5://u%4:p@h:9", "error: bad percent-escape in proxy credentials"},
        {"socks5://u%ff:p@h:9", "error: proxy credentials are not valid UTF-8"},
        {"u:p@h", "error: proxy address has no port: h"},
        {"h:0", "error: proxy port must be a number in 1..=65535"},
        {"h:65536", "error: proxy port must be a number in 1..=65535"},
        {"h:80a", "error: proxy port must be a number in 1..=65535"},
        {"h:+80", R"({"scheme":null,"host":"h","port":80,"username":null,"password":null})"},
        {"h?x:80", "error: proxy host has invalid characters: h?x"},
        {"a/b:80", "error: proxy host has invalid characters: a/b"},
        // A password without a user name is still the player's password.
        {":p@h:9", R"({"scheme":null,"host":"h","port":9,"username":null,"password":"p"})"},
        {"u:@h:9", R"({"scheme":null,"host":"h","port":9,"username":"u","password":null})"},
    };
    for (const auto& [line, expected] : cases)
    {
        EXPECT_EQ(parsed(line), expected) << line;
    }
}

TEST(ProxyConfigArgument, reads_the_object_and_the_array_form_and_names_faults)
{
    namespace proxy = keldmark_lib::commands::proxy;
    const nlohmann::json object = {{"enabled", true}, {"scheme", "http"}, {"host", "h"}, {"port", 3128}, {"x", 1}};
    const nlohmann::json array = {true, "http", "h", 3128};
    auto from_object = proxy::read_proxy_config(&object);
    auto from_array = proxy::read_proxy_config(&array);
    ASSERT_TRUE(from_object && *from_object);
    ASSERT_TRUE(from_array && *from_array);
    EXPECT_EQ(**from_object, **from_array);
    auto none = proxy::read_proxy_config(nullptr);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    const std::pair<nlohmann::json, std::string> faults[] = {
        {{{"enabled", true}, {"scheme", "http"}, {"port", 1}}, "missing field `host`"},
        {{{"enabled", true}, {"scheme", "ftp"}, {"host", "h"}, {"port", 1}},
         "unknown variant `ftp`, expected one of `socks5h`, `socks5`, `http`, `https`"},
        {{true, "http", "h"}, "invalid length 3, expected 4 to 6 elements"},
        {{true, "http", "h", 1, "u", "p", 7}, "invalid length 7, expected 4 to 6 elements"},
        {"socks5://h:1", "invalid type: a string, expected a proxy setting"},
    };
    for (const auto& [value, expected] : faults)
    {
        auto read = proxy::read_proxy_config(&value);
        ASSERT_FALSE(read) << value.dump();
        EXPECT_EQ(read.error(), expected);
    }
}

bool has_session_proxy(ps::ProxyState& state)
{
    return (*rozuz_ovezoz::locks::read_named(state.session_proxy, "session proxy")).has_value();
}

class ProxyCommands : public EngineFixture
{
protected:
    void start_session(const std::string& id)
    {
        *rozuz_ovezoz::locks::lock_named(context().proxy_state->session_creds, "creds") =
            ps::SessionCreds{.character_id = id, .nick = "n", .password = "pw", .flash_password = {}, .proxy = {}};
    }

    std::optional<ruzad_ived::settings::proxy::ProxyConfig> staged()
    {
        auto creds = rozuz_ovezoz::locks::lock_named(context().proxy_state->session_creds, "creds");
        return creds->has_value() ? (*creds)->proxy : std::nullopt;
    }
};

TEST_F(ProxyCommands, set_session_proxy_stages_a_change_only_for_the_sessions_character)
{
    common::log::ScopedCapture capture;
    const nlohmann::json config = {{"enabled", true}, {"scheme", "socks5"}, {"host", " h "}, {"port", 1080}};
    EXPECT_EQ(call("set_session_proxy", {{"id", "x1"}, {"config", config}}), "ok: false");
    start_session("x1");
    EXPECT_EQ(call("set_session_proxy", {{"id", "x2"}, {"config", config}}), "ok: false");
    EXPECT_EQ(staged(), std::nullopt);
    EXPECT_EQ(call("set_session_proxy", {{"id", "x1"}, {"config", config}}), "ok: true");
    EXPECT_EQ(call("set_session_proxy", {{"id", "x1"}, {"config", config}}), "ok: false");
    ASSERT_TRUE(staged());
    EXPECT_EQ(staged()->host, " h ");
    EXPECT_EQ(call("set_session_proxy", {{"id", "x1"}}), "ok: true");
    EXPECT_EQ(staged(), std::nullopt);
    const auto lines = capture.lines();
    EXPECT_NE(
        std::ranges::find(
            lines,
            "INFO keldmark_lib::commands::proxy: session proxy for x1: socks5://h:1080 staged for the next login"),
        lines.end());
    EXPECT_NE(
        std::ranges::find(
            lines,
            "INFO keldmark_lib::commands::proxy: session proxy for x1: direct staged for the next login"),
        lines.end());
}

TEST_F(ProxyCommands, set_session_proxy_refuses_a_setting_that_cannot_connect_before_staging_it)
{
    start_session("x1");
    const nlohmann::json config =
        {{"enabled", true}, {"scheme", "socks5"}, {"host", "h"}, {"port", 1080}, {"password", "secret"}};
    EXPECT_EQ(
        call("set_session_proxy", {{"id", "x1"}, {"config", config}}),
        "error: proxy password set without a username");
    EXPECT_EQ(staged(), std::nullopt);
}

TEST_F(ProxyCommands, set_proxy_config_puts_a_new_client_in_force_or_keeps_the_old_one)
{
    auto& state = *context().proxy_state;
    const auto before = ps::upstream_client(state);
    EXPECT_EQ(
        call("set_proxy_config", {{"config", {{"enabled", false}, {"scheme", "socks5"}, {"host", ""}, {"port", 1}}}}),
        "error: proxy host is empty");
    EXPECT_EQ(ps::upstream_client(state), before);
    EXPECT_EQ(
        call("set_proxy_config", {{"config", {{"enabled", true}, {"scheme", "socks5"}}}}),
        "error: invalid args `config` for command `set_proxy_config`: missing field `host`");

    ASSERT_EQ(call("set_proxy_config", {{"config", {true, "socks5", "127.0.0.1", 1080, "u", "p"}}}), "ok: null");
    EXPECT_NE(ps::upstream_client(state), before);
    ASSERT_TRUE(has_session_proxy(state));
    ASSERT_EQ(call("set_proxy_config"), "ok: null");
    EXPECT_FALSE(has_session_proxy(state));
}

} // namespace

} // namespace proxy_commands_test
