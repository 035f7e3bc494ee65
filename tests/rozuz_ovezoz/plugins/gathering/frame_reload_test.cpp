// The wait before a look for the game frame's reload: a reload ends it, a
// quiet frame ends it after two seconds, a load under way is waited for up
// to twenty.

#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/plugins/gathering/map.hpp"

namespace frame_reload_test
{

namespace
{

using namespace std::chrono_literals;
namespace map = rozuz_ovezoz::plugins::gathering::map;
using Verdict = map::FrameReloadVerdict;

TEST(FrameReloadWait, ends_on_a_reload_gives_up_on_a_quiet_frame_and_waits_for_a_load_under_way)
{
    struct Case
    {
        std::chrono::milliseconds elapsed;
        bool reloaded;
        std::uint64_t loads;
        Verdict want;
    };

    const Case cases[] = {
        {0ms, false, 0, Verdict::Wait},
        {1999ms, false, 0, Verdict::Wait},
        {2000ms, false, 0, Verdict::NoneArrived},
        {100ms, true, 1, Verdict::Arrived},
        {25000ms, true, 0, Verdict::Arrived},
        // A load under way keeps the wait going past the quiet limit.
        {2000ms, false, 1, Verdict::Wait},
        {19999ms, false, 2, Verdict::Wait},
        {20000ms, false, 1, Verdict::StillInFlight},
        // The load landed without a new page epoch: quiet again.
        {5000ms, false, 0, Verdict::NoneArrived},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(map::frame_reload_verdict(c.elapsed, c.reloaded, c.loads), c.want)
            << c.elapsed.count() << "ms reloaded=" << c.reloaded << " loads=" << c.loads;
    }
}

} // namespace

} // namespace frame_reload_test
