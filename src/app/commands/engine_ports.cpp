// What the shell's sources that do not include the engine's ports reach of
// them (the engine state's runtime and proxy state, the timer commands'
// ports), taken here from the state.

#include "app/commands/engine_state.hpp"
#include "app/commands/timers.hpp"

namespace keldmark_lib::commands
{

std::shared_ptr<rozuz_ovezoz::tasks::runtime::TaskRuntime> managed::task_runtime(const EngineState& engine)
{
    return engine.ports.runtime;
}

std::shared_ptr<rozuz_ovezoz::proxy_state::ProxyState> managed::proxy_state(const EngineState& engine)
{
    return engine.ports.proxy_state;
}

timers::TimersPorts timers::timers_ports(const managed::EngineState& engine)
{
    return TimersPorts{
        .run_now = engine.ports.timer_run_now,
        .clock = engine.ports.clock,
    };
}

} // namespace keldmark_lib::commands
