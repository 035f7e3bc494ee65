#pragma once

// What the sequence runner and its steps touch: the sequences' record, the
// published state of the session, the movement and the fights, the action
// queue and the deferred queue, the settings with their publish, the server
// clock, the notices and the chat's client lines. Every member is a shared
// handle or a function over copies of them, so a copy may go to a task that
// outlives a run (a late reply's watcher).
//
// Thread: built by the composition root; read by the runner's task and the
// tasks it starts.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/deferred.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/events/notifications.hpp"
#include "rozuz_ovezoz/plugins/chat/lines_record.hpp"
#include "rozuz_ovezoz/plugins/movement/record.hpp"
#include "rozuz_ovezoz/proxy/self_fetch.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/sequences/record.hpp"
#include "rozuz_ovezoz/sequences/sequences.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::plugins::battle
{
struct BattleRecord;
}

namespace rozuz_ovezoz::sequences::waits
{
struct RunContext;
}

namespace rozuz_ovezoz::sequences::ports
{

// The steps a feature runs for the sequences: the auto-siege's announcement
// wait and city defence join, the fair quests' steps. Unset, the step fails
// as not in this build.
struct FeatureSteps
{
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

struct SequencePorts
{
    // The run state, the pause, the pacing, the clock divisor and the commands.
    std::shared_ptr<engine::records::SequencesRecord> sequences;
    event_sink::SharedEventSink sink;
    // Where the runs' chat lines go.
    std::shared_ptr<plugins::chat::ChatHooks> chat_hooks;
    notifications::NoticePorts notices;
    proxy_state::SharedProxyState proxy_state;
    std::shared_ptr<engine::records::MovementRecord> movement;
    std::shared_ptr<rozuz_ovezoz::records::services::ActiveModifiers> modifiers;
    std::shared_ptr<plugins::battle::BattleRecord> battle;
    std::shared_ptr<deferred::DeferredRecord> deferred;
    std::shared_ptr<action_queue::ActionSender> queue;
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
