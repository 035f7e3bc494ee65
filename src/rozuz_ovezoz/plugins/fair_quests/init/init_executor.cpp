// The fair quests executor's ports over the engine context.

#include "rozuz_ovezoz/engine/ports_executors.hpp"

namespace rozuz_ovezoz::engine
{

plugins::fair_quests::executor::FairQuestsPorts fair_quests_ports(engine::context::EngineContext& context)
{
    return plugins::fair_quests::executor::FairQuestsPorts{.session = session_ports(context)};
}

} // namespace rozuz_ovezoz::engine
