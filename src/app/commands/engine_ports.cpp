// What the shell's sources that do not see the engine's context reach of it
// (the engine state's runtime and proxy state, the timer commands' ports),
// built here from the state.

#include "app/commands/engine_state.hpp"
#include "app/commands/timers.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"

namespace keldmark_lib::commands
{

std::shared_ptr<rozuz_ovezoz::engine::task_runtime::TaskRuntime> managed::task_runtime(const EngineState& engine)
{
    return engine.context.runtime;
}

std::shared_ptr<rozuz_ovezoz::proxy_state::ProxyState> managed::proxy_state(const EngineState& engine)
{
    return engine.context.proxy_state;
}

timers::TimersPorts timers::timers_ports(const managed::EngineState& engine)
{
    return TimersPorts{
        .run_now = engine.context.timer_run_now,
        .clock = rozuz_ovezoz::engine::ports::clock_ports(engine.context),
    };
}

} // namespace keldmark_lib::commands
