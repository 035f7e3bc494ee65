/*
 * Holds several JSON readers to the same rules by running one table of texts through all of them.
 * `strict_readers` wraps each reader as a yes-or-no function; the first test feeds NUL bytes and
 * trailing text, the second nesting at the depth limit and one level past it. Each test skips the
 * combinations that a reader does not answer for.
 */
#include "common/json_limits.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ordered_read.hpp"
#include "common/record_reader.hpp"

namespace json_limits_test
{

namespace jl = common::json_limits;
namespace rr = common::record_reader;

// One MiB, far above the texts of the NUL test, so none of those is refused for its size.
constexpr std::size_t ANY_SIZE = std::size_t{1} << 20;

// Every strict reader of JSON text: whether it took `text`.
struct Reader
{
    const char* name;
    bool (*reads)(const std::string&);
};

const std::vector<Reader>& strict_readers()
{
    // Built on the first call and shared by both tests. The lambdas capture nothing, which lets
    // them convert to the plain function pointers in `Reader`.
    static const std::vector<Reader> readers = {
        {"check_json_text",
         [](const std::string& t) {
             return jl::check_json_text(t, ANY_SIZE).has_value();
         }},
        {"parse_checked",
         [](const std::string& t) {
             return jl::parse_checked(t, ANY_SIZE).has_value();
         }},
        {"parse_strict",
         [](const std::string& t) {
             return rr::parse_strict(t).has_value();
         }},
        {"parse_lenient",
         [](const std::string& t) {
             return rr::parse_lenient(t).has_value();
         }},
        {"parse_strict_members",
         [](const std::string& t) {
             return rr::parse_strict_members(t).has_value();
         }},
        {"ordered_read",
         [](const std::string& t) {
             return common::ordered_read::parse(t).has_value();
         }},
    };
    return readers;
}

TEST(JsonReaders, refuse_a_nul_and_whatever_follows_the_value)
{
    using namespace std::string_literals;

    struct Case
    {
        std::string text;
        bool read;
    };

    // The `s` suffix keeps the bytes after a NUL. Without it the string would end at the first
    // NUL, and `{"a":1}` would be all that a reader sees.
    const std::vector<Case> cases = {
        {R"({"a":1})", true},
        {" \t\r\n{\"a\":1} \n\t\r ", true},
        {"{\"a\":1}\0"s, false},
        {"{\"a\":1}\0{\"b\":2}"s, false},
        {"{\"a\":1}\0garbage"s, false},
        {"[1,2] \0 ]]]"s, false},
        {"7\0"s
         "8",
         false},
        {"\"text\"\0\"more\""s, false},
        {"\0{}"s, false},
        {R"({"a":1} {"b":2})", false},
        {R"({"a":1}x)", false},
        {R"([1]])", false},
    };
    for (const auto& reader : strict_readers())
    {
        for (const auto& c : cases)
        {
            // The size check alone reads no values.
            if (std::string_view(reader.name) == "check_json_text" && !c.read && c.text.find('\0') == std::string::npos)
            {
                // Only refusals that need parsing are skipped, such as `[1]]`. Texts with a NUL
                // still go to the size check, which must refuse them.
                continue;
            }
            EXPECT_EQ(reader.reads(c.text), c.read) << reader.name << ": " << testing::PrintToString(c.text);
        }
    }
    EXPECT_EQ(jl::check_json_text("{}\0x"s, ANY_SIZE).error(), jl::NUL_IN_TEXT);
    EXPECT_EQ(rr::parse_strict("{}\0x"s).error().message, "parse error: a NUL byte in the JSON text");
}

TEST(JsonReaders, share_one_depth_limit)
{
    const std::size_t limit = jl::MAX_JSON_DEPTH;
    const auto arrays = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // The innermost `{}` counts as a level, so the loop starts at 1: depth 3 gives two openings,
    // `{}` and two closing braces.
    const auto objects = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 1; i < depth; ++i)
        {
            text += R"({"a":)";
        }
        return text + "{}" + std::string(depth - 1, '}');
    };
    // Arrays and objects alternate from the outside in, and closers go to the front because the
    // last opened closes first. Depth 3 opens `[` and `{"k":`, puts `[]` inside and closes with
    // `}]`.
    const auto mixed = [](std::size_t depth) {
        std::string open;
        std::string close;
        for (std::size_t i = 0; i + 1 < depth; ++i)
        {
            open += i % 2 == 0 ? "[" : R"({"k":)";
            close.insert(close.begin(), i % 2 == 0 ? ']' : '}');
        }
        return open + ((depth - 1) % 2 == 0 ? "[]" : "{}") + close;
    };

    struct Case
    {
        const char* shape;
        std::string at_limit;
        std::string past_limit;
    };

    const std::vector<Case> cases = {
        {"arrays", arrays(limit), arrays(limit + 1)},
        {"objects", objects(limit), objects(limit + 1)},
        {"mixed", mixed(limit), mixed(limit + 1)},
    };
    for (const auto& reader : strict_readers())
    {
        // The order-keeping reader leaves the depth to its caller.
        if (std::string_view(reader.name) == "ordered_read")
        {
            continue;
        }
        // Both sides of the limit are checked, so a reader that is off by one level fails in
        // either direction.
        for (const auto& c : cases)
        {
            EXPECT_TRUE(reader.reads(c.at_limit)) << reader.name << ": " << c.shape;
            EXPECT_FALSE(reader.reads(c.past_limit)) << reader.name << ": " << c.shape;
        }
    }
}

} // namespace json_limits_test
