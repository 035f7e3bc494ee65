#pragma once

// The loot findings and trade journals split by game day, read afresh from
// the file each time: no totals lock, no file lock, no cache. A partly
// written last line does not parse and is skipped like any unreadable one.
//
// Thread: a blocking worker; the whole journal is read and parsed.

#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/plugins/loot/records/findings.hpp"
#include "rozuz_ovezoz/plugins/trade/records/journal.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/records/totals_journal.hpp"
#include "rozuz_ovezoz/session/server_clock.hpp"
#include "ruzad_ived/rules/game_days.hpp"

namespace rozuz_ovezoz::plugins::loot::day_totals
{

using LootDays = std::vector<ruzad_ived::rules::game_days::DayTotals<findings::LootTotals>>;
using TradeDays = std::vector<ruzad_ived::rules::game_days::DayTotals<plugins::trade::journal::TradeTotals>>;

// The correction of the server clock as it reads now.
[[nodiscard]] inline std::int64_t clock_correction(const rozuz_ovezoz::session::server_clock::ServerClock& clock)
{
    const auto server = rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(clock);
    return ruzad_ived::rules::game_days::server_clock_correction(
        server,
        static_cast<std::int64_t>(proxy_state::request_window::unix_now_ms()));
}

template <class Entry, class Totals, class Stamp>
[[nodiscard]] std::expected<std::vector<ruzad_ived::rules::game_days::DayTotals<Totals>>, std::string> collect_days(
    const rozuz_ovezoz::records::totals_journal::TotalsJournal<Entry, Totals>& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::int64_t correction,
    Stamp stamp)
{
    auto entries = rozuz_ovezoz::records::totals_journal::read_entries(store, ports);
    if (!entries)
    {
        return std::unexpected(std::move(entries.error()));
    }
    return ruzad_ived::rules::game_days::split_by_day<Totals>(
        std::span<const Entry>(*entries),
        correction,
        stamp,
        store.fold);
}

[[nodiscard]] inline std::expected<TradeDays, std::string> collect_trade_days(
    const plugins::trade::journal::TradeJournalStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::int64_t correction)
{
    return collect_days(store, ports, correction, [](const plugins::trade::journal::TradeEntry& entry) {
        return entry.ts_ms;
    });
}

[[nodiscard]] inline std::expected<LootDays, std::string> collect_loot_days(
    const findings::LootFindingsStore& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::int64_t correction)
{
    return collect_days(store, ports, correction, [](const findings::LootEntry& entry) {
        return std::visit([](const auto& one) { return one.ts_ms; }, entry);
    });
}

} // namespace rozuz_ovezoz::plugins::loot::day_totals
