#include "rozuz_ovezoz/plugins/battle_log/journal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/bounded_read.hpp"
#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "common/percent.hpp"
#include "common/record_reader.hpp"
#include "common/utf8.hpp"

namespace rozuz_ovezoz::plugins::battle_log::journal
{

namespace
{

namespace fs = std::filesystem;
namespace rr = common::record_reader;
namespace bj = battle_log::journal_events;

constexpr std::array<std::string_view, 12> KIND_NAMES = {
    "fight_started",
    "opponent_changed",
    "captcha",
    "stopped",
    "first_step_pause",
    "pause_skipped",
    "fight_paused",
    "fight_pause_lifted",
    "timed_resume_landed",
    "halted",
    "finished",
    "exp_capped",
};

constexpr std::string_view TALLY_FIELDS[] = {"stats", "last_fid"};
constexpr std::string_view STATS_FIELDS[] = {"wins", "losses", "draws", "enemies"};

using PageStats = ruzad_ived::plugins::battle::page::log::BattleStats;
using TallySlot = rozuz_ovezoz::records::journal::StatsSlot<BattleTally>;

namespace rj = rozuz_ovezoz::records::journal;

// The journal's last bytes kept in the mark: enough to find the place again
// in a journal trimmed since.
constexpr std::size_t MARK_TAIL = 256;
constexpr std::string_view MARK_FIELDS[] = {"tally", "bytes", "tail"};

rr::Result<PageStats> read_stats_record(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, STATS_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    PageStats stats{
        .wins = record->required("wins", rr::read_integer<std::uint64_t>),
        .losses = record->required("losses", rr::read_integer<std::uint64_t>),
        .draws = record->required("draws", rr::read_integer<std::uint64_t>),
        .enemies = record->required("enemies", rr::read_integer<std::uint64_t>),
    };
    return record->finish(stats);
}

bj::BattleStats payload_stats(const PageStats& stats)
{
    return {.wins = stats.wins, .losses = stats.losses, .draws = stats.draws, .enemies = stats.enemies};
}

std::string_view outcome_word(bj::Outcome outcome)
{
    switch (outcome)
    {
        case bj::Outcome::Victory:
            return "victory";
        case bj::Outcome::Defeat:
            return "defeat";
        case bj::Outcome::Draw:
            return "draw";
    }
    return "";
}

fs::path journal_of(const fs::path& tally_path)
{
    fs::path path = tally_path;
    path.replace_extension(std::string(rj::JOURNAL_EXTENSION));
    return path;
}

std::optional<TallyMark> read_mark(const fs::path& path)
{
    auto file = common::bounded_read::read_file_bounded(path, rj::STATS_FILE_LIMIT);
    if (!file || file->exceeds)
    {
        return std::nullopt;
    }
    return parse_tally_mark(file->bytes);
}

// The journal's size and its last bytes, read from its end alone (the whole
// journal runs to megabytes), once they are synced: a mark names only bytes a
// power loss keeps.
std::optional<std::pair<std::uint64_t, std::string>> journal_end(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
    {
        if (errno == ENOENT)
        {
            return std::pair<std::uint64_t, std::string>{0, {}};
        }
        return std::nullopt;
    }
    std::optional<std::pair<std::uint64_t, std::string>> out;
    struct stat info = {};
    if (::fdatasync(fd) == 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    {
        const auto size = static_cast<std::uint64_t>(info.st_size);
        std::string tail(static_cast<std::size_t>(std::min<std::uint64_t>(size, MARK_TAIL)), '\0');
        const auto at = static_cast<off_t>(size - tail.size());
        if (::pread(fd, tail.data(), tail.size(), at) == static_cast<ssize_t>(tail.size()))
        {
            out.emplace(size, std::move(tail));
        }
    }
    ::close(fd);
    return out;
}

// Written after the tally file, so a crash between the two leaves a mark of
// another text, and the tally is taken as it is: it had counted everything.
// False when the mark on disk does not tell of this tally.
bool write_mark(const TallySlot& slot, const rj::RecordPorts& ports)
{
    auto end = journal_end(journal_of(slot.path));
    if (!end)
    {
        return false;
    }
    const nlohmann::ordered_json mark{
        {"tally", encode_tally(slot.record)},
        {"bytes", end->first},
        {"tail", common::percent::percent_encode(end->second)},
    };
    return rj::detail::write_stats_file(TALLY_LABEL, ports, tally_mark_path(slot.path), false, mark.dump());
}

// Makes what the journal holds so far survive a power loss without the
// tally file.
bool sync_journal(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
    {
        return false;
    }
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    return synced;
}

// A write that fails leaves the tally to be written at the next change, as
// before, and no mark that speaks of a tally the file does not hold.
void persist_tally(BattleJournalStore& store, TallySlot& slot, const rj::RecordPorts& ports)
{
    if (!rj::persist_stats(store.tally, slot, ports))
    {
        store.tally_dirty = !slot.read_failed;
        store.tally_persisted_at.reset();
        return;
    }
    store.tally_dirty = false;
    store.tally_persisted_at = std::chrono::steady_clock::now();
    if (!write_mark(slot, ports))
    {
        store.tally_persisted_at.reset();
    }
}

// Folds in the journal's entries past the tally file's mark: the ones a
// crash kept from the file.
void catch_up(BattleJournalStore& store, TallySlot& slot, const rj::RecordPorts& ports)
{
    auto mark = read_mark(tally_mark_path(slot.path));
    if (!mark || mark->tally != encode_tally(slot.record))
    {
        write_mark(slot, ports);
        return;
    }
    auto journal = rj::read_journal_bytes(journal_of(slot.path));
    if (!journal)
    {
        // The counts lack the journal's tail: the tally and its mark stay as
        // they are on disk, for a start that can read it.
        common::log::warn(
            LOG_TARGET,
            "battle journal stats: the journal could not be read: {}",
            journal.error().message());
        slot.read_failed = true;
        return;
    }
    const auto from = counted_end(*journal, *mark);
    if (!from)
    {
        write_mark(slot, ports);
        return;
    }
    // The place is a byte offset, so the bytes are read raw and only the tail
    // past it is made valid text, as the journal's readers do.
    const std::string_view rest = std::string_view(*journal).substr(*from);
    const std::string cleaned = common::utf8::is_valid(rest) ? std::string() : common::utf8::sanitize(rest);
    std::size_t rows = 0;
    bool changed = false;
    for (std::string_view line : rj::journal_lines(cleaned.empty() ? rest : std::string_view(cleaned)))
    {
        ++rows;
        if (auto entry = bj::parse_battle_journal_line(line); entry && tally_entry(slot.record, *entry))
        {
            changed = true;
        }
    }
    if (rows > 0)
    {
        common::log::info(LOG_TARGET, "battle journal stats: counted {} journal rows past the tally file", rows);
    }
    if (changed)
    {
        persist_tally(store, slot, ports);
    }
    else if (*from != mark->bytes)
    {
        write_mark(slot, ports);
    }
}

// The slot holding the character's tally, caught up with the journal; a
// change of character first saves the other's counts.
void warm_tally(BattleJournalStore& store, TallySlot& slot, const rj::RecordPorts& ports, const fs::path& path)
{
    if (slot.loaded && slot.path == path)
    {
        return;
    }
    if (slot.loaded && store.tally_dirty)
    {
        persist_tally(store, slot, ports);
    }
    rj::warm_stats(store.tally, slot, ports, path);
    store.tally_dirty = false;
    store.tally_persisted_at.reset();
    if (!slot.read_failed)
    {
        catch_up(store, slot, ports);
    }
}

// A change goes to the tally file when the last write is old enough (or
// after a trim check, which may have rewritten the journal); otherwise the
// journal's sync makes a finished fight durable and the file follows later.
// A fight's start waits for that sync: it covers the whole journal, and the
// counts read after a power loss are the journal's either way.
void keep_tally(
    BattleJournalStore& store,
    TallySlot& slot,
    const rj::RecordPorts& ports,
    bool trim_checked,
    bool fight_finished)
{
    const auto now = std::chrono::steady_clock::now();
    if (trim_checked || !store.tally_persisted_at || now - *store.tally_persisted_at >= TALLY_PERSIST_EVERY ||
        (fight_finished && !sync_journal(journal_of(slot.path))))
    {
        persist_tally(store, slot, ports);
        return;
    }
    store.tally_dirty = true;
}

} // namespace

BattleJournalStore::BattleJournalStore()
    : journal{.trim_limit = TRIM_LIMIT, .folder = FOLDER, .label = JOURNAL_LABEL, .kind = rozuz_ovezoz::records::storage_health::StoreKind::BattleJournal}
    , tally{
          .folder = FOLDER,
          .label = TALLY_LABEL,
          .event = bj::BATTLE_JOURNAL_STATS_EVENT,
          .encode = [](const BattleTally& t) -> std::expected<std::string, std::string> { return encode_tally(t); },
          .parse = parse_tally,
          .payload_view = [](const BattleTally& t) { return nlohmann::json(payload_stats(t.stats)); },
          .seed = seed_battle_tally,
      }
{}

std::optional<fs::path> battle_journal_path(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    return rozuz_ovezoz::records::journal::record_path(
        ports,
        FOLDER,
        rozuz_ovezoz::records::journal::JOURNAL_EXTENSION);
}

std::optional<fs::path> battle_tally_path(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    return rozuz_ovezoz::records::journal::record_path(ports, FOLDER, rozuz_ovezoz::records::journal::STATS_EXTENSION);
}

std::optional<TallyMark> parse_tally_mark(std::string_view text)
{
    auto value = rr::parse_strict(text);
    if (!value)
    {
        return std::nullopt;
    }
    auto record = rr::Record::open(*value, MARK_FIELDS);
    if (!record)
    {
        return std::nullopt;
    }
    TallyMark mark{
        .tally = record->required("tally", rr::read_text),
        .bytes = record->required("bytes", rr::read_integer<std::uint64_t>),
        .tail = record->required("tail", rr::read_text),
    };
    auto done = record->finish(std::move(mark));
    if (!done)
    {
        return std::nullopt;
    }
    return std::move(*done);
}

std::optional<std::size_t> counted_end(std::string_view journal, const TallyMark& mark)
{
    const std::string tail = common::percent::percent_decode(mark.tail);
    if (mark.bytes <= journal.size() && mark.bytes >= tail.size() &&
        journal.substr(mark.bytes - tail.size(), tail.size()) == tail)
    {
        return static_cast<std::size_t>(mark.bytes);
    }
    if (tail.empty())
    {
        return std::nullopt;
    }
    const std::size_t at = journal.rfind(tail);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    return at + tail.size();
}

fs::path tally_mark_path(const fs::path& tally_path)
{
    fs::path path = tally_path;
    path.replace_extension(std::string(MARK_EXTENSION));
    return path;
}

std::string encode_tally(const BattleTally& tally)
{
    return nlohmann::ordered_json(tally).dump();
}

std::expected<std::optional<BattleTally>, std::string> parse_tally(std::string_view text)
{
    auto value = rr::parse_strict(text);
    if (!value)
    {
        return std::unexpected(value.error().message);
    }
    if (value->is_null())
    {
        return std::optional<BattleTally>();
    }
    auto record = rr::Record::open(*value, TALLY_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error().message);
    }
    BattleTally tally{
        .stats = record->required("stats", read_stats_record),
        .last_fid = record->optional("last_fid", rr::read_text),
    };
    auto done = record->finish(std::move(tally));
    if (!done)
    {
        return std::unexpected(done.error().message);
    }
    return std::optional<BattleTally>(std::move(*done));
}

bool tally_entry(BattleTally& tally, const BattleJournalEntry& entry)
{
    ruzad_ived::plugins::battle::page::log::TalliedEvent event{
        .kind = KIND_NAMES[entry.event.index()],
        .fid = std::nullopt,
        .outcome = {}};
    if (const auto* finished = std::get_if<bj::Finished>(&entry.event))
    {
        if (finished->fid)
        {
            event.fid = *finished->fid;
        }
        event.outcome = outcome_word(finished->outcome);
    }
    return ruzad_ived::plugins::battle::page::log::tally_battle_event(tally, event);
}

bool append_battle_journal_checked(
    BattleJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const BattleJournalEntry& entry)
{
    auto appended = rozuz_ovezoz::records::journal::append_journal_entry(store.journal, ports, [&entry] {
        return bj::encode_battle_journal_entry(entry);
    });
    if (!appended)
    {
        common::log::warn(
            rozuz_ovezoz::records::journal::LOG_TARGET,
            "{}: append failed: {}",
            JOURNAL_LABEL,
            appended.error());
        return false;
    }
    return true;
}

void record_battle_entries(
    BattleJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& session_ports,
    std::span<const BattleJournalEntry> entries)
{
    if (entries.empty())
    {
        return;
    }
    // The character is read once: the tally counted and the journal appended
    // to are one character's even when the session changes meanwhile.
    rj::RecordPorts ports = session_ports;
    if (session_ports.character_cookie)
    {
        ports.character_cookie = [cookie = session_ports.character_cookie()] {
            return cookie;
        };
    }
    if (auto path = battle_tally_path(ports))
    {
        auto slot = rj::lock_stats(store.tally);
        warm_tally(store, *slot, ports, *path);
        bool changed = false;
        bool trim_checked = false;
        bool fight_finished = false;
        for (const BattleJournalEntry& entry : entries)
        {
            if (!append_battle_journal_checked(store, ports, entry))
            {
                continue;
            }
            trim_checked = trim_checked || store.journal.trim_state.appends_since_check == 0;
            if (tally_entry(slot->record, entry))
            {
                changed = true;
                fight_finished = fight_finished || std::holds_alternative<bj::Finished>(entry.event);
            }
        }
        if (changed || (trim_checked && store.tally_dirty))
        {
            keep_tally(store, *slot, ports, trim_checked, fight_finished);
        }
        else if (trim_checked && !slot->read_failed && !write_mark(*slot, ports))
        {
            // The trim moved the journal's lines: the mark follows them.
            store.tally_persisted_at.reset();
        }
        if (changed)
        {
            rj::emit_stats(store.tally, *slot, *ports.sink);
        }
    }
    for (const BattleJournalEntry& entry : entries)
    {
        bj::emit_battle_journal(*ports.sink, entry);
    }
}

std::expected<std::vector<BattleJournalEntry>, std::error_code> read_battle_journal_entries(const fs::path& path)
{
    auto lines = rozuz_ovezoz::records::journal::read_journal_lines(path);
    if (!lines)
    {
        return std::unexpected(lines.error());
    }
    return bj::parse_battle_journal_lines(*lines);
}

namespace
{

// The battle journal's failures name the path in its quoted form, so a path
// with odd characters stays one readable piece of the message.
std::string battle_step_error(std::string_view step, const fs::path& path, const std::error_code& error)
{
    return std::string(step) + " " + common::debug_text::quoted(path.string()) + ": " + error.message();
}

// The journal's entries; a read that fails goes to the storage health and
// comes back worded as a step of the record machinery.
std::expected<std::vector<BattleJournalEntry>, std::string> read_reported_entries(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const fs::path& path)
{
    auto entries = read_battle_journal_entries(path);
    if (!entries)
    {
        rozuz_ovezoz::records::storage_health::report_storage_failure(
            *ports.health,
            rozuz_ovezoz::records::storage_health::StoreKind::BattleJournal,
            false,
            path,
            entries.error());
        return std::unexpected(battle_step_error("read journal", path, entries.error()));
    }
    return std::move(*entries);
}

} // namespace

std::expected<nlohmann::ordered_json, std::string> read_battle_journal(
    BattleJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::size_t limit)
{
    (void)store; // readers take no lock: a trim swaps the file whole
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    auto path = battle_journal_path(ports);
    if (!path)
    {
        return out;
    }
    auto entries = read_reported_entries(ports, *path);
    if (!entries)
    {
        return std::unexpected(entries.error());
    }
    const std::size_t skip = entries->size() > limit ? entries->size() - limit : 0;
    for (std::size_t i = skip; i < entries->size(); ++i)
    {
        out.push_back(bj::battle_journal_entry_json((*entries)[i]));
    }
    return out;
}

bj::BattleStats read_battle_stats(BattleJournalStore& store, const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    auto path = battle_tally_path(ports);
    if (!path)
    {
        return {};
    }
    auto slot = rj::lock_stats(store.tally);
    warm_tally(store, *slot, ports, *path);
    return payload_stats(slot->record.stats);
}

void flush_battle_tally(BattleJournalStore& store, const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    auto slot = rj::lock_stats(store.tally);
    if (slot->loaded && store.tally_dirty)
    {
        persist_tally(store, *slot, ports);
    }
}

std::expected<void, std::string> clear_battle_records(
    BattleJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    auto slot = rozuz_ovezoz::records::journal::lock_stats(store.tally);
    if (auto path = battle_journal_path(ports))
    {
        std::error_code error;
        {
            std::lock_guard lock(store.journal.file_mutex);
            fs::remove(*path, error);
        }
        if (error)
        {
            return std::unexpected(battle_step_error("remove journal", *path, error));
        }
    }
    if (auto path = battle_tally_path(ports))
    {
        for (const fs::path& file : {*path, tally_mark_path(*path)})
        {
            std::error_code error;
            fs::remove(file, error);
            if (error)
            {
                return std::unexpected(battle_step_error("remove", file, error));
            }
        }
        *slot = rozuz_ovezoz::records::journal::StatsSlot<BattleTally>{.loaded = true, .path = *path};
    }
    else
    {
        *slot = rozuz_ovezoz::records::journal::StatsSlot<BattleTally>{};
    }
    store.tally_dirty = false;
    store.tally_persisted_at.reset();
    bj::emit_battle_journal_stats(*ports.sink, bj::BattleStats{});
    return {};
}

std::expected<BattleTally, std::string> seed_battle_tally(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    BattleTally tally;
    std::size_t rows = 0;
    if (auto path = battle_journal_path(ports))
    {
        auto entries = read_reported_entries(ports, *path);
        if (!entries)
        {
            return std::unexpected(entries.error());
        }
        rows = entries->size();
        for (const BattleJournalEntry& entry : *entries)
        {
            (void)tally_entry(tally, entry);
        }
    }
    const std::uint64_t battles = tally.stats.wins + tally.stats.losses + tally.stats.draws;
    common::log::info(LOG_TARGET, "battle journal stats: seeded from {} journal rows — {} battles", rows, battles);
    return tally;
}

} // namespace rozuz_ovezoz::plugins::battle_log::journal
