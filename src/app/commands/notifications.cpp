#include "app/commands/notifications.hpp"

#include <array>
#include <utility>

#include "common/record_reader.hpp"
#include "rozuz_ovezoz/notifications.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"

namespace keldmark_lib::commands::notifications
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace nt = ruzad_ived::plugins::notifications;
namespace rr = common::record_reader;
namespace engine_notices = rozuz_ovezoz::notifications;

Answer sample(ManagedState& state, nlohmann::json& args, std::string_view name, bool test)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto kind = command::text_arg(args, name, "kind");
    if (!kind)
    {
        return std::unexpected(std::move(kind.error()));
    }
    auto raised = engine_notices::sample_notification((*engine)->context, **kind, test);
    if (!raised)
    {
        return std::unexpected(std::move(raised.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer send_notification(ManagedState& state, nlohmann::json args)
{
    return sample(state, args, "send_notification", false);
}

Answer test_notification(ManagedState& state, nlohmann::json args)
{
    return sample(state, args, "test_notification", true);
}

Answer test_sound(ManagedState& state, nlohmann::json args)
{
    auto engine = managed::engine(state, "test_sound");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto value = command::value_arg(args, "test_sound", "cue");
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    auto cue = read_cue(**value);
    if (!cue)
    {
        return std::unexpected(command::invalid_args("test_sound", "cue", cue.error()));
    }
    auto& context = (*engine)->context;
    const auto settings = context.player_settings
                              ? rozuz_ovezoz::settings::readers::read_notifications_settings(*context.player_settings)
                              : ruzad_ived::settings::notifications::NotificationsSettings{};
    engine_notices::play_cue_now(context, *cue, engine_notices::custom_cue_file(context, settings, *cue));
    return nlohmann::ordered_json(nullptr);
}

constexpr NotificationCommand COMMANDS[] = {
    {"send_notification", send_notification},
    {"test_notification", test_notification},
    {"test_sound", test_sound},
};

} // namespace

std::expected<nt::SoundCue, std::string> read_cue(const nlohmann::json& value)
{
    std::string text;
    if (value.is_object())
    {
        if (value.size() != 1)
        {
            return std::unexpected(rr::invalid_type(value, "map with a single key").message);
        }
        if (!value.begin()->is_null())
        {
            return std::unexpected(rr::invalid_type(*value.begin(), "unit variant").message);
        }
        text = value.begin().key();
    }
    else if (value.is_string())
    {
        text = value.get<std::string>();
    }
    else
    {
        return std::unexpected(rr::invalid_type(value, "string or map").message);
    }
    if (auto cue = nt::sound_cue_named(text))
    {
        return *cue;
    }
    return std::unexpected(rr::unknown_variant(text, nt::SOUND_CUE_NAMES).message);
}

std::span<const NotificationCommand> notification_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::notifications
