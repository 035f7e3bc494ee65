// The elixir checks' ports over the engine context.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/engine/ports_watches.hpp"

namespace rozuz_ovezoz::engine
{

plugins::upkeep::executor::ElixirPorts elixir_ports(engine::context::EngineContext& context)
{
    return plugins::upkeep::executor::ElixirPorts{
        .items = consumable_ports(context),
        .watch = engine::elixir_watch_ports(context),
        .heal = engine::heal_watch_ports(context),
    };
}

} // namespace rozuz_ovezoz::engine
