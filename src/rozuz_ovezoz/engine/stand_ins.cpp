#include "rozuz_ovezoz/engine/stand_ins.hpp"

#include <utility>

#include "rozuz_ovezoz/plugins/movement/map_store.hpp"
#include "rozuz_ovezoz/plugins/movement_island/channel.hpp"

namespace rozuz_ovezoz::engine::stand_ins
{

records::GatheringData load_gathering_files(const std::filesystem::path&)
{
    return {};
}

void sweep_custom_sounds(const std::filesystem::path&, const std::filesystem::path&) {}

void sync_drivers(context::EngineContext& context)
{
    plugins::movement::map_store::sync_movement_map(context);
    plugins::movement_island::channel::push_island_config(context);
}

void frame_watchdog(context::EngineContext, std::chrono::nanoseconds) {}

void run_sequences(context::EngineContext context, rt::Receiver<records::DriverMessage> commands)
{
    const rt::StopToken stop = context::stop_token_of(context);
    while (commands.recv(stop))
    {}
}

} // namespace rozuz_ovezoz::engine::stand_ins
