/*
 * Binds the announcement wait and the city defence join to handles from the engine context and
 * returns them as callbacks, which get the run and the step's record on each call.
 */
#include "rozuz_ovezoz/plugins/auto_siege/init/init_ports.hpp"

#include "rozuz_ovezoz/plugins/auto_siege/steps.hpp"

namespace rozuz_ovezoz::plugins::auto_siege::init_ports
{

rozuz_ovezoz::sequences::ports::FeatureSteps siege_steps(const engine::context::EngineContext& context)
{
    rozuz_ovezoz::sequences::ports::FeatureSteps steps;
    // The handle is read from the context once, here, so it must be set before this function is
    // called.
    steps.await_siege = [heard = context.siege_heard](
                            rozuz_ovezoz::sequences::waits::RunContext& run,
                            const ruzad_ived::plugins::sequences::records::AwaitSiege& step) {
        return rozuz_ovezoz::plugins::auto_siege::await_siege(run, step, *heard);
    };
    steps.join_city_defence = [battle = context.battle, estimate = context.request_estimate](
                                  rozuz_ovezoz::sequences::waits::RunContext& run,
                                  const ruzad_ived::plugins::sequences::records::JoinCityDefence& step) {
        return rozuz_ovezoz::plugins::auto_siege::join_city_defence(run, step, *battle, *estimate);
    };
    return steps;
}

} // namespace rozuz_ovezoz::plugins::auto_siege::init_ports
