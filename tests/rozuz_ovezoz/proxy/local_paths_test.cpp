/*
 * Checks three small proxy helpers with tables of inputs: stripping the replay prefix, reading the
 * chat roster beacon, and telling HTML and pass-through replies apart by their headers.
 */
#include "rozuz_ovezoz/proxy/local_paths.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/proxy/content_type.hpp"

namespace local_paths_test
{

namespace
{

namespace proxy = rozuz_ovezoz::proxy;
using rozuz_ovezoz::http::Header;

TEST(ReplayPrefix, stands_for_the_game_path_after_it)
{
    struct Case
    {
        const char* path;
        const char* routed;
    };

    // The prefix comes off when something follows its slash: "/__replay/x" gives "/x", but
    // "/__replay/" and "/__replay" are returned unchanged instead of leaving an empty or bare
    // path.
    const Case cases[] = {
        {"/__replay/main.php?a=1", "/main.php?a=1"},
        {"/__replay/x", "/x"},
        {"/__replay/", "/__replay/"},
        {"/__replay", "/__replay"},
        {"/main.php", "/main.php"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(proxy::local_paths::strip_replay_prefix(c.path), c.routed) << c.path;
    }
}

TEST(ChatRosterBeacon, is_recognised_with_its_loading_flag)
{
    struct Case
    {
        const char* path;
        int result;
    };

    // Result 2 means the path is not the beacon, 0 the beacon without its flag, 1 the beacon with
    // l=1 anywhere in the query. The flag is compared as a whole parameter, so l=10 gives 0.
    const Case cases[] = {
        {"/__kd/ch_list", 0},
        {"/__kd/ch_list?1712345678901", 0},
        {"/__kd/ch_list?l=1&1712345678901", 1},
        {"/__kd/ch_list?x=2&l=1", 1},
        {"/__kd/ch_list?l=10", 0},
        {"/__kd/ch_listx", 2},
        {"/__kd/ch_list/x", 2},
        {"/ch.php", 2},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(proxy::local_paths::parse_ch_list_beacon(c.path), c.result) << c.path;
    }
}

TEST(ContentKind, documents_and_pass_through_content_by_content_type)
{
    struct Case
    {
        std::optional<std::string> content_type;
        bool html;
        bool passthrough;
    };

    // Case and parameters after the semicolon are ignored. A control or non-ASCII byte makes the
    // value match nothing, even when it starts with "image/".
    const Case cases[] = {
        {"text/html", true, false},
        {"TEXT/HTML; charset=windows-1251", true, false},
        {"text/htm", false, false},
        {"image/gif", false, true},
        {"IMAGE/GIF", false, true},
        {"font/woff2", false, true},
        {"application/octet-stream", false, true},
        {"application/javascript", false, false},
        {std::nullopt, false, false},
        {std::string("text/html\x01"), false, false},
        {std::string("image/\xe9"), false, false},
        {"text/html;\tcharset=x", true, false},
    };
    for (const auto& c : cases)
    {
        // This decoy is in every row, so a lookup by value instead of header name would fail the
        // row without a content type.
        std::vector<Header> headers{{.name = "X-Other", .value = "text/html"}};
        if (c.content_type)
        {
            headers.push_back({.name = "content-type", .value = *c.content_type});
        }
        const std::string label = c.content_type.value_or("(none)");
        EXPECT_EQ(proxy::content_type::is_html_response(headers), c.html) << label;
        EXPECT_EQ(proxy::content_type::is_passthrough_content(headers), c.passthrough) << label;
    }
}

} // namespace

} // namespace local_paths_test
