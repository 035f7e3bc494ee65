#include "rozuz_ovezoz/engine/stand_ins.hpp"

#include <utility>

namespace rozuz_ovezoz::engine::stand_ins
{

records::GatheringData load_gathering_files(const std::filesystem::path&)
{
    return {};
}

void sweep_custom_sounds(const std::filesystem::path&, const std::filesystem::path&) {}

void sync_drivers(context::EngineContext&) {}


void frame_watchdog(context::EngineContext, std::chrono::nanoseconds) {}

void run_sequences(context::EngineContext context, rt::Receiver<records::DriverMessage> commands)
{
    const rt::StopToken stop = context::stop_token_of(context);
    while (commands.recv(stop))
    {}
}

} // namespace rozuz_ovezoz::engine::stand_ins
