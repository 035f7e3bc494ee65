#include "rozuz_ovezoz/plugins/battle_log/journal.hpp"

#include <array>
#include <mutex>
#include <utility>

#include "common/log.hpp"
#include "common/record_reader.hpp"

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
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::span<const BattleJournalEntry> entries)
{
    if (entries.empty())
    {
        return;
    }
    (void)rozuz_ovezoz::records::journal::update_stats(store.tally, ports, [&](BattleTally& tally) {
        bool changed = false;
        for (const BattleJournalEntry& entry : entries)
        {
            if (append_battle_journal_checked(store, ports, entry) && tally_entry(tally, entry))
            {
                changed = true;
            }
        }
        return changed;
    });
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
    auto entries = read_battle_journal_entries(*path);
    if (!entries)
    {
        rozuz_ovezoz::records::storage_health::report_storage_failure(
            *ports.health,
            rozuz_ovezoz::records::storage_health::StoreKind::BattleJournal,
            false,
            *path,
            entries.error());
        return std::unexpected(rozuz_ovezoz::records::journal::step_error("read journal", *path, entries.error()));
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
    return payload_stats(rozuz_ovezoz::records::journal::read_stats(store.tally, ports).stats);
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
            return std::unexpected(rozuz_ovezoz::records::journal::step_error("remove journal", *path, error));
        }
    }
    if (auto path = battle_tally_path(ports))
    {
        std::error_code error;
        fs::remove(*path, error);
        if (error)
        {
            return std::unexpected(rozuz_ovezoz::records::journal::step_error("remove", *path, error));
        }
        *slot = rozuz_ovezoz::records::journal::StatsSlot<BattleTally>{.loaded = true, .path = *path};
    }
    else
    {
        *slot = rozuz_ovezoz::records::journal::StatsSlot<BattleTally>{};
    }
    bj::emit_battle_journal_stats(*ports.sink, bj::BattleStats{});
    return {};
}

std::expected<BattleTally, std::string> seed_battle_tally(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    BattleTally tally;
    std::size_t rows = 0;
    if (auto path = battle_journal_path(ports))
    {
        auto entries = read_battle_journal_entries(*path);
        if (!entries)
        {
            rozuz_ovezoz::records::storage_health::report_storage_failure(
                *ports.health,
                rozuz_ovezoz::records::storage_health::StoreKind::BattleJournal,
                false,
                *path,
                entries.error());
            return std::unexpected(rozuz_ovezoz::records::journal::step_error("read journal", *path, entries.error()));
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
