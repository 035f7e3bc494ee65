#pragma once

// Changing and saving the three craft stores (history, library, sequences).
// A change runs under the store's write lock; the store's save mutex is taken
// before that lock is let go and held through the write and the event, so the
// files and the events follow the order of the changes. The file is written
// whole and atomically; a store whose file could not be read at activation is
// never written ("<label>: not saving — the file couldn't be read"), and a
// store without a character writes nothing.
//
// Thread: any task; no lock is held across another store's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/craft/records/record.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "ruzad_ived/plugins/craft/craft.hpp"

namespace rozuz_ovezoz::plugins::craft
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::craft";

// What a save copies from its store under the lock.
struct StoreFile
{
    std::optional<std::filesystem::path> path;
    bool read_failed = false;
    // The first change the unreadable file cannot take: warn of it.
    bool warn_unsaved = false;
};

// The file part of a store's state under its write lock; marks the warning
// of an unreadable file as given.
template <class State>
[[nodiscard]] StoreFile store_file_of(State& state)
{
    StoreFile file{.path = state.path, .read_failed = state.read_failed};
    if (state.read_failed && state.path && !state.unsaved_warned)
    {
        state.unsaved_warned = true;
        file.warn_unsaved = true;
    }
    return file;
}

void save_craft_history(
    const StoreFile& file,
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    std::span<const ruzad_ived::plugins::craft::CraftLogEntry> entries,
    std::string_view label);
void save_craft_library(
    const StoreFile& file,
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    std::span<const ruzad_ived::plugins::craft::SavedCraft> entries,
    std::string_view label);
void save_craft_sequences(
    const StoreFile& file,
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    std::span<const ruzad_ived::plugins::craft::CraftSequence> entries,
    std::string_view label);

namespace detail
{

inline void save_entries(
    const StoreFile& file,
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    std::span<const ruzad_ived::plugins::craft::CraftLogEntry> entries,
    std::string_view label)
{
    save_craft_history(file, health, entries, label);
}

inline void save_entries(
    const StoreFile& file,
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    std::span<const ruzad_ived::plugins::craft::SavedCraft> entries,
    std::string_view label)
{
    save_craft_library(file, health, entries, label);
}

inline void save_entries(
    const StoreFile& file,
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    std::span<const ruzad_ived::plugins::craft::CraftSequence> entries,
    std::string_view label)
{
    save_craft_sequences(file, health, entries, label);
}

} // namespace detail

// A copy of the store's records.
template <class Entry>
[[nodiscard]] std::vector<Entry> snapshot_craft_store(const plugins::craft::CraftStore<Entry>& store)
{
    return locks::read_named(store.state, store.label)->entries;
}

// Runs `change` on the records under the write lock; when it answers true,
// saves the store and emits its event with the records. Answers what
// `change` answered.
template <class Entry, class Change>
bool change_craft_store(
    plugins::craft::CraftStore<Entry>& store,
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    events::event_sink::EventSink& sink,
    Change&& change)
{
    std::optional<locks::MutexGuard<std::monostate>> saving;
    StoreFile file;
    std::vector<Entry> entries;
    {
        auto state = locks::write_named(store.state, store.label);
        if (!change(state->entries))
        {
            return false;
        }
        saving.emplace(locks::lock_named(store.save, store.label));
        file = store_file_of(*state);
        entries = state->entries;
    }
    if (file.path)
    {
        detail::save_entries(file, health, std::span<const Entry>(entries), store.label);
    }
    events::event_sink::emit_event_owned(
        sink,
        store.event,
        nlohmann::json(ruzad_ived::plugins::craft::entries_object<Entry>(entries)));
    return true;
}

// Gives the saved workshop crafts of recipe `recid` that have no room type
// the room type `rtype`; saves and announces the library only when one
// changed.
void stamp_craft_library_room(
    plugins::craft::CraftRecord& craft,
    events::event_sink::EventSink& sink,
    std::uint64_t recid,
    std::uint32_t rtype);

} // namespace rozuz_ovezoz::plugins::craft
