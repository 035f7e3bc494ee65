/*
 * Raises sample notices, plays a chosen cue and imports a player's sound file into the custom
 * sounds store. The commands rely on the declaration for checked arguments and on the engine's
 * ports for notices, settings and the data folder. An import runs in two parts: the command
 * settles the path and the folder, then a blocking job reads, checks and stores the file.
 */
#include "app/commands/notifications.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "app/commands/files.hpp"
#include "app/commands/picked_files.hpp"
#include "app/sound/sound.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/events/custom_sounds.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/settings/readers.hpp"

namespace keldmark_lib::commands::notifications
{

namespace
{

using command::Answer;
namespace nt = ruzad_ived::plugins::notifications;
namespace rr = common::record_reader;
namespace engine_notices = rozuz_ovezoz::notices::notifications;

using declared::Arg;
using declared::Call;
using declared::Type;

// A cue's reader, on any value but null.
std::string cue_refusal(const nlohmann::json& value)
{
    // Null is refused with a type message before `read_cue` sees it. For other values an empty
    // string means the cue is accepted, and anything else is the reason for refusal.
    if (value.is_null())
    {
        return rr::invalid_type(value, "a value").message;
    }
    auto cue = read_cue(value);
    return cue ? std::string() : std::move(cue.error());
}

constexpr Arg KIND_ARGS[] = {
    {.key = "kind", .type = Type::Text},
};

constexpr Arg CUE_ARGS[] = {
    {.key = "cue", .type = Type::Any, .check = cue_refusal},
};

// Both notice commands end here and differ only in `test`, so a change to the arguments or the
// error handling reaches both.
Answer sample(const Call& call, bool test)
{
    auto raised = engine_notices::sample_notification(call.engine->ports.notices, call.text("kind"), test);
    if (!raised)
    {
        return std::unexpected(std::move(raised.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer send_notification(const Call& call)
{
    return sample(call, false);
}

Answer test_notification(const Call& call)
{
    return sample(call, true);
}

Answer test_sound(const Call& call)
{
    // The dereferences rest on `cue_refusal` having accepted this same value through `read_cue`.
    const auto cue = *read_cue(*call.value("cue"));
    auto& ports = call.engine->ports;
    // Without player settings a default set stands in, so a cue can still be tried. The settings
    // matter here because the lookup of a custom file for the cue takes them.
    const auto settings = ports.player_settings
                              ? rozuz_ovezoz::settings::readers::read_notifications_settings(*ports.player_settings)
                              : ruzad_ived::plugins::notifications::settings::notifications::NotificationsSettings{};
    engine_notices::play_cue_now(ports.notices, cue, engine_notices::custom_cue_file(ports.notices, settings, cue));
    return nlohmann::ordered_json(nullptr);
}

// Forward: defined below, beside the rest of the import.
Answer import_custom_cue(const Call& call);

using declared::Needs;

constexpr Arg PATH_ARGS[] = {{.key = "path", .type = Type::Text}};

constexpr declared::Command COMMANDS[] = {
    {"import_custom_cue", Needs::Engine, PATH_ARGS, import_custom_cue},
    {"send_notification", Needs::Engine, KIND_ARGS, send_notification},
    {"test_notification", Needs::Engine, KIND_ARGS, test_notification},
    {"test_sound", Needs::Engine, CUE_ARGS, test_sound},
};

} // namespace

// Serves both as the check of the `cue` argument and as its reader, so a value that passes the
// check gives a cue in the handler too. An unknown name is refused with a message built from the
// list of known names.
std::expected<nt::SoundCue, std::string> read_cue(const nlohmann::json& value)
{
    auto named = command::variant_name(value);
    if (!named)
    {
        return std::unexpected(std::move(named.error()));
    }
    const std::string& text = *named;
    if (auto cue = nt::sound_cue_named(text))
    {
        return *cue;
    }
    return std::unexpected(rr::unknown_variant(text, nt::SOUND_CUE_NAMES).message);
}

// The tests run from cheap to costly: the extension, the limited read, then the decoding. Storing
// comes last, so a refused file leaves nothing in the store.
Answer import_custom_cue_file(const std::filesystem::path& data, const std::filesystem::path& path)
{
    namespace sf = ruzad_ived::rules::sound_file;
    const std::string file_name = path.filename().string();
    const auto dot = file_name.rfind('.');
    // "song.MP3" gives "MP3" and "a.b.ogg" gives "ogg". A name without a dot, ".." and a name
    // whose only dot comes first, such as ".mp3", give an empty extension.
    std::string extension =
        file_name == ".." || dot == std::string::npos || dot == 0 ? std::string() : file_name.substr(dot + 1);
    // Lowers only A to Z, so the result doesn't depend on the locale and bytes of other letters
    // stay as they are.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    std::optional<sf::SoundFormat> format;
    for (auto candidate : {sf::SoundFormat::Mp3, sf::SoundFormat::Wav, sf::SoundFormat::Ogg, sf::SoundFormat::Flac})
    {
        if (sf::extension(candidate) == extension)
        {
            format = candidate;
        }
    }
    if (!format)
    {
        return std::unexpected(std::string("звук должен быть в формате MP3, WAV, OGG или FLAC"));
    }
    auto bytes = files::read_file_limited(path, CUSTOM_CUE_LIMIT);
    if (!bytes)
    {
        return std::unexpected(std::move(bytes.error()));
    }
    // The decoded sound is thrown away; this only proves that the content is sound, so a text file
    // renamed to .mp3 is refused. The store gets the original bytes, with the format taken from
    // the extension.
    if (!sound::decode_bytes(*bytes))
    {
        return std::unexpected(std::string("не удалось распознать звук"));
    }
    auto stored = rozuz_ovezoz::events::custom_sounds::store_custom_cue(data, *bytes, *format);
    if (!stored)
    {
        return std::unexpected(std::move(stored.error()));
    }
    nlohmann::ordered_json out;
    // `file` is the hex form of what the store returned for the sound, while `name` keeps the
    // picked file's own name.
    out["file"] = sf::hex_encode_32(*stored);
    out["name"] = file_name;
    return out;
}

namespace
{

Answer import_custom_cue(const Call& call)
{
    auto& state = call.state;
    auto path = picked_files::chosen_path(state.app, call.text("path"));
    if (!path)
    {
        return std::unexpected(std::move(path.error()));
    }
    const auto& ports = call.engine->ports;
    if (!ports.notifications)
    {
        return std::unexpected(std::string("не удалось сохранить звук: нет папки данных"));
    }
    // Data folder and path are copied into the job, so it holds no reference to the engine or to
    // this call.
    auto data = ports.notifications->data;
    // The file work is the blocking pool's, never the command task's runtime.
    auto outcome =
        command::run_blocking([data = std::move(data), path = *path] { return import_custom_cue_file(data, path); });
    // Released before the outcome is looked at, so a failed import gives up the picked path just
    // as a successful one does.
    picked_files::release_opened(state.app, *path);
    // An error at this level means that the job itself failed, and it gets a prefix. Refusals from
    // the import sit inside the value and are passed on unchanged.
    if (!outcome)
    {
        return std::unexpected("не удалось сохранить звук: " + outcome.error());
    }
    return std::move(*outcome);
}

} // namespace

std::span<const declared::Command> notification_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::notifications
