/*
 * Runs a tiredness refresh against a scripted fetch and compares the log records it leaves. The
 * fetch can answer, time out or fail to be queued; the first leaves no record, the second a debug
 * record and the third a warning that ends with the error text. The caller's label, here
 * `sequence`, opens each message.
 */
#include "rozuz_ovezoz/stores/tiredness.hpp"

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"

namespace tiredness_test
{

namespace
{

namespace tiredness = rozuz_ovezoz::stores::tiredness;
using common::log::Level;
using common::log::Record;

TEST(RefreshTiredness, a_refused_or_late_fetch_is_logged_with_the_callers_label)
{
    struct Case
    {
        std::string name;
        std::expected<tiredness::SelfInfoWait, std::string> answer;
        std::vector<Record> logged;
    };

    const std::vector<Case> cases = {
        {"answered", tiredness::SelfInfoWait::Ended, {}},
        {"not answered in time",
         tiredness::SelfInfoWait::TimedOut,
         {{Level::Debug, "rozuz_ovezoz::tiredness", "sequence: tiredness refresh timed out; using last-known"}}},
        {"not queued",
         std::unexpected(std::string("очередь закрыта")),
         {{Level::Warn, "rozuz_ovezoz::tiredness", "sequence: enqueue FetchSelfInfo failed: очередь закрыта"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        common::log::ScopedCapture capture;
        std::vector<std::chrono::seconds> limits;
        const tiredness::TirednessPorts ports{.fetch_self_info = [&](std::chrono::seconds limit) {
            limits.push_back(limit);
            return c.answer;
        }};
        tiredness::refresh_tiredness(ports, "sequence", std::chrono::seconds(5));
        // A single entry with the caller's five seconds: the fetch is asked once, with no retry
        // after a timeout or an error.
        EXPECT_EQ(limits, std::vector<std::chrono::seconds>{std::chrono::seconds(5)});
        std::vector<Record> logged;
        // Records from other targets are left out, so unrelated logging cannot upset the
        // comparison.
        for (const auto& record : capture.records())
        {
            if (record.target == "rozuz_ovezoz::tiredness")
            {
                logged.push_back(record);
            }
        }
        EXPECT_EQ(logged, c.logged);
    }
}

} // namespace

} // namespace tiredness_test
