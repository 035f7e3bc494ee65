/*
 * Checks that a window's size and maximised flag survive a write and a read, and that a file with
 * no usable size gives an empty optional. A bad file logs one line, while a missing one stays
 * silent.
 */
#include "app/window/window_state.hpp"

#include <string>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "support/sandbox.hpp"

namespace window_state_test
{

namespace
{

namespace ws = keldmark_lib::window::window_state;

TEST(WindowState, a_written_state_reads_back)
{
    test_support::Sandbox box;
    const auto file = box.path(std::string(ws::FILE_NAME));
    const ws::WindowState state{.width = 1400, .height = 900, .maximized = true};
    ASSERT_TRUE(ws::write_state(file, state).has_value());
    EXPECT_EQ(ws::read_state(file), state);
}

TEST(WindowState, a_file_without_a_usable_size_gives_the_defaults_with_a_warning)
{
    struct Case
    {
        const char* label;
        std::string text;
    };

    // The cases fail at different points: parsing, shape, the "main" entry, size range, number
    // type, file length and nesting. A width of 900.5 is refused, not rounded, and the long text
    // is one byte over the limit.
    const Case cases[] = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"another window only", R"({"other":{"width":900,"height":700}})"},
        {"too narrow", R"({"main":{"width":50,"height":700}})"},
        {"too tall", R"({"main":{"width":900,"height":99999}})"},
        {"a text size", R"({"main":{"width":"900","height":700}})"},
        {"a fraction", R"({"main":{"width":900.5,"height":700}})"},
        {"too long", std::string(ws::MAX_FILE_BYTES + 1, ' ')},
        {"too deep", std::string(64, '[') + std::string(64, ']')},
    };
    test_support::Sandbox box;
    for (const auto& c : cases)
    {
        box.write("state.json", c.text);
        // A new capture for each case, so the single line counted is that case's own.
        common::log::ScopedCapture capture;
        EXPECT_EQ(ws::read_state(box.path("state.json")), std::nullopt) << c.label;
        EXPECT_EQ(capture.lines().size(), 1u) << c.label;
    }
}

TEST(WindowState, a_missing_file_is_quietly_none_and_a_maximised_flag_that_is_no_boolean_is_off)
{
    test_support::Sandbox box;
    common::log::ScopedCapture capture;
    EXPECT_EQ(ws::read_state(box.path("absent.json")), std::nullopt);
    EXPECT_TRUE(capture.lines().empty());
    box.write("state.json", R"({"main":{"width":900,"height":700,"maximized":"yes"}})");
    // A flag of the wrong type costs only the flag; the size is kept, whereas a width given as
    // text loses the whole state.
    EXPECT_EQ(
        ws::read_state(box.path("state.json")),
        (ws::WindowState{.width = 900, .height = 700, .maximized = false}));
}

} // namespace

} // namespace window_state_test
