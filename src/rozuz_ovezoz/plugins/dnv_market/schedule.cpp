/*
 * Turns settings messages and sweep answers into one deadline, without reading a clock: the caller
 * passes `now` in. The scheduler waits until due(), feeds messages that arrive between sweeps to
 * on_settings and calls on_sweep_done after a sweep.
 */
#include "rozuz_ovezoz/plugins/dnv_market/schedule.hpp"

#include <limits>

namespace rozuz_ovezoz::plugins::dnv_market
{

bool is_active(const DnvMarketSettings& settings)
{
    return settings.enabled && settings.max_spend > 0;
}

std::optional<DnvMarketSettings> read_settings_message(const nlohmann::json& message)
{
    if (!message.is_object())
    {
        return std::nullopt;
    }
    const auto config = message.find("Config");
    if (config == message.end() || !config->is_object())
    {
        return std::nullopt;
    }
    const auto whole = [&config](const char* key, std::uint64_t max) -> std::optional<std::uint64_t> {
        const auto found = config->find(key);
        if (found == config->end() || !found->is_number_integer())
        {
            return std::nullopt;
        }
        // The sign is checked before the unsigned read, since -1 would otherwise wrap to the
        // largest 64-bit value and pass as a spend cap.
        if (!found->is_number_unsigned() && found->get<std::int64_t>() < 0)
        {
            return std::nullopt;
        }
        const auto value = found->get<std::uint64_t>();
        return value <= max ? std::optional(value) : std::nullopt;
    };
    const auto spend = whole("max_spend", std::numeric_limits<std::uint64_t>::max());
    // This limit keeps the cast to 32 bits below lossless: 4294967295 is accepted, 4294967296
    // rejects the whole message.
    const auto interval = whole("interval_minutes", std::numeric_limits<std::uint32_t>::max());
    const auto enabled = config->find("enabled");
    if (!spend || !interval || enabled == config->end() || !enabled->is_boolean())
    {
        return std::nullopt;
    }
    return DnvMarketSettings{
        .max_spend = *spend,
        .interval_minutes = static_cast<std::uint32_t>(*interval),
        .enabled = enabled->get<bool>()};
}

rt::Instant saturating_add(rt::Instant now, std::chrono::seconds delay)
{
    // The delay is compared with the time left on the clock before adding, because the sum itself
    // could overflow.
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(rt::Instant::max() - now);
    if (delay >= room)
    {
        return rt::Instant::max();
    }
    return now + delay;
}

void DnvSchedule::on_settings(rt::Instant now, const DnvMarketSettings& next)
{
    const bool was_active = is_active(settings);
    settings = next;
    // Only the change from inactive to active moves the deadline. A new interval sent while active
    // takes effect after the next sweep.
    if (!was_active && is_active(settings))
    {
        deadline = saturating_add(now, FIRST_SWEEP);
    }
}

void DnvSchedule::on_sweep_done(rt::Instant now, bool retry_soon)
{
    deadline = retry_soon ? saturating_add(now, RETRY_SWEEP)
                          : saturating_add(now, std::chrono::minutes(settings.interval_minutes));
}

rt::Instant DnvSchedule::due() const
{
    // An old deadline may remain while inactive, so it is hidden here; on_settings overwrites it
    // on reactivation.
    return is_active(settings) ? deadline : rt::never();
}

} // namespace rozuz_ovezoz::plugins::dnv_market
