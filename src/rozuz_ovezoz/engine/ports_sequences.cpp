/*
 * Gathers what the long-running sequences and the castle trips need into bundles of callbacks and
 * handles made from one engine context. `sequence_ports` is the base: it joins the feature steps,
 * the page fetches, the chat lines and the questions about movement and fights, and `trip_ports`
 * wraps a set of it with the trip's extras. The callbacks capture handles or a context copy by
 * value and read the live records when called, so their answers are current and not those of the
 * build. The functions at the end build a bundle for one call.
 */
#include "rozuz_ovezoz/engine/ports_sequences.hpp"

#include <utility>

#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_pages.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle/records/page_slot.hpp"
#include "rozuz_ovezoz/plugins/movement/walk.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

namespace rozuz_ovezoz::engine
{

namespace
{

namespace bv = ruzad_ived::plugins::battle;

sequences::ports::FeatureSteps feature_steps(const context::EngineContext& context)
{
    // The siege steps are the starting set, and each call below is handed this same object to
    // extend. A feature's steps reach the sequences only if its call is made before the return.
    sequences::ports::FeatureSteps steps = plugins::auto_siege::init_ports::siege_steps(context);
    add_bliss_steps(context, steps);
    add_castle_steps(context, steps);
    add_fair_quest_steps(context, steps);
    add_inventory_steps(context, steps);
    add_loadout_steps(context, steps);
    add_movement_steps(context, steps);
    add_player_action_steps(context, steps);
    add_recurring_steps(context, steps);
    return steps;
}

// Tells when the fight now on the page will end by itself. Three things must hold: a current fight
// key, a pending deadline for that key, and one of the two waiting phases. If one is absent the
// answer is nullopt.
std::optional<sequences::ports::FightSelfEnd> fight_self_end(
    const plugins::battle::BattleRecord& battle,
    proxy_state::ProxyState& proxy)
{
    const auto key = plugins::battle::page_slot::current_fight_key(battle.page, proxy);
    if (!key)
    {
        return std::nullopt;
    }
    // Looked up by the key just found, which ties the deadline to the fight on the page.
    const auto deadline = plugins::battle::pending_deadline_for(battle.settle_deadline, *key);
    if (!deadline)
    {
        return std::nullopt;
    }
    // The phase is copied out of the locked state, so both checks below judge the same value even
    // if the fight moves on meanwhile.
    const bv::BattlePhase phase = locks::read_named(battle.state, plugins::battle::STATE_SLOT)->phase;
    if (std::holds_alternative<bv::phase::WaitingRegen>(phase))
    {
        // The phase sets the flag and the deadline is passed through: a deadline D gives {D,
        // false} while waiting for regeneration and {D, true} while waiting out the finish delay.
        return sequences::ports::FightSelfEnd{.deadline = *deadline, .finish_delay = false};
    }
    if (std::holds_alternative<bv::phase::WaitingFinishDelay>(phase))
    {
        return sequences::ports::FightSelfEnd{.deadline = *deadline, .finish_delay = true};
    }
    // A deadline alone is not enough: in any other phase it is not reported.
    return std::nullopt;
}

} // namespace

sequences::ports::SequencePorts sequence_ports(const context::EngineContext& context)
{
    return sequences::ports::SequencePorts{
        .sequences = context.sequences,
        .sink = context.sink,
        .post_chat_line =
            [hooks = context.chat_hooks](std::string_view text, std::uint8_t kind) {
                events::client_notices::post_client_run_line(hooks, text, kind);
            },
        .post_alert_line =
            [hooks = context.chat_hooks](std::string_view text, std::uint8_t kind) {
                // The same call as for `post_chat_line`, with a final `true` as the one
                // difference; dropping it would make the two callbacks behave alike.
                events::client_notices::post_client_run_line(hooks, text, kind, true);
            },
        .notices = notice_ports(context),
        .proxy_state = context.proxy_state,
        .map_page_tile = [movement = context.movement] { return plugins::movement::walk::map_page_tile(*movement); },
        .route_awaits_dig =
            [movement = context.movement] {
                // The state read here is a temporary that lasts to the end of the statement. Only
                // the bool leaves the callback, so nothing refers to the state afterwards.
                return std::holds_alternative<ruzad_ived::plugins::movement::driver::state::phase::PausedDig>(
                    *plugins::movement::read_movement_state(*movement));
            },
        .map_cooldown_active =
            [movement = context.movement] {
                // The clock is read at each call, so the same stored cooldown can count as active
                // in one call and as over in a later one. Only its presence is reported, not its
                // value.
                return plugins::movement::map_cooldown_active(*movement, proxy_state::request_window::unix_now_ms())
                    .has_value();
            },
        .modifiers = context.modifiers,
        .fight_self_end = [battle = context.battle,
                           proxy = context.proxy_state] { return fight_self_end(*battle, *proxy); },
        .deferred = context.deferred,
        .queue = context.action_queue,
        .tiredness = tiredness_ports(context),
        .settings = context.settings_data,
        .player = context.player_settings,
        .publish = publish_ports(context),
        .clock = clock_ports(context),
        .feature_steps = feature_steps(context),
        .spawn = task_spawner(context),
        .stop = context::stop_token_of(context),
        .character_idle = [idle = idle_ports(context)] { return rozuz_ovezoz::watches::idle::is_character_idle(idle); },
        .fetch_main_page = [copy =
                                context](std::string_view source) { proxy::self_fetch::fetch_main_page(copy, source); },
        .fetch_page =
            [copy = context](std::string path, std::string_view source) {
                // `fetch_via_proxy` takes its context by value, so the captured copy is copied
                // again for each fetch and remains usable for the next. The nullopt means that no
                // form is sent, and the mode is fixed to Lenient for pages fetched this way.
                return proxy::self_fetch::fetch_via_proxy(
                    copy,
                    std::move(path),
                    std::nullopt,
                    source,
                    proxy::self_fetch::FetchMode::Lenient);
            },
    };
}

plugins::castle::trip::TripPorts trip_ports(const context::EngineContext& context)
{
    // Holds a full set of sequence ports beside the trip's own callbacks. Building it therefore
    // runs all the feature steps' setup again, and its context copies come on top of those inside
    // the sequence ports.
    return plugins::castle::trip::TripPorts{
        .sequences = sequence_ports(context),
        .map = [movement =
                    context.movement] { return plugins::movement::map_store::movement_map_snapshot(movement->map); },
        .post_alert_line = [hooks = context.chat_hooks](
                               std::string_view text) { events::client_notices::post_client_alert_line(hooks, text); },
        .return_to_map = [copy = context](std::string_view source) { engine::return_to_map(copy, source); },
        .free_to_act = [readiness = readiness_ports(context)](
                           std::string_view label) { return proxy::readiness::ensure_free_to_act(readiness, label); },
    };
}

} // namespace rozuz_ovezoz::engine

namespace rozuz_ovezoz::sequences::readers
{

CharacterWhereabouts locate_character(const engine::context::EngineContext& context)
{
    // The ports are a temporary for this one call, built in full even though the reader asks a
    // single question. Code that asks often does better to keep a set of ports and call the
    // overload that takes them.
    return locate_character(engine::sequence_ports(context));
}

std::optional<std::string> map_page_tile(const engine::context::EngineContext& context)
{
    return map_page_tile(engine::sequence_ports(context));
}

bool trip_start_blocked(const engine::context::EngineContext& context, std::string_view label)
{
    return trip_start_blocked(engine::sequence_ports(context), label);
}

} // namespace rozuz_ovezoz::sequences::readers

namespace rozuz_ovezoz::plugins::castle::trip
{

bool planar_gates_allowed(const engine::context::EngineContext& context)
{
    return planar_gates_allowed(engine::trip_ports(context));
}

CastleTripOutcome start_castle_trip(const engine::context::EngineContext& context, CastleTripRequest request)
{
    // The request is this function's own value and is moved on. The trip ports are destroyed when
    // the statement ends, so whatever has to run on after the start needs its own copy of them.
    return start_castle_trip(engine::trip_ports(context), std::move(request));
}

} // namespace rozuz_ovezoz::plugins::castle::trip
