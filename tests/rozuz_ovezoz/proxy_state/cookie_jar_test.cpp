#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/log.hpp"
#include "support/sandbox.hpp"

namespace rozuz_ovezoz::proxy_state::cookie_jar::cookie_jar_test
{
namespace
{

using common::log::Level;
using common::log::Record;

constexpr std::int64_t NOW = 1'700'000'000; // 2023-11-14T22:13:20Z

struct Jar
{
    std::int64_t now = NOW;
    SharedCookieJar jar = std::make_shared<SessionCookieJar>([this] { return now; });

    void take(const std::string& from, std::vector<std::string> values)
    {
        jar->accept(*http::parse_url(from), values);
    }

    std::optional<std::string> header(const std::string& to)
    {
        return jar->header_for(*http::parse_url(to));
    }
};

std::expected<cookies::CookieStore, std::string> load(const std::string& text, std::int64_t now = NOW)
{
    std::istringstream in(text);
    return load_cookie_file(in, now);
}

TEST(CookieFile, an_empty_jar_saves_as_an_empty_array_and_a_newline)
{
    test_support::Sandbox sandbox;
    Jar j;
    auto path = sandbox.path("cookies.json");
    ASSERT_TRUE(save_cookie_file(*j.jar, path));
    EXPECT_EQ(sandbox.read("cookies.json"), "[]\n");
}

TEST(CookieFile, elements_carry_raw_cookie_path_domain_and_expiry_in_order)
{
    Jar j;
    j.take("http://www.game.example/a/page", {"sid=abc; Path=/; HttpOnly", "t=1; Domain=game.example; Max-Age=60"});
    EXPECT_EQ(
        serialize_cookies(j.jar->snapshot()),
        R"([
  {
    "raw_cookie": "sid=abc; HttpOnly; Path=/",
    "path": [
      "/",
      true
    ],
    "domain": {
      "HostOnly": "www.game.example"
    },
    "expires": "SessionEnd"
  },
  {
    "raw_cookie": "t=1; Domain=game.example; Max-Age=60",
    "path": [
      "/a",
      false
    ],
    "domain": {
      "Suffix": "game.example"
    },
    "expires": {
      "AtUtc": "2023-11-14T22:14:20Z"
    }
  }
]
)");
}

TEST(CookieFile, session_cookies_survive_a_restart_and_expired_ones_are_dropped_at_the_next_read)
{
    test_support::Sandbox sandbox;
    auto path = sandbox.path("cookies.json");
    {
        Jar j;
        j.take("http://game.example/", {"session=1", "short=2; Max-Age=60", "long=3; Max-Age=3600"});
        ASSERT_TRUE(save_cookie_file(*j.jar, path));
    }
    // The save writes every cookie, the one about to expire included.
    EXPECT_NE(sandbox.read("cookies.json").find("short=2"), std::string::npos);

    std::ifstream in(path);
    auto store = load_cookie_file(in, NOW + 60);
    ASSERT_TRUE(store) << store.error();
    Jar later;
    later.now = NOW + 60;
    ASSERT_TRUE(later.jar->replace(std::move(*store)));
    EXPECT_EQ(later.header("http://game.example/"), "session=1; long=3");
    auto all = later.jar->snapshot();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0].expires.at);
    EXPECT_EQ(all[1].expires.at, NOW + 3600);
}

TEST(CookieFile, the_file_is_private_to_its_owner)
{
    test_support::Sandbox sandbox;
    Jar j;
    j.take("http://game.example/", {"sid=1"});
    auto path = sandbox.path("cookies.json");
    ASSERT_TRUE(save_cookie_file(*j.jar, path));

    struct stat info
    {};

    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST(CookieFile, a_failed_write_reports_its_stage_and_leaves_the_jar)
{
    test_support::Sandbox sandbox;
    Jar j;
    j.take("http://game.example/", {"sid=1"});
    sandbox.write("not-a-folder", "x");
    auto saved = save_cookie_file(*j.jar, sandbox.path("not-a-folder/cookies.json"));
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().text().empty());
    EXPECT_EQ(j.header("http://game.example/"), "sid=1");
}

TEST(CookieFile, reader_takes_all_four_domain_kinds_and_refuses_any_malformed_element)
{
    auto good = load(R"([
      {"raw_cookie": "a=1", "path": ["/", false], "domain": {"HostOnly": "h"}, "expires": "SessionEnd"},
      {"raw_cookie": "b=2", "path": ["/", false], "domain": {"Suffix": "h"}, "expires": {"AtUtc": "2030-01-01T00:00:00Z"}},
      {"raw_cookie": "c=3", "path": ["/", false], "domain": "NotPresent", "expires": "SessionEnd"},
      {"raw_cookie": "d=4", "path": ["/", false], "domain": "Empty", "expires": "SessionEnd"}
    ])");
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(good->all().size(), 4u);

    const std::string element_ok = R"("path": ["/", false], "domain": "Empty", "expires": "SessionEnd")";
    for (std::string bad :
         {std::string("{}"),
          std::string("[1]"),
          "[{\"raw_cookie\": \"novalue\", " + element_ok + "}]",
          std::string(R"([{"raw_cookie": "a=1", "path": "/", "domain": "Empty", "expires": "SessionEnd"}])"),
          std::string(R"([{"raw_cookie": "a=1", "path": ["/", false], "domain": "Other", "expires": "SessionEnd"}])"),
          std::string(
              R"([{"raw_cookie": "a=1", "path": ["/", false], "domain": "Empty", "expires": {"AtUtc": "soon"}}])"),
          std::string(R"([{"raw_cookie": "a=1", "path": ["/", false], "domain": "Empty"}])"),
          std::string("[\"\xFF\"]"),
          std::string("not json")})
    {
        EXPECT_FALSE(load(bad)) << bad;
    }
}

TEST(CookieFile, reader_errors_never_quote_the_file)
{
    auto broken =
        load(R"([{"raw_cookie": "sid=SECRETVALUE", "path": ["/", false], "domain": "Empty", "expires": SessionEnd}])");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().find("SECRETVALUE"), std::string::npos) << broken.error();
}

TEST(CookieFile, a_file_too_long_or_nested_too_deep_is_refused)
{
    const std::size_t depth = 100000;
    EXPECT_EQ(
        load(std::string(depth, '[') + std::string(depth, ']')).error(),
        "cookie file: JSON nested deeper than 127 levels");
    std::string longest = "[" + std::string(MAX_COOKIE_FILE_BYTES - 2, ' ') + "]";
    EXPECT_TRUE(load(longest));
    longest.insert(1, " ");
    EXPECT_EQ(load(longest).error(), "cookie file is longer than 8388608 bytes");
}

TEST(CookieJar, clear_empties_the_jar)
{
    Jar j;
    j.take("http://game.example/", {"a=1"});
    ASSERT_TRUE(clear_cookie_jar(*j.jar));
    EXPECT_TRUE(j.jar->snapshot().empty());
}

TEST(CookieJar, first_value_is_the_first_of_that_name_in_jar_order)
{
    Jar j;
    EXPECT_EQ(j.jar->first_value("sid"), std::nullopt);
    j.take("http://www.game.example/a/page", {"sid=host; Path=/", "t=1; Path=/a"});
    j.take("http://www.game.example/", {"sid=wide; Domain=game.example; Path=/", "u=2"});
    j.take("http://other.example/", {"sid=other"});
    for (const std::string name : {"sid", "t", "u", "none", ""})
    {
        std::optional<std::string> first;
        for (const auto& stored : j.jar->snapshot())
        {
            if (stored.cookie.name == name)
            {
                first = stored.cookie.value;
                break;
            }
        }
        EXPECT_EQ(j.jar->first_value(name), first) << name;
    }
    EXPECT_EQ(j.jar->first_value("t"), "1");
}

TEST(CookieJar, provider_logs_names_and_lifetimes_only)
{
    common::log::ScopedCapture capture;
    Jar j;
    UpstreamCookieProvider provider(j.jar);
    std::vector<std::string> values = {
        "sid=SECRET1; Max-Age=60",
        "pref=SECRET2; Expires=Wed, 21 Oct 2037 07:28:00 GMT",
        "plain=SECRET3",
        "garbage",
        "nick=\xD0\x9F\xD1\x80; Path=/"};
    provider.accept_set_cookies("http://game.example/login.php", values);
    auto lines = capture.sink().records_for(LOG_TARGET);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0],
        (Record{
            Level::Debug,
            std::string(LOG_TARGET),
            "upstream Set-Cookie on http://game.example/login.php: sid (max-age=60), pref (expires=Wed, 21 Oct 2037 "
            "07:28:00 GMT), plain (session), <unparsed>"}));
    // The non-ASCII value is left out of the line but stored; the unparsed one is not.
    EXPECT_EQ(
        provider.cookie_header_for("http://game.example/"),
        "sid=SECRET1; pref=SECRET2; plain=SECRET3; nick=\xD0\x9F\xD1\x80");
}

TEST(CookieJar, values_that_are_not_utf8_are_dropped)
{
    Jar j;
    j.take("http://game.example/", {"bad=\xFF\xFE", "good=1"});
    EXPECT_EQ(j.header("http://game.example/"), "good=1");
}

TEST(CharacterPuid, reads_the_first_puid_cookie_of_a_characters_file)
{
    test_support::Sandbox sandbox;
    sandbox.write(
        "sessions/hero_1/cookies.json",
        R"([
      {"raw_cookie": "VazidOdez=first", "path": ["/", true], "domain": {"Suffix": "a.example"}, "expires": "SessionEnd"},
      {"raw_cookie": "VazidOdez=second", "path": ["/", true], "domain": {"Suffix": "b.example"}, "expires": "SessionEnd"}
    ])");
    sandbox.write(
        "sessions/old/cookies.json",
        R"([{"raw_cookie": "VazidOdez=x", "path": ["/", true], "domain": "Empty", "expires": {"AtUtc": "2001-01-01T00:00:00Z"}}])");
    sandbox.write("sessions/broken/cookies.json", "{");
    auto root = sandbox.path("sessions");
    EXPECT_EQ(read_character_puid(root, "hero_1"), "first");
    EXPECT_EQ(read_character_puid(root, "old"), std::nullopt);
    EXPECT_EQ(read_character_puid(root, "broken"), std::nullopt);
    EXPECT_EQ(read_character_puid(root, "nobody"), std::nullopt);
    for (std::string_view bad : {"", "hero.1", "hero 1", "../hero_1", "hero_1/"})
    {
        EXPECT_EQ(read_character_puid(root, bad), std::nullopt) << bad;
    }
}

TEST(LegacyCache, removal_logs_only_what_it_removed)
{
    test_support::Sandbox sandbox;
    sandbox.write("cookies.json", "[]\n");
    common::log::ScopedCapture capture;
    remove_legacy_global_cache(sandbox.path("cookies.json"));
    remove_legacy_global_cache(sandbox.path("vitals.json"));
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("cookies.json")));
    auto lines = capture.sink().records_for(LOG_TARGET);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "removed legacy global cache file " + sandbox.path("cookies.json").string());
}

} // namespace
} // namespace rozuz_ovezoz::proxy_state::cookie_jar::cookie_jar_test
