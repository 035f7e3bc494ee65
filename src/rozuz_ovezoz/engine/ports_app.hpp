#pragma once

// The application's ports: what the command handlers and the game content
// reach of the engine, built from the engine context by `app_ports` (in
// `ports.hpp`). Part of the composition root. This header sees only what the
// ports hold, never the context, so a member added to the context, or a
// record these ports do not hold, rebuilds none of the application's sources
// that take them.
//
// Thread: any; the ports hold copies of the context's handles, and what
// those point to locks its own members.

#include <filesystem>
#include <functional>
#include <memory>

#include "rozuz_ovezoz/action_queue/queued_action_fwd.hpp"
#include "rozuz_ovezoz/engine/records_fwd.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/events/notifier.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/record.hpp"
#include "rozuz_ovezoz/plugins/castle/trip.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/chat/records/lines_record.hpp"
#include "rozuz_ovezoz/plugins/chat/records/record.hpp"
#include "rozuz_ovezoz/plugins/clan_treasury/clan_treasury.hpp"
#include "rozuz_ovezoz/plugins/clan_wars/cache.hpp"
#include "rozuz_ovezoz/plugins/craft/records/record.hpp"
#include "rozuz_ovezoz/plugins/doctor/records/record.hpp"
#include "rozuz_ovezoz/plugins/fishing/records/record.hpp"
#include "rozuz_ovezoz/plugins/gathering/map.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/push_state.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/record.hpp"
#include "rozuz_ovezoz/plugins/global_chat/handle.hpp"
#include "rozuz_ovezoz/plugins/hunt/records/record.hpp"
#include "rozuz_ovezoz/plugins/mines/records/record.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/player_info/records/card.hpp"
#include "rozuz_ovezoz/plugins/recurring/records/recurring.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/series.hpp"
#include "rozuz_ovezoz/plugins/timers/run_now.hpp"
#include "rozuz_ovezoz/proxy/asset_cache.hpp"
#include "rozuz_ovezoz/proxy/gate.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/session/access.hpp"
#include "rozuz_ovezoz/session/login.hpp"
#include "rozuz_ovezoz/session/relogin_run.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "rozuz_ovezoz/session/server_time.hpp"
#include "rozuz_ovezoz/settings/activation.hpp"
#include "rozuz_ovezoz/settings/publish.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "rozuz_ovezoz/tasks/runtime.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "rozuz_ovezoz/upstream/service.hpp"
#include "rozuz_ovezoz/upstream/start_probe.hpp"
#include "rozuz_ovezoz/watches/deactivation.hpp"
#include "runtime/wait.hpp"

namespace rozuz_ovezoz::engine
{

// Cheap to copy: every member is a shared handle or ports over them.
struct AppPorts
{
    // The context's handles, under the context's names.
    std::shared_ptr<tasks::runtime::TaskRuntime> runtime;
    events::event_sink::SharedEventSink sink;
    events::notifier::SharedNotifier notifier;
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> storage_health;
    // The application data folder, under which the character records lie.
    std::shared_ptr<const std::filesystem::path> data_folder;
    std::shared_ptr<plugins::battle_log::journal::BattleJournalStore> battle_journal;
    std::shared_ptr<upstream::hosts::UpstreamHosts> upstream_hosts;
    proxy_state::SharedProxyState proxy_state;
    std::shared_ptr<proxy::service::ProxyService> proxy;
    std::shared_ptr<rozuz_ovezoz::records::services::LoginAttemptStore> login_attempts;
    std::shared_ptr<rozuz_ovezoz::proxy::asset_cache::AssetCache> asset_cache;
    std::shared_ptr<settings::GlobalSettings> settings_data;
    std::shared_ptr<settings::PlayerSettings> player_settings;
    // Orders every "settings:updated" of this engine.
    std::shared_ptr<settings::publish::PublishLock> settings_publish;
    std::shared_ptr<action_queue::ActionSender> action_queue;
    std::shared_ptr<action_queue::DeferredRecord> deferred;
    std::shared_ptr<rozuz_ovezoz::session::server_clock::ServerClock> server_clock;
    std::shared_ptr<rozuz_ovezoz::records::services::ActiveModifiers> modifiers;
    std::shared_ptr<plugins::gathering::push_state::PushState> gathering_push_state;
    std::shared_ptr<rozuz_ovezoz::records::services::TelegramSender> telegram;
    std::shared_ptr<rozuz_ovezoz::records::services::NotificationsRecord> notifications;
    std::shared_ptr<plugins::global_chat::GlobalChatHandle> global_chat;
    std::shared_ptr<plugins::movement::MovementRecord> movement;
    std::shared_ptr<plugins::clan_wars::ClanWarsCache> clan_wars;
    std::shared_ptr<rozuz_ovezoz::plugins::mines::record::MineRecord> mine;
    std::shared_ptr<plugins::battle::BattleRecord> battle;
    std::shared_ptr<plugins::battle_log::BattleLogRecord> battle_log;
    std::shared_ptr<plugins::hunt::HuntRecord> hunt;
    std::shared_ptr<plugins::fishing::FishingRecord> fishing;
    std::shared_ptr<plugins::chat::ChatRecord> chat;
    std::shared_ptr<plugins::chat::ChatLinesRecord> chat_lines;
    std::shared_ptr<plugins::chat::ChatHooks> chat_hooks;
    std::shared_ptr<plugins::doctor::DoctorShared> doctor;
    std::shared_ptr<plugins::gathering::GatheringRecord> gathering;
    std::shared_ptr<plugins::craft::CraftRecord> craft;
    std::shared_ptr<rozuz_ovezoz::sequences::SequencesRecord> sequences;
    std::shared_ptr<plugins::slot_machine::SlotMachineRecord> slot_machine;
    std::shared_ptr<plugins::inventory::InventoryRecord> inventory;
    std::shared_ptr<plugins::timers::RunNowRecord> timer_run_now;
    // The stop of the engine's runtime; one that never stops without a runtime.
    rt::StopToken stop;

    // The services' ports.
    rozuz_ovezoz::records::journal::RecordPorts records;
    upstream::service::ServicePorts service;
    plugins::chat::pipeline::PipelinePorts chat_pipeline;
    settings::sync::SyncPorts sync;
    settings::activation::ActivationPorts activation;
    watches::deactivation::DeactivationPorts deactivation;
    rozuz_ovezoz::notices::notifications::NoticePorts notices;
    session::server_time::ClockPorts clock;
    upstream::start_probe::ProbePorts probe;
    session::access::SessionAccess session;
    session::login::LoginPorts login;
    session::relogin_run::ReloginPorts relogin;
    plugins::gathering::map::MapPorts gathering_map;
    proxy::readiness::ReadinessPorts readiness;
    proxy::gate::GatePorts gate;
    plugins::castle::trip::TripPorts trip;
    plugins::slot_machine::SlotSeriesPorts slot_series;
    plugins::clan_treasury::TreasuryPorts treasury;

    // Built at each call: the player card's ports take the session's client
    // of that moment, and the recurring series' ports hold the card's.
    std::function<plugins::player_info::card::CardPorts()> player_card;
    std::function<plugins::recurring::RecurringPorts()> recurring;
    // The map attack's check over the executors' player ports.
    std::function<plugins::player_actions::executor::MapAttackGate()> map_attack_gate;
    // Whether craft, fishing or the mine driver is in the middle of something now.
    std::function<bool()> automation_busy;
};

} // namespace rozuz_ovezoz::engine
