/*
 * Keeps imported sound files under names made from their content and deletes old ones that have
 * gone out of use. Storing and sweeping hold the same lock file, so a sweep can't delete a file
 * between the store's look at it and its fresh time stamp. The sweep first picks files by age,
 * then reads the names out of the characters' settings, and removes the picked files that aren't
 * among them. The age limit covers the gap between storing a file and saving the settings that
 * name it.
 */
#include "rozuz_ovezoz/events/custom_sounds.hpp"

#include <set>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sys/stat.h>

#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace rozuz_ovezoz::events::custom_sounds
{

namespace fs = std::filesystem;
namespace sf = ruzad_ived::rules::sound_file;

namespace
{

constexpr std::string_view STORE_ERROR = "не удалось сохранить звук: ";

std::string store_failed(const fs::path& target, const std::string& error)
{
    common::log::warn(LOG_TARGET, "custom sounds: storing {}: {}", target.string(), error);
    return std::string(STORE_ERROR) + error;
}

// Sets the last-write time to now; the content and the access time stay.
std::expected<void, std::string> touch(const fs::path& path)
{
    // The first entry is the access time, the second the last-write time. With UTIME_OMIT and
    // UTIME_NOW the seconds are ignored, so the zeros don't set a date.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    {
        return std::unexpected(
            "touch " + path.string() + ": " + std::error_code(errno, std::generic_category()).message());
    }
    return {};
}

struct SweepStop
{
    std::string text;
};

// The files every character's settings name.
std::expected<std::set<std::string>, SweepStop> files_in_use(const fs::path& players)
{
    std::set<std::string> used;
    std::error_code error;
    // No players folder means that no character names a sound: the empty set is an answer, not a
    // failure, and leaves every old file open to removal.
    if (!fs::exists(players, error) && !error)
    {
        return used;
    }
    fs::directory_iterator entries(players, error);
    if (error)
    {
        return std::unexpected(SweepStop{"can't list the characters (" + error.message() + ")"});
    }
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error))
    {
        if (error)
        {
            return std::unexpected(SweepStop{"can't list the characters (" + error.message() + ")"});
        }
        const fs::path file = it->path() / "settings.json";
        auto read = common::bounded_read::read_file_bounded(file, SETTINGS_READ_LIMIT);
        if (!read)
        {
            // A folder without settings, or a plain file among the character folders, names no
            // sounds and is passed over. Another read error stops the sweep, since the unread
            // settings might name a file about to be deleted.
            if (read.error() == std::errc::no_such_file_or_directory || read.error() == std::errc::not_a_directory)
            {
                continue;
            }
            return std::unexpected(SweepStop{"can't read " + file.string() + " (" + read.error().message() + ")"});
        }
        // A cut-off text could lack names, so a file past 16 << 20 = 16777216 bytes ends the sweep
        // instead of counting for the part that was read.
        if (read->exceeds)
        {
            return std::unexpected(SweepStop{"can't read " + file.string() + " (larger than the settings limit)"});
        }
        auto named = cues_named_in(read->bytes);
        if (!named)
        {
            return std::unexpected(SweepStop{"can't parse " + file.string()});
        }
        used.merge(*named);
    }
    return used;
}

} // namespace

// No value and an empty set are different answers: files_in_use gives up on the first, while the
// second, from settings without notifications or custom cues, just adds no names.
std::optional<std::set<std::string>> cues_named_in(std::string_view settings_text)
{
    // The settings store's own reader, with its depth limit.
    auto parsed = ruzad_ived::settings::parse_settings_document(settings_text);
    if (!parsed.is_document)
    {
        return std::nullopt;
    }
    std::set<std::string> named;
    const auto section = parsed.root.plugins.find("notifications");
    if (section == parsed.root.plugins.end() || !section->second.is_object())
    {
        return named;
    }
    const auto cues = section->second.find("customCues");
    if (cues == section->second.end())
    {
        return named;
    }
    for (const auto& slot : ruzad_ived::plugins::notifications::parse_custom_cues(*cues).slots)
    {
        if (slot)
        {
            // custom_cue_path builds the file name with the same encoder, so the sweep can compare
            // these strings with directory entries directly.
            named.insert(sf::hex_encode_32(*slot));
        }
    }
    return named;
}

fs::path custom_cue_path(const fs::path& data, const CueFile& file)
{
    return data / FOLDER / sf::hex_encode_32(file);
}

std::expected<CueFile, std::string> store_custom_cue(const fs::path& data, std::string_view bytes, SoundFormat format)
{
    CueFile file{.format = format, .digest = {}};
    crypto_hash_sha256(file.digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const fs::path target = custom_cue_path(data, file);

    auto lock = locks::lock_file_with_deadline(data / LOCK_FILE);
    if (!lock)
    {
        return std::unexpected(store_failed(target, lock.error().text));
    }
    std::error_code error;
    // The same bytes in the same format lead to the same target, so a file already there needs no
    // second write. Its new time stamp restarts the 24 hours, which leaves time to save settings
    // that name it.
    if (fs::symlink_status(target, error).type() == fs::file_type::regular)
    {
        if (auto touched = touch(target); !touched)
        {
            return std::unexpected(store_failed(target, touched.error()));
        }
        return file;
    }
    if (auto written = common::atomic_file::write_file_atomic(target, bytes); !written)
    {
        return std::unexpected(store_failed(target, written.error().text()));
    }
    common::log::info(LOG_TARGET, "custom sounds: stored {}", target.filename().string());
    return file;
}

void sweep_custom_sounds(const fs::path& data, const fs::path& players)
{
    const auto now = std::chrono::system_clock::now();
    const fs::path folder = data / FOLDER;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error)) || error)
    {
        return;
    }
    auto lock = locks::lock_file_with_deadline(data / LOCK_FILE);
    if (!lock)
    {
        common::log::warn(LOG_TARGET, "custom sounds: {}; not sweeping", lock.error().text);
        return;
    }
    fs::directory_iterator entries(folder, error);
    if (error)
    {
        return;
    }
    std::vector<fs::path> candidates;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error))
    {
        if (error)
        {
            break;
        }
        std::error_code entry_error;
        if (it->symlink_status(entry_error).type() != fs::file_type::regular || entry_error)
        {
            continue;
        }
        const auto written = it->last_write_time(entry_error);
        if (entry_error)
        {
            continue;
        }
        const auto at = std::chrono::file_clock::to_sys(written);
        // A time stamp in the future fails the first test, and the file stays. One written 23
        // hours ago stays too; at exactly 24 hours it becomes a candidate.
        if (at <= now && now - at >= SWEEP_MIN_AGE)
        {
            candidates.push_back(it->path());
        }
    }
    if (candidates.empty())
    {
        return;
    }
    auto used = files_in_use(players);
    if (!used)
    {
        common::log::warn(LOG_TARGET, "custom sounds: {}; not sweeping", used.error().text);
        return;
    }
    std::size_t removed = 0;
    for (const auto& path : candidates)
    {
        const std::string name = path.filename().string();
        // A name that split_at_dot turns down is removed without a look in the set.
        if (sf::split_at_dot(name) && used->contains(name))
        {
            continue;
        }
        std::error_code remove_error;
        // A false answer with no error means the file was already missing, hence the second log
        // text; neither case counts as removed.
        if (!fs::remove(path, remove_error) || remove_error)
        {
            common::log::warn(
                LOG_TARGET,
                "custom sounds: removing {}: {}",
                path.string(),
                remove_error ? remove_error.message() : std::string("already gone"));
            continue;
        }
        ++removed;
    }
    if (removed > 0)
    {
        common::log::info(LOG_TARGET, "custom sounds: removed {} unused file(s)", removed);
    }
}

} // namespace rozuz_ovezoz::events::custom_sounds
