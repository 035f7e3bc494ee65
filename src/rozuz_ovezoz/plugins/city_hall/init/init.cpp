// The city hall plugin's set-up: the watch task over the settings push's
// channel, fetching from the service host and announcing through the user
// notices.

#include <utility>

#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_notices.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/city_hall/watch.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/tasks/channels.hpp"

namespace rozuz_ovezoz::plugins
{

// Takes the settings push's receiver out of the context, which can be done once, builds the
// watch's ports and starts its task. The service ports and the context are captured by value, so
// the callbacks don't depend on this call's reference staying valid.
void city_hall_init(engine::context::EngineContext& context)
{
    auto events = tasks::channels::take_receiver(*context.city_hall, "city hall init runs once");
    city_hall::WatchPorts ports{
        .fetch = [service = engine::service_ports(context)](
                     std::uint8_t city) { return city_hall::fetch_known_city_hall(service, city); },
        .announce =
            [context](std::string item, std::uint8_t city) mutable {
                rozuz_ovezoz::notices::notifications::dispatch_notification(
                    context,
                    ruzad_ived::plugins::notifications::notice::CityHallLot{std::move(item), city});
            },
        .period = city_hall::WATCH_PERIOD,
    };
    // The closure owns the ports. The watch keeps only a reference to them, so they have to live
    // in the task until city_hall_watch returns.
    context.runtime->spawn(
        "city-hall-watch",
        [ports = std::move(ports),
         events = std::move(events),
         stop = engine::context::stop_token_of(context)]() mutable {
            city_hall::city_hall_watch(ports, std::move(events), stop);
        });
}

} // namespace rozuz_ovezoz::plugins
