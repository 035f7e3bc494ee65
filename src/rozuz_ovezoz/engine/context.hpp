#pragma once

// The engine context: the bundle of shared handles that every task, driver
// and command holds its own copy of. Copying the context adds one owner to
// each record; nothing in it is replaced after construction. Channel
// receivers are the one thing not shared: each waits in its channel record
// until its one consumer takes it.
//
// Thread: any. Built once by `engine::make_engine` on the main thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/action_queue/click_pause.hpp"
#include "rozuz_ovezoz/action_queue/excursion.hpp"
#include "rozuz_ovezoz/action_queue/queued_action_fwd.hpp"
#include "rozuz_ovezoz/action_queue/request_estimate.hpp"
#include "rozuz_ovezoz/engine/records_fwd.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/events/notifier.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/records/heard.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/record.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/plugins/chat/records/record.hpp"
#include "rozuz_ovezoz/plugins/clan_wars/cache.hpp"
#include "rozuz_ovezoz/plugins/craft/records/record.hpp"
#include "rozuz_ovezoz/plugins/doctor/records/record.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/quest_state.hpp"
#include "rozuz_ovezoz/plugins/fishing/records/record.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/push_state.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/record.hpp"
#include "rozuz_ovezoz/plugins/global_chat/handle.hpp"
#include "rozuz_ovezoz/plugins/hunt/records/record.hpp"
#include "rozuz_ovezoz/plugins/mines/records/record.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/player_info/records/id_cache.hpp"
#include "rozuz_ovezoz/plugins/registry.hpp"
#include "rozuz_ovezoz/plugins/timers/run_now.hpp"
#include "rozuz_ovezoz/plugins/upkeep/records/records.hpp"
#include "rozuz_ovezoz/proxy/asset_cache.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/sequences/record.hpp"
#include "rozuz_ovezoz/session/relogin.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/settings/publish.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"
#include "rozuz_ovezoz/tasks/config_gates.hpp"
#include "rozuz_ovezoz/tasks/runtime.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "rozuz_ovezoz/watches/sleep_watch.hpp"
#include "runtime/channel.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::engine::context
{

using rozuz_ovezoz::records::services::DriverConfig;
using rozuz_ovezoz::records::services::DriverMessage;

using events::notifier::Notifier;
using events::notifier::SharedNotifier;

using tasks::runtime::TaskRuntime;

using tasks::config_gates::CONFIG_GATE_NAMES;
using tasks::config_gates::ConfigGates;
using tasks::config_gates::Gate;

// The sending end of the action queue; the receiving end is in the `Engine`.
using ActionQueue = action_queue::ActionSender;

template <class T>
using Shared = std::shared_ptr<T>;

struct EngineContext;

// The relogin incident task's body; the page hook starts it on a task of its
// own with its own copy of the context. Set by construction.
using ReloginRunner = void (*)(EngineContext context);

// Cheap to copy: every member is a shared handle.
struct EngineContext
{
    Shared<TaskRuntime> runtime;
    events::event_sink::SharedEventSink sink;
    SharedNotifier notifier;
    Shared<rozuz_ovezoz::records::storage_health::StorageHealth> storage_health;
    // The application data folder, under which the character records lie.
    Shared<const std::filesystem::path> data_folder;
    Shared<plugins::battle_log::journal::BattleJournalStore> battle_journal;
    Shared<upstream::hosts::UpstreamHosts> upstream_hosts;
    proxy_state::SharedProxyState proxy_state;
    Shared<proxy::service::ProxyService> proxy;
    Shared<rozuz_ovezoz::records::services::LoginAttemptStore> login_attempts;
    Shared<rozuz_ovezoz::session::relogin::ReloginControl> relogin;
    Shared<std::atomic<ReloginRunner>> relogin_runner;
    Shared<rozuz_ovezoz::proxy::asset_cache::AssetCache> asset_cache;
    Shared<settings::GlobalSettings> settings_data;
    Shared<settings::PlayerSettings> player_settings;
    // Orders every "settings:updated" of this engine.
    Shared<settings::publish::PublishLock> settings_publish;
    Shared<ActionQueue> action_queue;
    // The running excursion's busy record and the settle it put off.
    Shared<action_queue::excursion::ExcursionSlots> excursion;
    Shared<action_queue::DeferredRecord> deferred;
    // How long one game request takes, as last measured; made with the
    // context.
    Shared<action_queue::request_estimate::RequestEstimate> request_estimate =
        std::make_shared<action_queue::request_estimate::RequestEstimate>();
    Shared<plugins::registry::ParserRegistry> parser_registry;
    Shared<rozuz_ovezoz::session::server_clock::ServerClock> server_clock;
    Shared<rozuz_ovezoz::records::services::ActiveModifiers> modifiers;
    Shared<ConfigGates> config_gates;
    // What the settings push keeps besides the gates (elixir watches, keep-alive).
    Shared<settings::push_state::PushState> push_state;
    // The gathering tool's latch and equip gate; made with the context, so a
    // context built by hand has it too.
    Shared<plugins::gathering::push_state::PushState> gathering_push_state =
        std::make_shared<plugins::gathering::push_state::PushState>();
    // The heal watch's trauma ledger and the last gathering cut; made with
    // the context, so a context built by hand has them too.
    Shared<plugins::upkeep::records::HealWatch> heal_watch = std::make_shared<plugins::upkeep::records::HealWatch>();
    Shared<plugins::upkeep::records::LastCutSlot> last_cut = std::make_shared<plugins::upkeep::records::LastCutSlot>();
    Shared<rozuz_ovezoz::records::services::TelegramSender> telegram;
    Shared<rozuz_ovezoz::records::services::NotificationsRecord> notifications;
    Shared<plugins::global_chat::GlobalChatHandle> global_chat;
    Shared<plugins::movement::MovementRecord> movement;
    Shared<rozuz_ovezoz::plugins::mines::record::MineRecord> mine;
    // The driver channels, published state, battle page and deadlines.
    Shared<plugins::battle::BattleRecord> battle;
    Shared<plugins::battle_log::BattleLogRecord> battle_log;
    Shared<plugins::hunt::HuntRecord> hunt;
    Shared<plugins::fishing::FishingRecord> fishing;
    Shared<plugins::chat::ChatRecord> chat;
    // The chat line pipeline's journals, experience matching and session
    // experience.
    Shared<plugins::chat::ChatLinesRecord> chat_lines = std::make_shared<plugins::chat::ChatLinesRecord>();
    Shared<plugins::chat::ChatHooks> chat_hooks = std::make_shared<plugins::chat::ChatHooks>();
    // The player ids learned from getid.cgi.
    Shared<plugins::player_info::id_cache::PlayerIdCache> player_ids =
        std::make_shared<plugins::player_info::id_cache::PlayerIdCache>();
    // The clan war set and the verdicts on players a boss attacked.
    Shared<plugins::clan_wars::ClanWarsCache> clan_wars = std::make_shared<plugins::clan_wars::ClanWarsCache>();
    Shared<plugins::doctor::DoctorShared> doctor;
    // The gathering feature's tool latch; none until that feature is wired.
    Shared<plugins::gathering::tool::kinds::GatheringToolPort> gathering_tool;
    Shared<plugins::gathering::GatheringRecord> gathering;
    Shared<plugins::craft::CraftRecord> craft;
    Shared<rozuz_ovezoz::sequences::SequencesRecord> sequences;
    // What the fair-quest steps of a run hand on to the next; made with the
    // context.
    Shared<plugins::fair_quests::quest_state::FairQuestState> fair_quests =
        std::make_shared<plugins::fair_quests::quest_state::FairQuestState>();
    // The last siege announcement the chat heard; made with the context.
    Shared<rozuz_ovezoz::plugins::auto_siege::SiegeHeardSlot> siege_heard =
        std::make_shared<rozuz_ovezoz::plugins::auto_siege::SiegeHeardSlot>();
    Shared<plugins::slot_machine::SlotMachineRecord> slot_machine;
    // The bag's mass, last page and resource stock.
    Shared<plugins::inventory::InventoryRecord> inventory;
    Shared<tasks::channels::DriverChannel<rozuz_ovezoz::records::services::BlissMessage>> bliss;
    Shared<tasks::channels::DriverChannel<DriverMessage>> timers;
    // The timers' run-now requests; made with the context.
    Shared<plugins::timers::RunNowRecord> timer_run_now = std::make_shared<plugins::timers::RunNowRecord>();
    Shared<tasks::channels::DriverChannel<DriverMessage>> dnv_market;
    Shared<tasks::channels::DriverChannel<DriverMessage>> loadout;
    Shared<tasks::channels::DriverChannel<DriverMessage>> location_monitor;
    Shared<tasks::channels::DriverChannel<DriverMessage>> auto_invis;
    Shared<tasks::channels::DriverChannel<DriverMessage>> reminders;
    Shared<tasks::channels::DriverChannel<DriverMessage>> city_hall;
    // The sleep watch publishes each detected sleep here.
    Shared<watches::sleep_watch::SleepSignal> sleep_signal;
    // The pause between paced clicks; made with the context.
    Shared<action_queue::click_pause::ClickPauseSlot> click_pause =
        std::make_shared<action_queue::click_pause::ClickPauseSlot>();
};

// The stop of the context's runtime; a context without one never stops.
[[nodiscard]] rt::StopToken stop_token_of(const EngineContext& context);

} // namespace rozuz_ovezoz::engine::context
