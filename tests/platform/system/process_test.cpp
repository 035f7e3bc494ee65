#include "platform/system/process.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process_census.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace process_test
{

namespace
{

namespace fs = std::filesystem;
namespace process = platform::system::process;
using namespace std::chrono_literals;

// A program that ends after `seconds`.
fs::path script_ending_after(const test_support::Sandbox& box, const std::string& name, const std::string& seconds)
{
    const fs::path path = box.path(name);
    std::ofstream(path) << "#!/bin/sh\nsleep " << seconds << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

bool reaper_running()
{
    for (const auto& [id, name] : test_support::threads_now())
    {
        if (name == "child-reaper")
        {
            return true;
        }
    }
    return false;
}

// Children that end at once, later, and while another is being waited for:
// each is reaped as it ends, and the one reaper thread ends with the last.
TEST(Process, every_child_is_reaped_as_it_ends_by_one_reaper_that_ends_with_the_last)
{
    test_support::Sandbox box;
    const std::vector<fs::path> programs = {
        "/bin/true",
        script_ending_after(box, "slow.sh", "0.3"),
        "/bin/true",
        script_ending_after(box, "slower.sh", "0.5"),
    };
    for (const auto& program : programs)
    {
        ASSERT_TRUE(process::spawn_detached(program).has_value()) << program;
    }
    EXPECT_TRUE(test_support::wait_for([] { return process::children_outstanding() == 0; }, 10s));
    EXPECT_TRUE(test_support::unreaped_children().empty());
    EXPECT_TRUE(test_support::wait_for([] { return !reaper_running(); }, 5s));

    // A second round starts the reaper again.
    ASSERT_TRUE(process::spawn_detached(script_ending_after(box, "again.sh", "0.1")).has_value());
    EXPECT_TRUE(test_support::wait_for([] { return process::children_outstanding() == 0; }, 10s));
    EXPECT_TRUE(test_support::unreaped_children().empty());
}

TEST(Process, a_program_that_cannot_start_is_an_error_and_leaves_no_child)
{
    test_support::Sandbox box;
    const auto spawned = process::spawn_detached(box.path("missing"));
    ASSERT_FALSE(spawned.has_value());
    EXPECT_FALSE(spawned.error().empty());
    EXPECT_EQ(process::children_outstanding(), 0u);
}

} // namespace

} // namespace process_test
