#include "rozuz_ovezoz/tasks/loop.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"

namespace task_loop_test
{

namespace
{

namespace tl = rozuz_ovezoz::tasks::loop;

TEST(TaskLoop, a_message_whose_handling_throws_is_logged_and_the_loop_goes_on)
{
    common::log::ScopedCapture capture;
    auto [tx, rx] = rt::unbounded_channel<int>();
    for (int i = 1; i <= 4; ++i)
    {
        ASSERT_TRUE(tx.send(i));
    }
    {
        auto closing = std::move(tx);
    }
    std::vector<int> handled;
    tl::serve_messages(rx, "rozuz_ovezoz::plugins::hunt", "hunt driver", [&](int message) {
        if (message == 2)
        {
            throw std::runtime_error("bad page");
        }
        if (message == 3)
        {
            throw 7;
        }
        handled.push_back(message);
    });
    EXPECT_EQ(handled, (std::vector<int>{1, 4}));
    EXPECT_EQ(
        capture.lines(),
        (std::vector<std::string>{
            "ERROR rozuz_ovezoz::plugins::hunt: hunt driver: message handling failed: bad page",
            "ERROR rozuz_ovezoz::plugins::hunt: hunt driver: message handling failed: unknown exception",
        }));
}

} // namespace

} // namespace task_loop_test
