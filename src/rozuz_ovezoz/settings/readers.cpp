/*
 * Turns stored JSON into typed records, so that callers get a usable value where a parse error
 * would otherwise reach them. Each reader takes a copy of a section or member from the settings
 * store and parses that copy. The notification and Telegram readers share one generic path that
 * falls back to a default record, while the heal elixir reader passes a master switch first and
 * answers none.
 */
#include "rozuz_ovezoz/settings/readers.hpp"

#include <string_view>

#include "common/log.hpp"

namespace rozuz_ovezoz::settings::readers
{

namespace he = ruzad_ived::plugins::doctor::settings::heal_elixir;
namespace nt = ruzad_ived::plugins::notifications::settings::notifications;

namespace
{

// `Record` comes from the parser's own result type, which must offer `value_type` and an error
// with a `message`; the record itself must be default-constructible.
template <class Parse>
auto read_section(PlayerSettings& player, std::string_view section, Parse parse)
{
    using Record = typename std::invoke_result_t<Parse, const nlohmann::json&>::value_type;
    auto value = read_player_section(player, section);
    if (!value)
    {
        return Record{};
    }
    auto record = parse(*value);
    if (!record)
    {
        common::log::warn(LOG_TARGET, "player_settings: malformed `{}` slice: {}", section, record.error().message);
        return Record{};
    }
    return std::move(*record);
}

} // namespace

nt::NotificationsSettings read_notifications_settings(PlayerSettings& player)
{
    return read_section(player, "notifications", nt::parse_notifications_settings);
}

nt::TelegramSettings read_telegram_settings(PlayerSettings& player)
{
    return read_section(player, "telegram", nt::parse_telegram_settings);
}

std::optional<he::HealElixirConfig> read_heal_elixir_settings(GlobalSettings& global, PlayerSettings& player)
{
    // A character value of another type, say the string "off", counts as unset and leaves the
    // choice to the global document.
    auto master = read_player_setting(player, "doctor", "autoHealEnabled");
    if (!master || !master->is_boolean())
    {
        master = read_global_setting(global, "doctor", "autoHealEnabled");
    }
    // Testing the type first matters because `get<bool>` throws on a non-boolean.
    if (master && master->is_boolean() && !master->get<bool>())
    {
        return std::nullopt;
    }
    auto value = read_player_setting(player, "doctor", "healElixir");
    if (!value)
    {
        return std::nullopt;
    }
    auto config = he::parse_heal_elixir_config(*value);
    if (!config)
    {
        common::log::warn(
            LOG_TARGET,
            "player_settings: malformed `doctor.healElixir` sub-slice: {}",
            config.error().message);
        return std::nullopt;
    }
    return he::usable_heal_elixir(std::move(*config));
}

} // namespace rozuz_ovezoz::settings::readers
