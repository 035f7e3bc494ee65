/*
 * Pins the debug text of a SlotStop: the bare name of the reason, except for SpinFailed, which
 * adds its message in quotes and with escapes.
 */
#include "ruzad_ived/plugins/slot_machine/types.hpp"

#include <gtest/gtest.h>

namespace slot_machine_types_test
{

namespace
{

using ruzad_ived::plugins::slot_machine::types::SlotStop;
using ruzad_ived::plugins::slot_machine::types::stop_debug_text;

TEST(SlotStopDebugText, names_each_stop_and_quotes_a_refusal_with_escapes)
{
    struct Case
    {
        SlotStop stop;
        std::string_view text;
    };

    // The expected SpinFailed texts are raw strings, so a backslash with its letter is two
    // characters there, while the input message holds a real quote and a real line break. Cyrillic
    // letters pass unescaped.
    const Case cases[] = {
        {{SlotStop::Reason::Done, {}}, "Done"},
        {{SlotStop::Reason::Cancelled, {}}, "Cancelled"},
        {{SlotStop::Reason::NoFreeSpin, {}}, "NoFreeSpin"},
        {{SlotStop::Reason::Disabled, {}}, "Disabled"},
        {{SlotStop::Reason::PageStale, {}}, "PageStale"},
        {{SlotStop::Reason::SpinFailed, "нет DNV"}, R"(SpinFailed { message: "нет DNV" })"},
        // The game's own text may carry quotes and line breaks.
        {{SlotStop::Reason::SpinFailed, "код \"x\"\nещё"}, R"(SpinFailed { message: "код \"x\"\nещё" })"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(stop_debug_text(c.stop), c.text);
    }
}

} // namespace

} // namespace slot_machine_types_test
