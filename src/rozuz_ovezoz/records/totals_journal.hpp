#pragma once

// An append-only journal that keeps running totals of its entries in memory
// (the loot findings and the trade journal): the totals are built from the
// file once per character and then folded entry by entry as lines are
// appended, so an append never reads the file again.
//
// Locks: the store's totals lock (named by its label) is taken first and held
// for a whole append, warm, read or clearing; the journal's file mutex only
// around one file operation.
//
// Thread: any; file work runs inline in the calling task.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/atomic_file.hpp"
#include "common/folders.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/records/journal.hpp"

namespace rozuz_ovezoz::records::totals_journal
{

template <class Totals>
struct TotalsCache
{
    // None until warmed; the journal path the totals belong to.
    std::optional<std::filesystem::path> path;
    Totals totals{};
};

// One store; fixed but for its cache and the journal's file state.
template <class Entry, class Totals>
struct TotalsJournal
{
    journal::JournalSpec journal;
    std::string_view event;
    std::function<std::optional<Entry>(std::string_view)> parse;
    std::function<void(Totals&, const Entry&)> fold;
    // The entry's line, or the writer's error.
    std::function<std::expected<std::string, std::string>(const Entry&)> encode;
    // The totals' event payload; members in the order it was built in.
    std::function<nlohmann::ordered_json(const Totals&)> view;
    // Runs each time the totals are built for a journal, before the build.
    std::function<void(const journal::RecordPorts&)> before_build;
    locks::Mutex<TotalsCache<Totals>> cache;
};

template <class Entry, class Totals>
[[nodiscard]] std::optional<std::filesystem::path> journal_path(
    const TotalsJournal<Entry, Totals>& store,
    const journal::RecordPorts& ports)
{
    return journal::record_path(ports, store.journal.folder, journal::JOURNAL_EXTENSION);
}

template <class Entry, class Totals>
[[nodiscard]] locks::MutexGuard<TotalsCache<Totals>> lock_totals(TotalsJournal<Entry, Totals>& store)
{
    return locks::lock_named(store.cache, store.journal.label);
}

// The entries of the file in file order; lines that do not parse are
// skipped. Takes no lock. Error: "read journal <path>: <error>" (reported).
template <class Entry, class Totals>
[[nodiscard]] std::expected<std::vector<Entry>, std::string> read_entries(
    const TotalsJournal<Entry, Totals>& store,
    const journal::RecordPorts& ports)
{
    const auto path = journal_path(store, ports);
    if (!path)
    {
        return std::vector<Entry>{};
    }
    auto text = journal::read_journal_text(*path);
    if (!text)
    {
        storage_health::report_storage_failure(*ports.health, store.journal.kind, false, *path, text.error());
        return std::unexpected(journal::step_error("read journal", *path, text.error()));
    }
    std::vector<Entry> out;
    for (const auto line : journal::journal_lines(*text))
    {
        if (auto entry = store.parse(line))
        {
            out.push_back(std::move(*entry));
        }
    }
    return out;
}

// The totals of `entries` folded in order, as a journal's totals are built.
template <class Entry, class Totals>
[[nodiscard]] Totals fold_entries(const TotalsJournal<Entry, Totals>& store, std::span<const Entry> entries)
{
    Totals totals{};
    for (const auto& entry : entries)
    {
        store.fold(totals, entry);
    }
    return totals;
}

// Makes the cache hold the totals of `path`; with the totals lock held.
template <class Entry, class Totals>
[[nodiscard]] std::expected<void, std::string> warm_totals(
    TotalsJournal<Entry, Totals>& store,
    TotalsCache<Totals>& cache,
    const journal::RecordPorts& ports,
    const std::filesystem::path& path)
{
    if (cache.path && *cache.path == path)
    {
        return {};
    }
    auto entries = read_entries(store, ports);
    if (!entries)
    {
        return std::unexpected(std::move(entries.error()));
    }
    if (store.before_build)
    {
        store.before_build(ports);
    }
    cache.path = path;
    cache.totals = fold_entries(store, std::span<const Entry>(*entries));
    return {};
}

// Appends the entries in order, folding each one that reached the file, and
// answers a copy of the totals after them; none without a key or when the
// totals cannot be built (then nothing is written). A failed entry is logged
// and the next one still tried.
template <class Entry, class Totals>
[[nodiscard]] std::optional<Totals> append_entries(
    TotalsJournal<Entry, Totals>& store,
    const journal::RecordPorts& ports,
    std::span<const Entry> entries)
{
    const auto path = journal_path(store, ports);
    if (!path)
    {
        return std::nullopt;
    }
    auto cache = lock_totals(store);
    if (auto warmed = warm_totals(store, *cache, ports, *path); !warmed)
    {
        common::log::warn(journal::LOG_TARGET, "{}: totals fold failed: {}", store.journal.label, warmed.error());
        return std::nullopt;
    }
    for (const auto& entry : entries)
    {
        auto appended =
            journal::append_journal_entry(store.journal, ports, [&]() -> std::expected<std::string, std::string> {
                return store.encode(entry);
            });
        if (!appended)
        {
            common::log::warn(journal::LOG_TARGET, "{}: append failed: {}", store.journal.label, appended.error());
            continue;
        }
        store.fold(cache->totals, entry);
    }
    return cache->totals;
}

// A copy of the character's totals; the empty totals without a key.
template <class Entry, class Totals>
[[nodiscard]] std::expected<Totals, std::string> read_totals(
    TotalsJournal<Entry, Totals>& store,
    const journal::RecordPorts& ports)
{
    const auto path = journal_path(store, ports);
    if (!path)
    {
        return Totals{};
    }
    auto cache = lock_totals(store);
    if (auto warmed = warm_totals(store, *cache, ports, *path); !warmed)
    {
        return std::unexpected(std::move(warmed.error()));
    }
    return cache->totals;
}

template <class Entry, class Totals>
void emit_totals(const TotalsJournal<Entry, Totals>& store, const journal::RecordPorts& ports, const Totals& totals)
{
    if (ports.sink)
    {
        ports.sink->emit(store.event, store.view(totals));
    }
}

// Removes the journal (a missing one is no error) and publishes the empty
// totals. Error: "remove journal <path>: <error>", everything left as it was.
template <class Entry, class Totals>
[[nodiscard]] std::expected<void, std::string> clear_journal(
    TotalsJournal<Entry, Totals>& store,
    const journal::RecordPorts& ports)
{
    const auto path = journal_path(store, ports);
    {
        auto cache = lock_totals(store);
        if (path)
        {
            std::lock_guard file(store.journal.file_mutex);
            std::error_code error;
            std::filesystem::remove(*path, error);
            if (error)
            {
                return std::unexpected(journal::step_error("remove journal", *path, error));
            }
        }
        cache->path = path;
        cache->totals = Totals{};
    }
    emit_totals(store, ports, Totals{});
    return {};
}

// Rewrites the journal without the entries `drop` picks (lines that do not
// parse stay as they are, byte for byte), rebuilds the totals from what is
// left and publishes them. A missing journal becomes an empty one. Errors:
// "read journal <path>: <error>", or the atomic writer's.
template <class Entry, class Totals, class Drop>
[[nodiscard]] std::expected<void, std::string> clear_entries(
    TotalsJournal<Entry, Totals>& store,
    const journal::RecordPorts& ports,
    Drop&& drop)
{
    const auto path = journal_path(store, ports);
    Totals totals{};
    {
        auto cache = lock_totals(store);
        if (path)
        {
            std::lock_guard file(store.journal.file_mutex);
            auto lines = journal::read_journal_lines(*path);
            if (!lines)
            {
                return std::unexpected(journal::step_error("read journal", *path, lines.error()));
            }
            std::string kept;
            for (const auto& line : *lines)
            {
                const auto entry = store.parse(line);
                if (entry && drop(*entry))
                {
                    continue;
                }
                kept += line;
                kept += '\n';
                if (entry)
                {
                    store.fold(totals, *entry);
                }
            }
            if (auto error = common::folders::create_private_folders(path->parent_path()))
            {
                return std::unexpected(journal::step_error("create dir", path->parent_path(), error));
            }
            auto written = common::atomic_file::write_file_atomic(*path, kept);
            if (!written)
            {
                return std::unexpected(written.error().text());
            }
        }
        cache->path = path;
        cache->totals = totals;
    }
    emit_totals(store, ports, totals);
    return {};
}

} // namespace rozuz_ovezoz::records::totals_journal
