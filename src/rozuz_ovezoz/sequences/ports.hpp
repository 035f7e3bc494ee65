#pragma once

// What the sequence runner and its steps touch: the sequences' record, the
// published state of the session, what the movement and the fights let a
// step do, the action queue and the deferred queue, the settings with their
// publish, the server clock, the notices and the chat's client lines, and
// the features' steps. Every member is a shared handle or a function over
// copies of them, so a copy may go to a task that outlives a run (a late
// reply's watcher).
//
// Thread: built by the composition root; read by the runner's task and the
// tasks it starts.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/sequences/record.hpp"
#include "rozuz_ovezoz/sequences/sequences.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/stores/tiredness.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/movement/route.hpp"

namespace rozuz_ovezoz::sequences::waits
{
struct RunContext;
}

namespace rozuz_ovezoz::sequences::ports
{

// The steps a feature runs for the sequences: the inventory's complects, the
// loadout's belt and pocket, the consumable sets, the bliss, the movement's
// walks and buildings, the Mage Tower, the recurring series, the
// auto-siege's announcement wait and city defence join, the fair quests'
// steps. Unset, the step fails as not in this build.
struct FeatureSteps
{
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::EquipComplect&)>
        equip_complect;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::BeltPocket&)>
        belt_pocket;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::UseSet&)> use_set;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::DrinkBliss&)>
        drink_bliss;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::movement::route::TravelTarget&)> walk;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::EnterBuilding&)>
        enter_building;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::LeaveBuilding&)>
        leave_building;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::CastleBuff&)>
        castle_buff;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::SeriesAction&)>
        series_action;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::AwaitSiege&)>
        await_siege;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::JoinCityDefence&)>
        join_city_defence;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::CheckFairQuests&)>
        check_fair_quests;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::FairShopBuy&)>
        fair_shop_buy;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::CountFairItems&)>
        count_fair_items;
    std::function<StepOutcome(waits::RunContext&, const ruzad_ived::plugins::sequences::records::TakeFairQuests&)>
        take_fair_quests;
    // With whether the main page is loaded after a good end.
    std::function<StepOutcome(
        waits::RunContext&,
        const ruzad_ived::plugins::sequences::records::HandInFairQuests&,
        bool refresh_after)>
        hand_in_fair_quests;
    // Empties what the fair-quest steps of an earlier run handed on, before a
    // run's first fair-quest step.
    std::function<void()> reset_fair_quests;
};

// A fight that ends by itself: at `deadline`, after the finish delay or else
// after the regen.
struct FightSelfEnd
{
    rt::Instant deadline{};
    bool finish_delay = false;
};

struct SequencePorts
{
    // The run state, the pause, the pacing, the clock divisor and the commands.
    std::shared_ptr<rozuz_ovezoz::sequences::SequencesRecord> sequences;
    events::event_sink::SharedEventSink sink;
    // Posts a client chat line of a run with its kind byte.
    std::function<void(std::string_view text, std::uint8_t kind)> post_chat_line;
    // Posts a warning line of a run: the alert mark and a kind byte.
    std::function<void(std::string_view text, std::uint8_t kind)> post_alert_line;
    rozuz_ovezoz::notices::notifications::NoticePorts notices;
    proxy_state::SharedProxyState proxy_state;
    // The code of the movement map's tile at the last map page's position.
    std::function<std::optional<std::string>()> map_page_tile;
    // The movement driver holds its route at a dig.
    std::function<bool()> route_awaits_dig;
    // The map's cooldown runs.
    std::function<bool()> map_cooldown_active;
    std::shared_ptr<rozuz_ovezoz::records::services::ActiveModifiers> modifiers;
    // On a battle page: when the fight ends by itself; none while it waits on
    // the player.
    std::function<std::optional<FightSelfEnd>()> fight_self_end;
    std::shared_ptr<action_queue::DeferredRecord> deferred;
    std::shared_ptr<action_queue::ActionSender> queue;
    // Reads the tiredness again.
    stores::tiredness::TirednessPorts tiredness;
    std::shared_ptr<settings::GlobalSettings> settings;
    std::shared_ptr<settings::PlayerSettings> player;
    // The settings push and its "settings:updated", after a step changed them.
    settings::activation::PublishPorts publish;
    // The server clock and its refresh.
    session::server_time::ClockPorts clock;
    FeatureSteps feature_steps;
    // Starts a named task (a late reply's watcher).
    std::function<void(std::string name, std::move_only_function<void()> body)> spawn;
    // The engine's stop.
    rt::StopToken stop;
    // No fight, driver, move or request holds the character.
    std::function<bool()> character_idle;
    // A fresh main page for the frame through the local proxy, naming `source`.
    std::function<void(std::string_view source)> fetch_main_page;
    // A page through the local proxy, read leniently; the frame shows it too.
    std::function<proxy::self_fetch::FetchOutcome(std::string path, std::string_view source)> fetch_page;
};

} // namespace rozuz_ovezoz::sequences::ports
