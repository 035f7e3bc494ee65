#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/channels.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/slot_machine.hpp"

namespace rozuz_ovezoz::plugins
{

namespace
{

using engine::context::EngineContext;

constexpr std::string_view NOTIFICATIONS_TARGET = "rozuz_ovezoz::plugins::notifications";

// Takes the channel's receiver (a second take stops the program with
// `taken_text`) and spawns the task that stands in for its driver until the
// feature is built: it drains the channel, so senders never see it closed.
template <class T>
void start_draining_driver(
    EngineContext& context,
    engine::channels::DriverChannel<T>& channel,
    std::string_view task,
    std::string_view taken_text)
{
    auto receiver = engine::channels::take_receiver(channel, taken_text);
    context.runtime->spawn(
        std::string(task),
        [receiver = std::move(receiver), stop = engine::context::stop_token_of(context)]() mutable {
            while (receiver.recv(stop))
            {}
        });
}

} // namespace

void notifications_init(EngineContext&)
{
    common::log::info(NOTIFICATIONS_TARGET, "notifications plugin ready");
}

void clan_treasury_init(EngineContext&) {}

void init_craft(EngineContext& context)
{
    start_craft_driver(context);
    register_craft_page_callbacks(context);
}

void dnv_market_init(EngineContext& context)
{
    start_draining_driver(context, *context.dnv_market, "dnv-market", "dnv_market receiver taken exactly once at init");
}

void slot_machine_init(EngineContext& context)
{
    start_draining_driver(context, context.slot_machine->events, "slot-machine", "slot_machine init runs once");
}

} // namespace rozuz_ovezoz::plugins
