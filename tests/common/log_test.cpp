/*
 * Checks logging from the call to the captured record, and which targets the filters let through.
 * A filter covers its own target and those below it after "::"; the longest match decides, and the
 * fallback applies where none matches. A ScopedCapture is the sink where output is read, while the
 * tests of filter lookup and name parsing work on plain values.
 */
#include "common/log.hpp"

#include <gtest/gtest.h>

namespace common_log_test
{

namespace
{

namespace log = common::log;

TEST(Log, a_capture_sees_level_target_and_exact_text)
{
    log::ScopedCapture capture;
    log::warn("rozuz_ovezoz::event_sender", "{}: {}", "sync_drivers", "doctor event send: channel closed");
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(
        capture.records()[0],
        (log::Record{
            log::Level::Warn,
            "rozuz_ovezoz::event_sender",
            "sync_drivers: doctor event send: channel closed"}));
    EXPECT_EQ(capture.lines()[0], "WARN rozuz_ovezoz::event_sender: sync_drivers: doctor event send: channel closed");
}

TEST(Log, a_target_filtered_off_logs_nothing)
{
    log::ScopedCapture capture;
    // Extends a copy of the current filters and installs the whole set again, so the rules already
    // there stay in it.
    auto filters = log::filters();
    filters.targets.emplace_back("rozuz_ovezoz::event_sender", log::LevelFilter::Off);
    log::set_filters(filters);
    log::error("rozuz_ovezoz::event_sender", "dropped");
    log::warn("rozuz_ovezoz::event_sender::inner", "dropped too");
    // Begins with the filtered name, but the next character is "s" and not "::", so the rule does
    // not reach it.
    log::warn("rozuz_ovezoz::event_senders", "kept: a different module");
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].text, "kept: a different module");
}

TEST(Log, the_default_filters_follow_the_application_rules)
{
    auto filters = log::default_filters();

    struct Case
    {
        const char* target;
        log::LevelFilter expected;
    };

    for (const Case& c : {
             Case{"ruzad_ived::page", log::LevelFilter::Debug},
             Case{"rozuz_ovezoz::event_sender", log::LevelFilter::Debug},
             Case{"keldmark_lib::tray", log::LevelFilter::Debug},
             Case{"platform::http::connector", log::LevelFilter::Off},
             Case{"platform::http::pool", log::LevelFilter::Info},
             Case{"platform::window", log::LevelFilter::Info},
             Case{"something_else", log::LevelFilter::Info},
         })
    {
        EXPECT_EQ(filters.for_target(c.target), c.expected) << c.target;
    }
}

TEST(Log, the_longest_prefix_wins)
{
    log::Filters filters{
        .fallback = log::LevelFilter::Error,
        .targets = {{"a", log::LevelFilter::Trace}, {"a::b", log::LevelFilter::Off}}};
    // "a::c" falls under "a" alone; "a::b::c" falls under both entries and takes the longer
    // "a::b"; "ab" falls under neither and gets the fallback.
    EXPECT_EQ(filters.for_target("a::c"), log::LevelFilter::Trace);
    EXPECT_EQ(filters.for_target("a::b::c"), log::LevelFilter::Off);
    EXPECT_EQ(filters.for_target("ab"), log::LevelFilter::Error);
}

TEST(Log, nothing_is_formatted_without_a_sink)
{
    // No capture exists in this test. Without a sink even Error counts as disabled, so a caller
    // that asks first can skip the formatting.
    EXPECT_FALSE(log::enabled(log::Level::Error, "ruzad_ived"));
}

TEST(Log, level_filters_parse_by_name)
{
    EXPECT_EQ(log::parse_level_filter("OFF"), log::LevelFilter::Off);
    EXPECT_EQ(log::parse_level_filter("debug"), log::LevelFilter::Debug);
    EXPECT_EQ(log::parse_level_filter("loud"), std::nullopt);
}

} // namespace

} // namespace common_log_test
