// The page's log lines: each reaches the client's log as one line at its
// level, cut to the size limit, and a malformed call writes nothing.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/commands/page_log.hpp"
#include "common/log.hpp"

namespace page_log_commands_test
{

namespace
{

namespace managed = keldmark_lib::commands::managed;
namespace page_log = keldmark_lib::commands::page_log;
using keldmark_lib::commands::dispatcher::Dispatcher;

std::unique_ptr<Dispatcher> dispatcher()
{
    return std::make_unique<Dispatcher>(managed::ManagedState{.engine = nullptr, .vault = nullptr, .app = {}});
}

std::vector<std::string> page_lines(const common::log::ScopedCapture& capture)
{
    std::vector<std::string> out;
    for (const auto& record : capture.records())
    {
        if (record.target == page_log::TARGET)
        {
            out.push_back(std::string(common::log::level_name(record.level)) + " " + record.text);
        }
    }
    return out;
}

TEST(PageLogCommands, writes_the_line_at_its_level)
{
    struct Case
    {
        int level;
        std::vector<std::string> lines;
    };

    // The application's own targets write down to Debug: a trace line stays out.
    const Case cases[] = {
        {1, {}},
        {2, {"DEBUG [tour] x"}},
        {3, {"INFO [tour] x"}},
        {4, {"WARN [tour] x"}},
        {5, {"ERROR [tour] x"}},
    };
    for (const auto& c : cases)
    {
        common::log::ScopedCapture capture;
        auto d = dispatcher();
        EXPECT_EQ(
            dispatch_fixture::call(
                *d,
                "plugin:log|log",
                {{"level", c.level}, {"message", "[tour] x"}, {"location", "app.js"}, {"keyValues", nullptr}}),
            "ok: null");
        EXPECT_EQ(page_lines(capture), c.lines) << c.level;
    }
}

TEST(PageLogCommands, refuses_a_malformed_call_and_writes_nothing)
{
    const nlohmann::json calls[] = {
        {{"level", 0}, {"message", "x"}},
        {{"level", 6}, {"message", "x"}},
        {{"level", "5"}, {"message", "x"}},
        {{"level", 5}},
        {{"level", 5}, {"message", 7}},
    };
    for (const auto& args : calls)
    {
        common::log::ScopedCapture capture;
        auto d = dispatcher();
        const auto answer = dispatch_fixture::call(*d, "plugin:log|log", args);
        EXPECT_TRUE(answer.starts_with("error: ")) << args.dump() << ": " << answer;
        EXPECT_TRUE(page_lines(capture).empty()) << args.dump();
    }
}

TEST(PageLogCommands, keeps_a_line_one_line_and_within_the_limit)
{
    EXPECT_EQ(page_log::shown_message("[web-tabs] a\nERROR forged: b\r\tc"), "[web-tabs] a ERROR forged: b  c");
    EXPECT_EQ(
        page_log::shown_message(std::string(page_log::MAX_MESSAGE_BYTES, 'a')),
        std::string(page_log::MAX_MESSAGE_BYTES, 'a'));
    // A cut never splits a character: 4095 bytes of «a», then «ж» (two bytes) would end past the limit.
    const auto shown = page_log::shown_message(std::string(page_log::MAX_MESSAGE_BYTES - 1, 'a') + "жж");
    EXPECT_EQ(shown, std::string(page_log::MAX_MESSAGE_BYTES - 1, 'a') + "…");
    EXPECT_EQ(page_log::shown_message("bad \xff byte"), "bad \xEF\xBF\xBD byte");
}

} // namespace

} // namespace page_log_commands_test
