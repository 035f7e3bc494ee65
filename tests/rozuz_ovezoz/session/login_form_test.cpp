#include "rozuz_ovezoz/session/login_form.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"

namespace login_form_test
{

namespace
{

namespace lf = rozuz_ovezoz::session::login_form;

TEST(BuildLoginForm, encodes_each_side_in_the_games_form_encoding)
{
    struct Case
    {
        std::string value;
        std::string encoded;
    };

    const std::vector<Case> cases = {
        {"Тёмный Лес", "%D2%B8%EC%ED%FB%E9+%CB%E5%F1"},
        {"a~b*c&d=e", "a%7Eb%2Ac%26d%3De"},
        {"日", "%26%2326085%3B"},
        {"a b+c", "a+b%2Bc"},
        {"Az09-._", "Az09-._"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        const lf::FormPair pairs[] = {{"player_nick", c.value}};
        EXPECT_EQ(lf::build_login_form(pairs), "player_nick=" + c.encoded) << c.value;
    }
    const lf::FormPair two[] = {{"nid", "1"}, {"flcheck", "x y"}};
    EXPECT_EQ(lf::build_login_form(two), "nid=1&flcheck=x+y");
}

TEST(RedirectMessage, reads_the_games_rejection_message_verbatim)
{
    struct Case
    {
        std::string url;
        std::optional<std::string> message;
    };

    const std::vector<Case> cases = {
        {"http://127.0.0.1/index.php?a=1&msg=Bad%20pass&b=2", "Bad%20pass"},
        {"http://127.0.0.1/index.php?msg=", ""},
        {"http://127.0.0.1/index.php?xmsg=1", "xmsg=1"},
        {"http://127.0.0.1/index.php?a=1", std::nullopt},
        {"http://127.0.0.1/main.php", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(lf::redirect_message(c.url), c.message) << c.url;
    }
}

TEST(DescribeSetCookie, names_a_cookie_by_name_and_lifetime_only)
{
    EXPECT_EQ(lf::describe_set_cookie("ZadurAruv=secret; Max-Age=60"), "ZadurAruv (max-age=60)");
    EXPECT_EQ(lf::describe_set_cookie("ZadurAruv=secret; Path=/"), "ZadurAruv (session)");
    EXPECT_EQ(lf::describe_set_cookie(""), "<unparsed>");
}

TEST(LogSetCookies, a_value_with_high_bytes_is_logged_as_non_ascii_and_never_decoded)
{
    common::log::ScopedCapture capture;
    const std::vector<rozuz_ovezoz::http::Header> headers = {
        {"Set-Cookie", "a=\xE9t\xE9"},
        {"Set-Cookie", ""},
        {"Content-Type", "text/html"},
    };
    lf::log_set_cookies("login", headers);
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "WARN rozuz_ovezoz::login:   login Set-Cookie (non-ascii): failed to convert header to a str",
            "INFO rozuz_ovezoz::login:   login Set-Cookie: <unparsed>",
        }));
}

} // namespace

} // namespace login_form_test
