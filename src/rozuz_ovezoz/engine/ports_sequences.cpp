#include "rozuz_ovezoz/engine/ports_sequences.hpp"

#include <utility>

#include "rozuz_ovezoz/engine/ports_idle.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/ports_settings.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"
#include "rozuz_ovezoz/plugins/auto_siege/init_ports.hpp"
#include "rozuz_ovezoz/watches/idle.hpp"

namespace rozuz_ovezoz::engine::ports
{

namespace
{

sequences::ports::FeatureSteps feature_steps(const context::EngineContext& context)
{
    sequences::ports::FeatureSteps steps = siege_steps(context);
    add_fair_quest_steps(context, steps);
    return steps;
}

} // namespace

sequences::ports::SequencePorts sequence_ports(const context::EngineContext& context)
{
    return sequences::ports::SequencePorts{
        .sequences = context.sequences,
        .sink = context.sink,
        .chat_hooks = context.chat_hooks,
        .notices = notice_ports(context),
        .proxy_state = context.proxy_state,
        .movement = context.movement,
        .modifiers = context.modifiers,
        .battle = context.battle,
        .deferred = context.deferred,
        .queue = context.action_queue,
        .settings = context.settings_data,
        .player = context.player_settings,
        .publish = publish_ports(context),
        .clock = clock_ports(context),
        .feature_steps = feature_steps(context),
        .spawn = task_spawner(context),
        .stop = context::stop_token_of(context),
        .character_idle = [idle = idle_ports(context)] { return idle::is_character_idle(idle); },
        .fetch_main_page = [copy =
                                context](std::string_view source) { proxy::self_fetch::fetch_main_page(copy, source); },
        .fetch_page =
            [copy = context](std::string path, std::string_view source) {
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
    return plugins::castle::trip::TripPorts{
        .sequences = sequence_ports(context),
        .fetch = self_fetch_ports(context),
        .free_to_act = [readiness = readiness_ports(context)](
                           std::string_view label) { return proxy::readiness::ensure_free_to_act(readiness, label); },
    };
}

} // namespace rozuz_ovezoz::engine::ports

namespace rozuz_ovezoz::sequences::readers
{

CharacterWhereabouts locate_character(const engine::context::EngineContext& context)
{
    return locate_character(engine::ports::sequence_ports(context));
}

std::optional<std::string> map_page_tile(const engine::context::EngineContext& context)
{
    return map_page_tile(engine::ports::sequence_ports(context));
}

bool trip_start_blocked(const engine::context::EngineContext& context, std::string_view label)
{
    return trip_start_blocked(engine::ports::sequence_ports(context), label);
}

} // namespace rozuz_ovezoz::sequences::readers

namespace rozuz_ovezoz::plugins::castle::trip
{

bool planar_gates_allowed(const engine::context::EngineContext& context)
{
    return planar_gates_allowed(engine::ports::trip_ports(context));
}

CastleTripOutcome start_castle_trip(const engine::context::EngineContext& context, CastleTripRequest request)
{
    return start_castle_trip(engine::ports::trip_ports(context), std::move(request));
}

} // namespace rozuz_ovezoz::plugins::castle::trip
