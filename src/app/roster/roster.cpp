/*
 * Stores the roster as one JSON file per character and reads, lists, adds, changes and removes
 * those files. The file name is the id plus a suffix, and a record that names another id is not
 * accepted as part of the roster. Adding, changing and removing check the id first, then take the
 * settings lock, and only then look at the disk and write, so that what they checked still holds
 * at the write. Listing takes no lock; it skips files it can't use and returns the rest in a fixed
 * order.
 */
#include "app/roster/roster.hpp"

#include <algorithm>
#include <chrono>

#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/settings/files.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace keldmark_lib::roster
{

namespace
{

namespace rr = common::record_reader;

constexpr std::string_view RECORD_LABEL = "roster record";
constexpr std::string_view JSON_SUFFIX = ".json";
// These have to match the keys `roster_entry_json` writes, or the roster could not read back its
// own files.
constexpr std::string_view FIELDS[] = {"id", "nick", "secure", "addedAt"};

rr::Result<RosterEntry> parse_entry(std::string_view text)
{
    auto value = rr::parse_strict(text);
    if (!value)
    {
        return std::unexpected(value.error());
    }
    // The file holds the object form only, never the positional one.
    if (!value->is_object())
    {
        return std::unexpected(rr::invalid_type(*value, "struct RosterEntry"));
    }
    auto record = rr::Record::open(*value, FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // `required` hands back plain values, so whether a field was missing or of the wrong type
    // shows only in the answer of `finish`; the entry must not be used before that.
    RosterEntry entry{
        .id = record->required("id", rr::read_text),
        .nick = record->required("nick", rr::read_text),
        .secure = record->required("secure", rr::read_bool),
        .added_at = record->required("addedAt", rr::read_integer<std::uint64_t>),
    };
    return record->finish(std::move(entry));
}

// Milliseconds since the system clock's epoch. A clock set before it gives 0: cast to unsigned, -1
// would become 18446744073709551615 and sort the entry last.
std::uint64_t now_ms()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string trimmed(std::string_view text)
{
    return std::string(ruzad_ived::page::text::trim(text));
}

// This is the lock the migration takes as well, so edits and the move keep out of each other's
// way. The caller holds it for as long as it keeps the returned value.
std::expected<platform::system::file_lock::LockFile, std::string> lock_roster(const std::filesystem::path& data_folder)
{
    auto lock = rozuz_ovezoz::settings::files::lock_config_file(data_folder);
    if (!lock)
    {
        return std::unexpected("roster: " + lock.error());
    }
    return std::move(*lock);
}

// Tells only that something is at the path, not that it parses, so a damaged record still occupies
// its id.
bool metadata_readable(const std::filesystem::path& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::status(path, ignored));
}

} // namespace

// The id becomes a file name, so dots and slashes must stay out: "knight_01" passes, while "../x"
// and the empty string do not. Each byte is tested by itself, which rules out non-ASCII letters
// too.
bool is_roster_id(std::string_view id)
{
    return !id.empty() && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// The id "knight_01" gives "knight_01.json" in the roster folder. Nothing is looked up on disk, so
// success does not mean that the character exists.
std::expected<std::filesystem::path, std::string> roster_entry_path(
    const std::filesystem::path& data_folder,
    std::string_view id)
{
    if (!is_roster_id(id))
    {
        // Quoted, so that a blank, a quote or a line break in the id shows.
        return std::unexpected("invalid character id: " + common::debug_text::quoted(id));
    }
    return data_folder / ROSTER_FOLDER / (std::string(id) + std::string(JSON_SUFFIX));
}

// The ordered type keeps the keys in the order they are set here.
nlohmann::ordered_json roster_entry_json(const RosterEntry& entry)
{
    nlohmann::ordered_json out;
    out["id"] = entry.id;
    out["nick"] = entry.nick;
    out["secure"] = entry.secure;
    out["addedAt"] = entry.added_at;
    return out;
}

// Tells apart three outcomes: an entry, no entry, and a read error. No entry covers a missing file
// as well as one that is too long or does not parse, so a caller that must know whether the file
// exists has to test that itself. The first two of those causes and the third are logged here; a
// read error is left to the caller.
std::expected<std::optional<RosterEntry>, std::error_code> read_roster_record(const std::filesystem::path& file)
{
    auto read = common::bounded_read::read_file_bounded(file, ROSTER_FILE_CAP);
    if (!read)
    {
        if (read.error() == std::errc::no_such_file_or_directory)
        {
            common::log::info(RECORD_LOG_TARGET, "no persisted {} (first run); starting empty", RECORD_LABEL);
            return std::nullopt;
        }
        return std::unexpected(read.error());
    }
    if (read->exceeds)
    {
        common::log::warn(
            RECORD_LOG_TARGET,
            "{} parse failed: file is longer than {} bytes; starting empty",
            RECORD_LABEL,
            ROSTER_FILE_CAP);
        return std::nullopt;
    }
    auto entry = parse_entry(read->bytes);
    if (!entry)
    {
        common::log::warn(
            RECORD_LOG_TARGET,
            "{} parse failed: {}; starting empty",
            RECORD_LABEL,
            entry.error().message);
        return std::nullopt;
    }
    return std::move(*entry);
}

// Collects problems with reading the folder or a file as warnings for the caller, while records
// that don't parse are logged by `read_roster_record` and don't appear there. A missing folder is
// an empty roster without a warning.
RosterScan scan_roster_folder(const std::filesystem::path& data_folder)
{
    RosterScan scan;
    const std::filesystem::path folder = data_folder / ROSTER_FOLDER;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
    {
        if (error != std::errc::no_such_file_or_directory)
        {
            scan.warnings.push_back("can't list " + folder.string() + ": " + error.message());
        }
        return scan;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(error))
    {
        if (error)
        {
            // A failed step ends the listing; what was read so far stays.
            scan.warnings.push_back("can't list " + folder.string() + ": " + error.message());
            break;
        }
        const std::string name = it->path().filename().string();
        if (!name.ends_with(JSON_SUFFIX))
        {
            continue;
        }
        // "knight_01.json" has 14 characters, and taking off the 5 of the suffix leaves
        // "knight_01". A file named just ".json" leaves an empty stem, which the id rule refuses.
        const std::string stem = name.substr(0, name.size() - JSON_SUFFIX.size());
        // The id rule allows ASCII only, so a name that passes is valid text too.
        if (!is_roster_id(stem))
        {
            continue;
        }
        auto entry = read_roster_record(it->path());
        if (!entry)
        {
            scan.warnings.push_back("can't read " + name + ": " + entry.error().message());
            continue;
        }
        if (!*entry)
        {
            continue;
        }
        // A record copied to a second file name would otherwise put the same id into the list
        // twice.
        if ((*entry)->id != stem)
        {
            common::log::warn(
                LOG_TARGET,
                "roster: {} names id {} — skipped",
                name,
                common::debug_text::quoted((*entry)->id));
            continue;
        }
        scan.entries.push_back(std::move(**entry));
    }
    // The order must not depend on how the file system lists the folder, so equal times fall back
    // to the id: (5, "b"), (5, "a"), (3, "z") come out as "z", "a", "b". Ids are unique here, as
    // each equals its file's stem.
    std::ranges::stable_sort(scan.entries, [](const RosterEntry& a, const RosterEntry& b) {
        if (a.added_at != b.added_at)
        {
            return a.added_at < b.added_at;
        }
        return a.id < b.id;
    });
    return scan;
}

std::vector<RosterEntry> load_roster(const std::filesystem::path& data_folder)
{
    RosterScan scan = scan_roster_folder(data_folder);
    for (const std::string& warning : scan.warnings)
    {
        common::log::warn(LOG_TARGET, "roster: {}", warning);
    }
    return std::move(scan.entries);
}

// Compares trimmed and lower-cased nicks, so " Aria " and "aria" clash. The entry with the given
// id is left out, which lets a character keep its own nick or change only its case.
bool roster_nick_taken(std::span<const RosterEntry> entries, std::string_view nick, std::string_view id)
{
    const std::string wanted = ruzad_ived::page::names::lower_case(ruzad_ived::page::text::trim(nick));
    return std::ranges::any_of(entries, [&](const RosterEntry& entry) {
        return entry.id != id &&
               ruzad_ived::page::names::lower_case(ruzad_ived::page::text::trim(entry.nick)) == wanted;
    });
}

// Takes no lock itself: the functions that edit the roster hold it around this call, and the
// migration writes into its own temporary folder.
std::expected<void, std::string> write_roster_record(const std::filesystem::path& file, const RosterEntry& entry)
{
    std::string text;
    text.reserve(128);
    // Written compactly on one line, with non-ASCII text kept as it is. The `replace` handler puts
    // a replacement character in place of invalid UTF-8, where the default one would throw.
    text = roster_entry_json(entry).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    auto written = common::atomic_file::write_file_atomic(file, text);
    if (!written)
    {
        const std::string error = written.error().text();
        common::log::warn(RECORD_LOG_TARGET, "{} persist failed: {}", RECORD_LABEL, error);
        return std::unexpected(error);
    }
    return {};
}

// Answers the entry as stored, with the trimmed nick and its time. The id and the nick are checked
// before the lock, so input that can't succeed doesn't wait for it.
std::expected<RosterEntry, std::string> add_roster_entry(
    const std::filesystem::path& data_folder,
    std::string_view id,
    std::string_view nick,
    bool secure)
{
    auto path = roster_entry_path(data_folder, id);
    if (!path)
    {
        return std::unexpected(std::move(path.error()));
    }
    std::string clean_nick = trimmed(nick);
    if (clean_nick.empty())
    {
        return std::unexpected(std::string("empty nick"));
    }
    // Held until the return: without it two copies of the program could both find a nick free and
    // both write it.
    auto lock = lock_roster(data_folder);
    if (!lock)
    {
        return std::unexpected(std::move(lock.error()));
    }
    // Any file at the path blocks the id, even one that does not parse, so adding does not replace
    // an existing record.
    if (metadata_readable(*path))
    {
        return std::unexpected(std::string("duplicate-id"));
    }
    // The roster is read afresh under the lock, so nicks added while waiting for it count as well.
    if (roster_nick_taken(load_roster(data_folder), clean_nick, id))
    {
        return std::unexpected(std::string("duplicate-nick"));
    }
    RosterEntry entry{.id = std::string(id), .nick = std::move(clean_nick), .secure = secure, .added_at = now_ms()};
    if (auto written = write_roster_record(*path, entry); !written)
    {
        return std::unexpected(std::move(written.error()));
    }
    common::log::info(LOG_TARGET, "roster: added {} ({})", entry.nick, entry.id);
    return entry;
}

// Changes only the members set in the patch. The id and the time of adding are kept, so the
// character holds its place in the list. A patch with nothing set still rewrites the file.
std::expected<RosterEntry, std::string> update_roster_entry(
    const std::filesystem::path& data_folder,
    std::string_view id,
    const RosterPatch& patch)
{
    auto path = roster_entry_path(data_folder, id);
    if (!path)
    {
        return std::unexpected(std::move(path.error()));
    }
    auto lock = lock_roster(data_folder);
    if (!lock)
    {
        return std::unexpected(std::move(lock.error()));
    }
    // Tested separately because `read_roster_record` gives the same empty answer for a missing
    // file and a damaged one, and the two get different errors here.
    if (!metadata_readable(*path))
    {
        return std::unexpected(std::string("not-found"));
    }
    const std::string unreadable = "roster: " + std::string(id) + ".json is unreadable";
    auto read = read_roster_record(*path);
    if (!read)
    {
        common::log::warn(
            RECORD_LOG_TARGET,
            "{} open failed: {}; starting empty",
            RECORD_LABEL,
            read.error().message());
        return std::unexpected(unreadable);
    }
    // A file naming another id is not part of the roster: it is not rewritten.
    if (!*read || (*read)->id != id)
    {
        return std::unexpected(unreadable);
    }
    RosterEntry entry = std::move(**read);
    // The patch is applied to a copy in memory, so a refused nick returns before the write and the
    // stored secure flag stays as it was too.
    if (patch.nick)
    {
        std::string clean_nick = trimmed(*patch.nick);
        if (clean_nick.empty())
        {
            return std::unexpected(std::string("empty nick"));
        }
        if (roster_nick_taken(load_roster(data_folder), clean_nick, id))
        {
            return std::unexpected(std::string("duplicate-nick"));
        }
        entry.nick = std::move(clean_nick);
    }
    if (patch.secure)
    {
        entry.secure = *patch.secure;
    }
    if (auto written = write_roster_record(*path, entry); !written)
    {
        return std::unexpected(std::move(written.error()));
    }
    return entry;
}

// The record is not read first, so one that does not parse can be removed as well and its id
// becomes free again.
std::expected<void, std::string> remove_roster_entry(const std::filesystem::path& data_folder, std::string_view id)
{
    auto path = roster_entry_path(data_folder, id);
    if (!path)
    {
        return std::unexpected(std::move(path.error()));
    }
    auto lock = lock_roster(data_folder);
    if (!lock)
    {
        return std::unexpected(std::move(lock.error()));
    }
    std::error_code error;
    // For a file that is not there this gives false without an error, so removing an unknown
    // character succeeds and only a real removal is logged.
    const bool removed = std::filesystem::remove(*path, error);
    if (error)
    {
        return std::unexpected("roster: can't remove " + path->string() + ": " + error.message());
    }
    if (removed)
    {
        common::log::info(LOG_TARGET, "roster: removed {}", id);
    }
    return {};
}

} // namespace keldmark_lib::roster
