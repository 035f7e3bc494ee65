#pragma once

// The machinery every per-character record file shares: where a character's
// file lies, append-only JSON-lines journals (append, trim check, reading)
// and whole-file JSON statistics (load or seed, persist, publish).
//
// A file's path is the data folder, the store's folder and the character key
// with the store's extension; the key comes only through `character_key`, so
// without a usable "VazidOdez" value nothing is read or written.
//
// Each store is one `JournalSpec` or `StatsSpec`, owned by the engine for its
// whole life. Journal appends run under the journal's own file mutex; a statistics
// store's whole update (load, change, persist, publish) runs under its
// labelled lock, which is always taken before a journal's file mutex.
//
// Thread: any; the file work runs inline in the calling task, under the lock.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/character_key.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"

namespace rozuz_ovezoz::records::journal
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::journal";
inline constexpr std::string_view UTIL_TARGET = "rozuz_ovezoz::util";
inline constexpr std::string_view STATS_TARGET = "rozuz_ovezoz::character_stats";

inline constexpr std::string_view JOURNAL_EXTENSION = ".jsonl";
inline constexpr std::string_view STATS_EXTENSION = ".json";
// A statistics file that did not parse goes aside under this suffix before
// the next write replaces it.
inline constexpr std::string_view CORRUPT_SUFFIX = ".corrupt";

// Same-file appends between two trim checks.
inline constexpr std::uint32_t TRIM_CHECK_EVERY = 500;
// Longer journal or statistics files are not read (the read fails with
// `std::errc::file_too_large`), so they are never rewritten either.
inline constexpr std::size_t JOURNAL_FILE_LIMIT = 256U * 1024U * 1024U;
inline constexpr std::size_t STATS_FILE_LIMIT = 16U * 1024U * 1024U;

// What a store needs of the engine; built by the composition root, faked by
// tests. Cheap to copy.
struct RecordPorts
{
    // The application data folder.
    std::filesystem::path data{};
    // The value of the session jar's first "VazidOdez" cookie, unchecked.
    std::function<std::optional<std::string>()> character_cookie{};
    std::shared_ptr<storage_health::StorageHealth> health{};
    events::event_sink::SharedEventSink sink{};
};

// The character's key, when the jar's cookie is a usable one.
[[nodiscard]] std::optional<character_key::CharacterKey> current_key(const RecordPorts& ports);

// <data>/<folder>/<key><extension>; creates nothing.
[[nodiscard]] std::filesystem::path record_path(
    const std::filesystem::path& data,
    const character_key::CharacterKey& key,
    std::string_view folder,
    std::string_view extension);

// The same for the session's character; none without a usable key.
[[nodiscard]] std::optional<std::filesystem::path> record_path(
    const RecordPorts& ports,
    std::string_view folder,
    std::string_view extension);

// ---- Journals ----------------------------------------------------------

struct JournalTrimState
{
    // The file of the last trim check; none before the first append.
    std::optional<std::filesystem::path> last_path{};
    std::uint32_t appends_since_check = 0; // saturating
};

// One journal; fixed but for its trim state. Not copyable.
struct JournalSpec
{
    std::optional<std::size_t> trim_limit{};
    std::string_view folder{};
    std::string_view label{};
    storage_health::StoreKind kind = storage_health::StoreKind::CharacterRecords;
    // Guards every write of the journal's files; a holder that threw leaves
    // it to the next taker without a word.
    std::mutex file_mutex{};
    JournalTrimState trim_state{};
};

// The encoded line of an entry, or the encoder's error text.
using LineEncoder = std::function<std::expected<std::string, std::string>()>;

// Appends one line (the encoder's text and a line feed) to the character's
// journal and runs the trim check. Success without a key, writing nothing.
// Errors: "serialize entry: <error>", "create dir <folder>: <error>",
// "open journal <path>: <error>", "append journal <path>: <error>".
[[nodiscard]] std::expected<void, std::string> append_journal_entry(
    JournalSpec& spec,
    const RecordPorts& ports,
    const LineEncoder& encode);

// One write of the whole of `line` to the file opened for appending (made
// 0600 when it is new; a link is not followed). Errors: whether the open
// failed, and the cause.
[[nodiscard]] std::expected<void, std::pair<bool, std::error_code>> append_line(
    const std::filesystem::path& path,
    std::string_view line);

// The step of `append_line_in_folder` that failed.
enum class AppendStep
{
    Folder,
    Open,
    Write,
};

// `append_line`, making the private folders above `path` only when the open
// finds them missing: a record written a few times a turn is not worth a walk
// up its folders each time. Errors: the step, and the cause (of a Folder
// step, for `path`'s folder).
[[nodiscard]] std::expected<void, std::pair<AppendStep, std::error_code>> append_line_in_folder(
    const std::filesystem::path& path,
    std::string_view line);

// True for a line of white space only.
[[nodiscard]] bool is_blank_line(std::string_view line) noexcept;

// The lines of a text split at line feeds (a carriage return before one
// dropped), blank lines left out; views into `text`.
[[nodiscard]] std::vector<std::string_view> journal_lines(std::string_view text);

// The file as text (invalid UTF-8 replaced by U+FFFD); empty for a missing
// file; the system's error otherwise.
[[nodiscard]] std::expected<std::string, std::error_code> read_journal_text(const std::filesystem::path& path);

// The same bytes as they are, for a reader that checks only the lines it
// reads (a line feed never belongs to an ill-formed sequence, so each line
// replaced alone reads as it would in the whole text replaced).
[[nodiscard]] std::expected<std::string, std::error_code> read_journal_bytes(const std::filesystem::path& path);

// The lines `journal_lines` gives, from the last to the first, while `visit`
// answers true.
template <class Visit>
void for_each_journal_line_backwards(std::string_view text, Visit&& visit)
{
    std::size_t end = text.size();
    bool last = true;
    while (true)
    {
        const void* found = end == 0 ? nullptr : ::memrchr(text.data(), '\n', end);
        const std::size_t feed = found == nullptr
                                     ? std::string_view::npos
                                     : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        std::string_view line = text.substr(begin, end - begin);
        if (!last && !line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        if (!is_blank_line(line) && !visit(line))
        {
            return;
        }
        if (feed == std::string_view::npos)
        {
            return;
        }
        end = feed;
        last = false;
    }
}

// The non-blank lines of the file in file order; a missing file gives none.
[[nodiscard]] std::expected<std::vector<std::string>, std::error_code> read_journal_lines(
    const std::filesystem::path& path);

// "<step> <path>: <system error>"
[[nodiscard]] std::string step_error(
    std::string_view step,
    const std::filesystem::path& path,
    const std::error_code& error);

// ---- Statistics --------------------------------------------------------

// The process-wide state of one statistics store.
template <class R>
struct StatsSlot
{
    bool loaded = false;
    std::filesystem::path path{};
    // The file could not be read: it is never written over.
    bool read_failed = false;
    // The file did not parse: it goes aside before the next write.
    bool keep_aside = false;
    R record{};
};

// One statistics store; fixed but for its slot. Not copyable.
template <class R>
struct StatsSpec
{
    std::string_view folder{};
    // Log lines and the lock's name.
    std::string_view label{};
    std::string_view event{};
    // The record's JSON text, or the writer's error.
    std::function<std::expected<std::string, std::string>(const R&)> encode{};
    // One record from the file's text; `null` reads as none for a seeded store.
    std::function<std::expected<std::optional<R>, std::string>(std::string_view)> parse{};
    // The event's payload.
    std::function<nlohmann::json(const R&)> payload_view{};
    // What a store without a usable file starts from; none: the empty record.
    std::function<std::expected<R, std::string>(const RecordPorts&)> seed{};
    // A second view published under `derived_event` when it changes.
    std::function<nlohmann::json(const R&)> derived_view{};
    std::string_view derived_event{};
    locks::Mutex<StatsSlot<R>> slot{};
};

template <class R>
[[nodiscard]] locks::MutexGuard<StatsSlot<R>> lock_stats(StatsSpec<R>& spec)
{
    return locks::lock_named(spec.slot, spec.label);
}

namespace detail
{

enum class StatsRead
{
    Text,
    Missing,
    Failed,
};

// Reads the statistics file; logs and reports an unreadable one.
std::pair<StatsRead, std::string> read_stats_file(
    std::string_view label,
    const RecordPorts& ports,
    const std::filesystem::path& path);

// Writes `text` to `path`, first moving a file that did not parse aside;
// logs and reports what fails. False when the file keeps its old content.
bool write_stats_file(
    std::string_view label,
    const RecordPorts& ports,
    const std::filesystem::path& path,
    bool keep_aside,
    std::string_view text);

} // namespace detail

// Writes the slot's record to its path unless the file could not be read.
// False when the file does not hold the record.
template <class R>
bool persist_stats(StatsSpec<R>& spec, StatsSlot<R>& slot, const RecordPorts& ports)
{
    if (slot.read_failed)
    {
        common::log::debug(storage_health::LOG_TARGET, "{}: not saving — the file couldn't be read", spec.label);
        return false;
    }
    auto text = spec.encode(slot.record);
    if (!text)
    {
        common::log::warn(UTIL_TARGET, "{} serialize failed: {}", spec.label, text.error());
        return false;
    }
    if (!detail::write_stats_file(spec.label, ports, slot.path, slot.keep_aside, *text))
    {
        return false;
    }
    slot.keep_aside = false;
    return true;
}

// Makes the slot hold the record of the file at `path` (or the seed, or the
// empty record). With the lock held.
template <class R>
void warm_stats(StatsSpec<R>& spec, StatsSlot<R>& slot, const RecordPorts& ports, const std::filesystem::path& path)
{
    if (slot.loaded && slot.path == path)
    {
        return;
    }
    auto [read, text] = detail::read_stats_file(spec.label, ports, path);
    bool read_failed = read == detail::StatsRead::Failed;
    bool keep_aside = false;
    std::optional<R> record;
    if (read == detail::StatsRead::Text)
    {
        auto parsed = spec.parse(text);
        if (!parsed)
        {
            common::log::warn(UTIL_TARGET, "{} parse failed: {}; starting empty", spec.label, parsed.error());
            keep_aside = true;
        }
        else
        {
            record = std::move(*parsed);
        }
    }
    slot.loaded = true;
    slot.path = path;
    slot.keep_aside = keep_aside;
    if (record)
    {
        slot.read_failed = false;
        slot.record = std::move(*record);
        return;
    }
    if (!spec.seed)
    {
        slot.read_failed = read_failed;
        slot.record = R{};
        return;
    }
    auto seeded = spec.seed(ports);
    if (!seeded)
    {
        common::log::warn(STATS_TARGET, "{}: seed failed: {}; blank until restart", spec.label, seeded.error());
        slot.read_failed = true;
        slot.record = R{};
        return;
    }
    slot.read_failed = read_failed;
    slot.record = std::move(*seeded);
    (void)persist_stats(spec, slot, ports);
}

// Emits the store's event with the payload view of the slot's record.
template <class R>
void emit_stats(const StatsSpec<R>& spec, const StatsSlot<R>& slot, events::event_sink::EventSink& sink)
{
    nlohmann::json payload = spec.payload_view ? spec.payload_view(slot.record) : nlohmann::json(nullptr);
    sink.emit(spec.event, std::move(payload));
}

// The update protocol of every writer: under the store's lock, load, apply
// `change` (true when it altered the record), then persist and publish.
// Without a key nothing happens and false is answered; else what `change`
// answered.
template <class R, class Change>
bool update_stats(StatsSpec<R>& spec, const RecordPorts& ports, Change&& change)
{
    auto path = record_path(ports, spec.folder, STATS_EXTENSION);
    if (!path)
    {
        return false;
    }
    auto slot = lock_stats(spec);
    warm_stats(spec, *slot, ports, *path);
    std::optional<nlohmann::json> before;
    if (spec.derived_view)
    {
        before = spec.derived_view(slot->record);
    }
    const bool changed = change(slot->record);
    if (changed)
    {
        persist_stats(spec, *slot, ports);
        emit_stats(spec, *slot, *ports.sink);
    }
    if (before)
    {
        nlohmann::json after = spec.derived_view(slot->record);
        if (after != *before)
        {
            ports.sink->emit(spec.derived_event, std::move(after));
        }
    }
    return changed;
}

// A copy of the character's record, or the empty record without a key.
template <class R>
[[nodiscard]] R read_stats(StatsSpec<R>& spec, const RecordPorts& ports)
{
    auto path = record_path(ports, spec.folder, STATS_EXTENSION);
    if (!path)
    {
        return R{};
    }
    auto slot = lock_stats(spec);
    warm_stats(spec, *slot, ports, *path);
    return slot->record;
}

// Deletes the character's file (a missing one counts as deleted) and makes
// the slot hold its empty record; without a key the slot holds nothing.
// `announce` runs under the lock, after the change. Error: "remove <path>:
// <error>", with nothing changed and nothing announced.
template <class R, class Announce>
[[nodiscard]] std::expected<void, std::string> clear_stats(
    StatsSpec<R>& spec,
    const RecordPorts& ports,
    Announce&& announce)
{
    auto slot = lock_stats(spec);
    const auto path = record_path(ports, spec.folder, STATS_EXTENSION);
    if (!path)
    {
        slot->loaded = false;
    }
    else
    {
        std::error_code error;
        std::filesystem::remove(*path, error);
        if (error && error != std::errc::no_such_file_or_directory)
        {
            return std::unexpected("remove " + path->string() + ": " + error.message());
        }
        slot->loaded = true;
        slot->path = *path;
        slot->read_failed = false;
        slot->keep_aside = false;
        slot->record = R{};
    }
    announce();
    return {};
}

} // namespace rozuz_ovezoz::records::journal
