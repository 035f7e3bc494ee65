/*
 * Checks whether proxy settings can be used, how they go to JSON and back, and when two are equal.
 * Reading and checking are separate steps: from_json decides on form, validate_proxy_config on
 * content such as a blank host. In JSON and in equality an absent username or password differs
 * from an empty one, while the check treats an empty username as none.
 */
#include <gtest/gtest.h>

#include "ruzad_ived/settings/proxy.hpp"

namespace ruzad_ived::settings::proxy::proxy_config_test
{
namespace
{

// Gives a proxy that passes the check when the host and port do, so a test changes one member to
// get one error.
ProxyConfig config(std::string host, std::uint16_t port = 1080)
{
    ProxyConfig c;
    c.enabled = true;
    c.scheme = ProxyScheme::Socks5;
    c.host = std::move(host);
    c.port = port;
    return c;
}

TEST(ProxyConfigCheck, refuses_unusable_settings_in_order)
{
    struct Case
    {
        ProxyConfig config;
        std::string error;
    };

    auto disabled_empty = config("");
    // Switching the proxy off does not excuse it from the check.
    disabled_empty.enabled = false;
    auto password_only = config("h");
    password_only.password = "p";
    auto empty_user_password = config("h");
    empty_user_password.username = "";
    empty_user_password.password = "p";
    // A host of blanks counts as empty. The colon is refused, which rules out IPv6 forms such as
    // ::1. Text before an @ is masked in the message, so a password pasted into the host is not
    // repeated, and the carriage return is shown escaped.
    for (const auto& c : std::vector<Case>{
             {disabled_empty, "proxy host is empty"},
             {config(" \t "), "proxy host is empty"},
             {config("a b"), "proxy host has invalid characters: \"a b\""},
             {config("::1"), "proxy host has invalid characters: \"::1\""},
             {config("user:secret@h"), "proxy host has invalid characters: \"***@h\""},
             {config("h/x"), "proxy host has invalid characters: \"h/x\""},
             {config("h\rx"), "proxy host has invalid characters: \"h\\rx\""},
             {config("h", 0), "proxy port must be 1..=65535"},
             {password_only, "proxy password set without a username"},
             {empty_user_password, "proxy password set without a username"}})
    {
        auto checked = validate_proxy_config(c.config);
        ASSERT_FALSE(checked) << c.error;
        EXPECT_EQ(checked.error(), c.error);
    }
}

TEST(ProxyConfigCheck, accepts_usable_settings)
{
    auto user_only = config("h");
    user_only.username = "u";
    auto empty_password = config("h");
    empty_password.username = "";
    empty_password.password = "";
    // Blanks around the host are tolerated, though blanks inside are not. An empty password needs
    // no username.
    for (const auto& c : {config(" proxy.example "), config("10.0.0.1", 65535), user_only, empty_password})
    {
        EXPECT_TRUE(validate_proxy_config(c)) << c.host;
    }
}

TEST(ProxyConfigJson, writes_keys_in_order_and_leaves_out_absent_credentials)
{
    auto c = config("h", 8080);
    c.scheme = ProxyScheme::Https;
    EXPECT_EQ(to_json(c).dump(), R"({"enabled":true,"scheme":"https","host":"h","port":8080})");
    c.username = "u";
    // An empty password is still written, so reading back gives a value equal to the one written.
    c.password = "";
    EXPECT_EQ(
        to_json(c).dump(),
        R"({"enabled":true,"scheme":"https","host":"h","port":8080,"username":"u","password":""})");
    auto back = from_json(nlohmann::json::parse(to_json(c).dump()));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, c);
}

TEST(ProxyConfigJson, reads_required_keys_and_treats_null_as_absent)
{
    auto read = from_json(
        nlohmann::json::parse(R"({"enabled":false,"scheme":"socks5h","host":"h","port":1,"username":null,"extra":1})"));
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->username);
    EXPECT_FALSE(read->password);
    EXPECT_EQ(read->scheme, ProxyScheme::Socks5h);
    // The port is tried just past both ends of its 16-bit range, and an optional member that is
    // present must still be text.
    for (std::string bad :
         {R"({"scheme":"http","host":"h","port":1})",
          R"({"enabled":true,"scheme":"ftp","host":"h","port":1})",
          R"({"enabled":true,"scheme":"http","host":"h","port":65536})",
          R"({"enabled":true,"scheme":"http","host":"h","port":-1})",
          R"({"enabled":true,"scheme":"http","host":"h","port":1,"password":5})",
          R"([])"})
    {
        EXPECT_FALSE(from_json(nlohmann::json::parse(bad))) << bad;
    }
}

TEST(ProxyConfigEquality, absent_and_empty_credentials_differ)
{
    auto a = config("h");
    auto b = config("h");
    EXPECT_EQ(a, b);
    b.username = "";
    EXPECT_NE(a, b);
}

} // namespace
} // namespace ruzad_ived::settings::proxy::proxy_config_test
