#pragma once

// What a character switch clears of the per-character memory kept in
// engine-wide records (the elixir watches, the bliss and tool latches, the
// movement absence latches, the last cut), the inventory page's lift of the
// elixir latches, and the last-cut record. The gathering tool's latch is
// reset through the port the root fills.
//
// Thread: any; each named lock is taken and released within its own step.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/plugins/upkeep/records/records.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"

namespace rozuz_ovezoz::plugins::upkeep::watch_resets
{

using plugins::upkeep::records::LAST_CUT_SLOT;
inline constexpr std::string_view SWITCH_REASON = "character switch";
inline constexpr std::string_view INVENTORY_REASON = "inventory opened";

using plugins::upkeep::records::LastCut;
using plugins::upkeep::records::LastCutSlot;

void set_last_cut(LastCutSlot& slot, bool herbalist, std::uint64_t now_ms);

// The per-character memory a switch clears and where the switch is told.
struct ResetPorts
{
    std::shared_ptr<plugins::chat::ChatLinesRecord> chat_lines;
    std::shared_ptr<rozuz_ovezoz::settings::push_state::PushState> push;
    // Resets the gathering tool's state and announces it.
    std::function<void(events::event_sink::EventSink& sink)> reset_gather_tool;
    // Empties the last mine page, which was the other character's.
    std::function<void()> forget_mine_page;
    // Empties the last battle page, which was the other character's.
    std::function<void()> forget_battle_page;
    std::shared_ptr<plugins::upkeep::records::HealWatch> heal_watch;
    std::shared_ptr<plugins::upkeep::records::LastCutSlot> last_cut;
    std::shared_ptr<rozuz_ovezoz::records::services::DriverChannel<rozuz_ovezoz::records::services::DriverMessage>>
        auto_invis;
    events::event_sink::SharedEventSink sink;
};

// Called by activation when another character becomes active and by
// deactivation.
void reset_watches_on_character_switch(const ResetPorts& ports);

// An inventory page was entered: both elixir latches lift.
void lift_latches_on_inventory_opened(rozuz_ovezoz::settings::push_state::PushState& push);

} // namespace rozuz_ovezoz::plugins::upkeep::watch_resets
