#include "rozuz_ovezoz/proxy_state/cookies.hpp"

#include <gtest/gtest.h>

namespace rozuz_ovezoz::proxy_state::cookies::cookies_test
{
namespace
{

http::UrlParts url(const std::string& text)
{
    auto parts = http::parse_url(text);
    EXPECT_TRUE(parts) << text;
    return parts.value_or(http::UrlParts{});
}

constexpr std::int64_t NOW = 1'700'000'000; // 2023-11-14T22:13:20Z

TEST(SetCookie, reads_name_value_and_every_attribute)
{
    auto c = parse_set_cookie(
        " sid = a=b ; Path=/game; Domain=.Example.COM; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT; "
        "Secure; HttpOnly; SameSite=lax; Partitioned; Unknown=1");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "sid");
    EXPECT_EQ(c->value, "a=b");
    EXPECT_EQ(c->path, "/game");
    EXPECT_EQ(c->domain, "Example.COM");
    EXPECT_EQ(c->max_age, 60);
    EXPECT_EQ(c->expires, 1445412480);
    EXPECT_TRUE(c->secure);
    EXPECT_TRUE(c->http_only);
    EXPECT_TRUE(c->partitioned);
    EXPECT_EQ(c->same_site, SameSite::Lax);
}

TEST(SetCookie, refuses_values_without_a_pair_or_a_name)
{
    for (std::string_view bad : {"", "novalue", "=v", " =v; Path=/", "; a=b"})
    {
        EXPECT_FALSE(parse_set_cookie(bad)) << bad;
    }
    EXPECT_TRUE(parse_set_cookie("a="));
}

TEST(SetCookie, odd_attributes_are_ignored_or_bounded)
{
    EXPECT_EQ(parse_set_cookie("a=1; Max-Age=-5")->max_age, 0);
    EXPECT_FALSE(parse_set_cookie("a=1; Max-Age=12x")->max_age);
    EXPECT_FALSE(parse_set_cookie("a=1; Max-Age=")->max_age);
    EXPECT_EQ(parse_set_cookie("a=1; Max-Age=99999999999999999999")->max_age, INT64_MAX);
    EXPECT_FALSE(parse_set_cookie("a=1; Expires=someday")->expires);
    EXPECT_FALSE(parse_set_cookie("a=1; Domain=.")->domain);
    EXPECT_FALSE(parse_set_cookie("a=1; SameSite=Sometimes")->same_site);
}

TEST(SetCookie, written_form_lists_attributes_in_a_fixed_order)
{
    auto c = parse_set_cookie(
        "sid=x; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60; Domain=.example.com; Path=/; Secure; "
        "Partitioned; SameSite=Strict; HttpOnly");
    ASSERT_TRUE(c);
    EXPECT_EQ(
        format_set_cookie(*c),
        "sid=x; HttpOnly; SameSite=Strict; Partitioned; Secure; Path=/; Domain=example.com; Max-Age=60; "
        "Expires=Wed, 21 Oct 2015 07:28:00 GMT");
    EXPECT_EQ(format_set_cookie(*parse_set_cookie("a=1")), "a=1");
    // SameSite=None and Partitioned imply Secure in the written form.
    EXPECT_EQ(format_set_cookie(*parse_set_cookie("a=1; SameSite=None")), "a=1; SameSite=None; Secure");
    EXPECT_EQ(format_set_cookie(*parse_set_cookie("a=1; Partitioned")), "a=1; Partitioned; Secure");
}

TEST(CookieDates, lenient_reader_takes_the_common_forms)
{
    struct Case
    {
        std::string_view text;
        std::optional<std::int64_t> at;
    };

    for (const auto& c : std::vector<Case>{
             {"Wed, 21 Oct 2015 07:28:00 GMT", 1445412480},
             {"Wednesday, 21-Oct-15 07:28:00 GMT", 1445412480},
             {"Wed Oct 21 07:28:00 2015", 1445412480},
             {"21 oct 2015 7:28:0", 1445412480},
             {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
             {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
             {"Wed, 21 Oct 1600 07:28:00 GMT", std::nullopt},
             {"Wed, 31 Feb 2015 07:28:00 GMT", std::nullopt},
             {"Wed, 21 Oct 2015 24:00:00 GMT", std::nullopt},
             {"Wed, 21 Oct 2015", std::nullopt},
             {"", std::nullopt}})
    {
        EXPECT_EQ(parse_cookie_date(c.text), c.at) << c.text;
    }
}

TEST(CookieDates, utc_text_round_trips_and_rfc3339_forms_read)
{
    EXPECT_EQ(format_utc(1445412480), "2015-10-21T07:28:00Z");
    EXPECT_EQ(format_imf_fixdate(1445412480), "Wed, 21 Oct 2015 07:28:00 GMT");
    EXPECT_EQ(format_utc(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(parse_utc("2015-10-21T07:28:00Z"), 1445412480);
    EXPECT_EQ(parse_utc("2015-10-21T07:28:00.123Z"), 1445412480);
    EXPECT_EQ(parse_utc("2015-10-21T09:28:00+02:00"), 1445412480);
    for (std::string_view bad : {"2015-10-21 07:28:00Z", "2015-10-21T07:28:00", "2015-13-01T00:00:00Z", "x"})
    {
        EXPECT_FALSE(parse_utc(bad)) << bad;
    }
}

TEST(CookieStore, domain_path_and_expiry_follow_the_storage_model)
{
    CookieStore store;
    auto from = url("http://www.game.example/a/b/page.php");
    ASSERT_TRUE(store.store_from_response(*parse_set_cookie("host=1"), from, NOW));
    ASSERT_TRUE(store.store_from_response(*parse_set_cookie("wide=2; Domain=game.example; Path=/"), from, NOW));
    EXPECT_FALSE(store.store_from_response(*parse_set_cookie("other=3; Domain=other.example"), from, NOW));
    EXPECT_FALSE(store.store_from_response(*parse_set_cookie("deeper=4; Domain=x.www.game.example"), from, NOW));
    ASSERT_TRUE(store.store_from_response(
        *parse_set_cookie("life=5; Max-Age=100; Expires=Wed, 21 Oct 2015 07:28:00 GMT"),
        from,
        NOW));

    auto all = store.all();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].domain, (CookieDomain{CookieDomain::Kind::HostOnly, "www.game.example"}));
    EXPECT_EQ(all[0].path, (CookiePath{"/a/b", false}));
    EXPECT_FALSE(all[0].expires.at);
    // Grouped by domain: the second host-only cookie joins the first one's group.
    EXPECT_EQ(all[1].cookie.name, "life");
    // Max-Age wins over Expires.
    EXPECT_EQ(all[1].expires.at, NOW + 100);
    EXPECT_EQ(all[2].domain, (CookieDomain{CookieDomain::Kind::Suffix, "game.example"}));
    EXPECT_EQ(all[2].path, (CookiePath{"/", true}));
}

TEST(CookieStore, default_path_of_request_paths)
{
    EXPECT_EQ(default_path(""), "/");
    EXPECT_EQ(default_path("/"), "/");
    EXPECT_EQ(default_path("/main.php"), "/");
    EXPECT_EQ(default_path("/a/b/c.php"), "/a/b");
    EXPECT_EQ(default_path("/a/"), "/a");
    EXPECT_EQ(default_path("x/y"), "/");
}

TEST(CookieStore, same_domain_path_and_name_replace_in_place_and_expiry_removes)
{
    CookieStore store;
    auto from = url("http://game.example/");
    store.store_from_response(*parse_set_cookie("a=1"), from, NOW);
    store.store_from_response(*parse_set_cookie("b=2"), from, NOW);
    store.store_from_response(*parse_set_cookie("a=3"), from, NOW);
    EXPECT_EQ(store.header_for(from, NOW), "a=3; b=2");
    EXPECT_FALSE(store.store_from_response(*parse_set_cookie("a=gone; Max-Age=0"), from, NOW));
    EXPECT_EQ(store.header_for(from, NOW), "b=2");
    EXPECT_FALSE(store.store_from_response(*parse_set_cookie("b=x; Expires=Thu, 01 Jan 1970 00:00:00 GMT"), from, NOW));
    EXPECT_FALSE(store.header_for(from, NOW));
    EXPECT_TRUE(store.empty());
}

TEST(CookieStore, cookie_header_lists_matches_in_jar_order)
{
    CookieStore store;
    auto from = url("http://www.game.example/x/page");
    store.store_from_response(*parse_set_cookie("z=1; Path=/"), from, NOW);
    store.store_from_response(*parse_set_cookie("d=2; Domain=game.example; Path=/"), from, NOW);
    store.store_from_response(*parse_set_cookie("a=3; Path=/"), from, NOW);
    store.store_from_response(*parse_set_cookie("deep=4; Path=/x/longer/path"), from, NOW);
    store.store_from_response(*parse_set_cookie("x=5; Path=/x"), from, NOW);
    // Domain group first, then path group, then name, in storing order; not sorted by path length.
    EXPECT_EQ(store.header_for(url("http://www.game.example/x/longer/path/p"), NOW), "z=1; a=3; deep=4; x=5; d=2");
    EXPECT_EQ(store.header_for(url("http://www.game.example/xyz"), NOW), "z=1; a=3; d=2");
    EXPECT_EQ(store.header_for(url("http://img.game.example/"), NOW), "d=2");
    EXPECT_FALSE(store.header_for(url("http://other.example/"), NOW));
}

TEST(CookieStore, secure_cookies_never_go_over_http_and_expired_ones_never_go)
{
    CookieStore store;
    auto secure_origin = url("https://game.example/");
    store.store_from_response(*parse_set_cookie("s=1; Secure"), secure_origin, NOW);
    store.store_from_response(*parse_set_cookie("p=2"), secure_origin, NOW);
    store.store_from_response(*parse_set_cookie("t=3; Max-Age=10"), secure_origin, NOW);
    EXPECT_EQ(store.header_for(url("https://game.example/"), NOW), "s=1; p=2; t=3");
    EXPECT_EQ(store.header_for(url("http://game.example/"), NOW), "p=2; t=3");
    EXPECT_EQ(store.header_for(url("http://game.example/"), NOW + 10), "p=2");
}

TEST(CookieMatching, domain_and_path_rules)
{
    EXPECT_TRUE(domain_match("game.example", "game.example"));
    EXPECT_TRUE(domain_match("www.game.example", "game.example"));
    EXPECT_FALSE(domain_match("wwwgame.example", "game.example"));
    EXPECT_FALSE(domain_match("game.example", "www.game.example"));
    EXPECT_TRUE(domain_match("127.0.0.1", "127.0.0.1"));
    EXPECT_FALSE(domain_match("10.0.0.1", "0.0.1"));
    EXPECT_TRUE(path_match("/a/b", "/a"));
    EXPECT_TRUE(path_match("/a/b", "/a/"));
    EXPECT_TRUE(path_match("/a", "/a"));
    EXPECT_FALSE(path_match("/ab", "/a"));
    EXPECT_FALSE(path_match("/", "/a"));
}

} // namespace
} // namespace rozuz_ovezoz::proxy_state::cookies::cookies_test
