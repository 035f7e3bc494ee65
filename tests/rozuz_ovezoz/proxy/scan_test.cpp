#include "rozuz_ovezoz/proxy/scan.hpp"

#include <optional>

#include <gtest/gtest.h>

namespace scan_test
{

namespace
{

namespace scan = rozuz_ovezoz::proxy::scan;

// A body long enough that its buffer lives on the heap, so keeping the buffer
// shows that nothing was copied.
std::string long_body(std::string text)
{
    return text + std::string(64, '.');
}

TEST(ScanClosingTag, needs_the_name_and_a_tag_end_after_it)
{
    struct Case
    {
        const char* body;
        bool found;
    };

    const Case cases[] = {
        {"</body>", true},
        {"</BODY>", true},
        {"</body\n>", true},
        {"</body ", true},
        {"</bodyx>", false},
        {"</body", false},
        {"<body>", false},
        {"</bod>", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(scan::closing_tag_at(c.body, 0, "body"), c.found) << c.body;
    }
    EXPECT_FALSE(scan::closing_tag_at("ab</body>", 99, "body"));
}

TEST(ScanInsertBeforeClosing, goes_before_the_last_body_else_html_else_the_end)
{
    struct Case
    {
        const char* body;
        const char* expected;
    };

    const Case cases[] = {
        {"a</body>b</body>c", "a</body>b[S]</body>c"},
        {"a</BODY\n>", "a[S]</BODY\n>"},
        {"a</html>", "a[S]</html>"},
        {"a</bodyx>", "a</bodyx>[S]"},
        {"a</body", "a</body[S]"},
        {"", "[S]"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(scan::insert_before_closing(c.body, "[S]"), c.expected) << c.body;
    }
}

TEST(ScanReplaceAll, replaces_left_to_right_without_overlap_and_honours_the_skip_byte)
{
    struct Case
    {
        const char* body;
        const char* needle;
        const char* replacement;
        std::optional<char> skip;
        const char* expected;
    };

    const Case cases[] = {
        {"aaaa", "aa", "b", std::nullopt, "bb"},
        {"xax", "a", "aa", std::nullopt, "xaax"},
        {"'/a' '//b' '/c'", "'/", "'L/", '/', "'L/a' '//b' 'L/c'"},
        {"//x//", "/", "L/", '/', "/L/x/L/"},
        {"abc", "", "z", std::nullopt, "abc"},
        {"ab", "abc", "z", std::nullopt, "ab"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(scan::replace_all(c.body, c.needle, c.replacement, c.skip), c.expected) << c.body;
    }
}

TEST(ScanReplaceAll, returns_the_same_buffer_when_nothing_was_replaced)
{
    for (const std::optional<char> skip : {std::optional<char>{}, std::optional<char>{'/'}})
    {
        std::string body = long_body(skip ? "x '// y '//" : "nothing here");
        const char* buffer = body.data();
        const std::string out = scan::replace_all(std::move(body), "'/", "'L/", skip);
        EXPECT_EQ(out.data(), buffer);
    }
}

TEST(ScanPositions, find_heads_bodies_and_doctypes)
{
    EXPECT_EQ(scan::head_or_body_close("<p></body></head>"), 10U);
    EXPECT_EQ(scan::head_or_body_close("<p></body>"), 3U);
    EXPECT_EQ(scan::head_or_body_close("</hea"), std::nullopt);
    EXPECT_EQ(scan::head_or_body_close("<p>nothing</p>"), std::nullopt);

    struct Case
    {
        const char* body;
        std::optional<std::size_t> head;
    };

    const Case heads[] = {
        {"<head>x", 6},
        {"<HEAD lang=ru>x", 14},
        {"<header><head>", 14},
        {"<head", std::nullopt},
        {"<head x", std::nullopt},
        {"<header>", std::nullopt},
    };
    for (const auto& c : heads)
    {
        EXPECT_EQ(scan::after_open_tag(c.body, "head"), c.head) << c.body;
    }

    struct Doctype
    {
        const char* body;
        std::size_t after;
    };

    const Doctype doctypes[] = {
        {"  <!DOCTYPE html><html>", 17},
        {"\n\f<!doctype html>", 17},
        {"<!doctype html", 0},
        {"<html><!doctype x>", 0},
        {"<!doctype", 0},
        {"<!doctype>", 10},
    };
    for (const auto& c : doctypes)
    {
        EXPECT_EQ(scan::after_doctype(c.body), c.after) << c.body;
    }
}

// Every length the copy treats apart (none, one to three bytes, the pairs of
// 4, 8, 16 and 32 and a library copy), each at every offset into a buffer
// between two guards: the bytes land where they belong and nothing else changes.
TEST(ScanPut, copies_each_length_exactly_and_touches_no_byte_around_it)
{
    std::string source(200, '\0');
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        source[i] = static_cast<char>('A' + i % 53);
    }
    for (std::size_t size = 0; size <= 130; ++size)
    {
        for (std::size_t offset = 0; offset < 4; ++offset)
        {
            std::string out(offset + size + 8, '#');
            const std::string_view text = std::string_view(source).substr(offset, size);
            char* end = scan::put(out.data() + offset, text);
            EXPECT_EQ(end, out.data() + offset + size) << size;
            EXPECT_EQ(out.substr(0, offset), std::string(offset, '#')) << size;
            EXPECT_EQ(out.substr(offset, size), text) << size;
            EXPECT_EQ(out.substr(offset + size), std::string(8, '#')) << size;
        }
    }
}

} // namespace

} // namespace scan_test
