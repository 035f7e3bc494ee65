#pragma once

// The front end's request to run one timer at once, on a channel of its own
// beside the settings push: its answer travels back on a one-shot.
//
// Thread: any.

#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/tasks/channels.hpp"
#include "runtime/oneshot.hpp"

namespace rozuz_ovezoz::plugins::timers
{

inline constexpr std::string_view RUN_NOW_CHANNEL = "timer run-now";

// None: the run started; otherwise the refusal text.
using RunNowReply = rt::OneshotSender<std::optional<std::string>>;

struct RunNow
{
    std::string id;
    RunNowReply reply;
};

struct RunNowRecord
{
    tasks::channels::DriverChannel<RunNow> requests{RUN_NOW_CHANNEL};
};

} // namespace rozuz_ovezoz::plugins::timers
