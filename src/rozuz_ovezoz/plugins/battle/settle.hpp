#pragma once

// The delayed re-read of a fight's end screen. When an end submit could not
// close a fight, the executors arm `end_retry_deadline` and start this task;
// at its deadline it reads the main page again through the local proxy,
// unless a later re-read superseded it, the session left the fight, or the
// fight was re-served after its protection countdown in the meantime.
//
// Thread: a task of its own; it holds no lock while it sleeps or reads.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::battle::settle
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::battle::settle";

struct SettlePorts
{
    std::shared_ptr<BattleRecord> battle;
    std::shared_ptr<proxy_state::ProxyState> proxy;
    // One GET of "main.php" through the local proxy; its status.
    std::function<int()> reread;
    rt::StopToken stop;
};

struct SettleTask
{
    // The fight when the re-read was scheduled; none without a stored page.
    std::optional<std::string> key;
    rt::Instant deadline;
    // The game reported a protection countdown.
    bool after_protection = false;
};

// Sleeps until the task's deadline and re-reads when still wanted.
void settle_end_screen(const SettlePorts& ports, const SettleTask& task);

} // namespace rozuz_ovezoz::plugins::battle::settle
