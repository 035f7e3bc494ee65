/*
 * Writes the craft stores to disk and stamps room types into the library. The public save
 * functions are typed entries into one template, so skipping, serializing and reporting follow the
 * same rules for each store. A failure is logged and not returned, so the change in memory stands
 * whether or not the file was written.
 */
#include "rozuz_ovezoz/plugins/craft/records/stores.hpp"

#include <string>

#include "common/atomic_file.hpp"
#include "common/log.hpp"

namespace rozuz_ovezoz::plugins::craft
{

namespace
{

namespace rc = ruzad_ived::plugins::craft;

constexpr std::string_view UTIL_TARGET = "rozuz_ovezoz::util";

template <class Entry>
void save_store(
    const StoreFile& file,
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    std::span<const Entry> entries,
    std::string_view label)
{
    if (!file.path)
    {
        return;
    }
    // The unread file may still hold records, and writing now would replace them with just what is
    // in memory.
    if (file.read_failed)
    {
        common::log::debug(
            rozuz_ovezoz::records::storage_health::LOG_TARGET,
            "{}: not saving — the file couldn't be read",
            label);
        // store_file_of sets this for the first such change alone, so the warning is given once
        // while the debug line above repeats.
        if (file.warn_unsaved)
        {
            common::log::warn(
                rozuz_ovezoz::records::storage_health::LOG_TARGET,
                "{}: the file couldn't be read — changes stay in memory and are not saved",
                label);
        }
        return;
    }
    std::string text;
    // A throw here comes before the file is touched, so its old content remains.
    try
    {
        text = rc::store_file_text(entries);
    }
    catch (const std::exception& error)
    {
        common::log::warn(UTIL_TARGET, "{} serialize failed: {}", label, error.what());
        return;
    }
    auto written = common::atomic_file::write_file_atomic(*file.path, text);
    if (!written)
    {
        common::log::warn(UTIL_TARGET, "{} persist failed: {}", label, written.error().text());
        // Only a failed write is reported to the storage health; a failed serialization ends with
        // its log line.
        rozuz_ovezoz::records::storage_health::report_storage_failure(
            health,
            rozuz_ovezoz::records::storage_health::StoreKind::CharacterRecords,
            true,
            *file.path,
            written.error().error);
    }
}

} // namespace

void save_craft_history(
    const StoreFile& file,
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    std::span<const rc::CraftLogEntry> entries,
    std::string_view label)
{
    save_store(file, health, entries, label);
}

void save_craft_library(
    const StoreFile& file,
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    std::span<const rc::SavedCraft> entries,
    std::string_view label)
{
    save_store(file, health, entries, label);
}

void save_craft_sequences(
    const StoreFile& file,
    rozuz_ovezoz::records::storage_health::StorageHealth& health,
    std::span<const rc::CraftSequence> entries,
    std::string_view label)
{
    save_store(file, health, entries, label);
}

void stamp_craft_library_room(
    plugins::craft::CraftRecord& craft,
    events::event_sink::EventSink& sink,
    std::uint64_t recid,
    std::uint32_t rtype)
{
    (void)change_craft_store(craft.library, *craft.health, sink, [&](std::vector<rc::SavedCraft>& library) {
        // Answering false makes change_craft_store skip the save and the event, so applying an
        // already stamped recipe again costs no disk write. This runs under the library's write
        // lock.
        if (!rc::stamp_library_room(library, recid, rtype))
        {
            return false;
        }
        common::log::info(LOG_TARGET, "craft: recipe {} is made in room type {} — stamping the library", recid, rtype);
        return true;
    });
}

} // namespace rozuz_ovezoz::plugins::craft
