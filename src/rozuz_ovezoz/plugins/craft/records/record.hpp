#pragma once

// The craft record in the engine context: its stores, pages, recorder and
// the watch on how a run ends.
//
// Thread: any; each mutable member sits behind its own named lock.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/plugins/craft/records/slots.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/stores/driver_states.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/craft/craft.hpp"

namespace rozuz_ovezoz::plugins::craft
{

inline constexpr std::string_view CRAFT_STATE_SLOT = "rozuz_ovezoz::plugins::craft::CraftStatePayload";

// What a craft store holds for the active character.
template <class Entry>
struct CraftStoreState
{
    // The records of the file, oldest first.
    std::vector<Entry> entries;
    std::optional<std::filesystem::path> path;
    // The file could not be read: the store does not write over it.
    bool read_failed = false;
    // The player was told once that the changes stay in memory.
    bool unsaved_warned = false;
};

// A persisted store of the craft plugin: one file per character in its folder.
// Its lock and its save mutex are named by its label; a save takes the save
// mutex before it lets go of the lock, so saves follow the changes' order.
template <class Entry>
struct CraftStore
{
    using EntryType = Entry;

    CraftStore(
        std::filesystem::path store_folder,
        std::string_view file_suffix,
        std::string_view name,
        std::string_view event_name)
        : folder(std::move(store_folder))
        , suffix(file_suffix)
        , label(name)
        , event(event_name)
    {}

    std::filesystem::path folder;
    std::string_view suffix;
    std::string_view label;
    std::string_view event;
    locks::RwLock<CraftStoreState<Entry>> state;
    locks::Mutex<std::monostate> save;
};

inline constexpr std::string_view CRAFT_RECORDER_SLOT = "craft.recorder";
inline constexpr std::string_view CRAFT_PENDING_START_SLOT = "craft.pending_start";
inline constexpr std::string_view CRAFT_ROOM_SLOT = "std::option::Option<u32>";
inline constexpr std::string_view CRAFT_RUN_WATCH_SLOT = "craft.run_watch";

// Whoever wants to learn how the next craft run ends arms the watch (with a
// signal); the craft driver moves it on and fires the signal.
struct CraftRunWatch
{
    enum class State : std::uint8_t
    {
        Idle,
        Armed,
        Started,
        Ended,
    };

    State state = State::Idle;
    std::optional<rt::OneshotSender<ruzad_ived::plugins::craft::state::CraftEndReason>> signal;
};

struct CraftRecord
{
    CraftRecord(
        const std::filesystem::path& folder,
        std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> storage)
        : history{folder, ".json", "craft history", "craft:history"}
        , library{folder, ".library.json", "craft library", "craft:library"}
        , sequences{folder, ".sequences.json", "craft sequences", "craft:sequences"}
        , health(std::move(storage))
    {}

    CraftStore<ruzad_ived::plugins::craft::CraftLogEntry> history;
    CraftStore<ruzad_ived::plugins::craft::SavedCraft> library;
    CraftStore<ruzad_ived::plugins::craft::CraftSequence> sequences;
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health;
    tasks::channels::DriverChannel<rozuz_ovezoz::records::services::DriverMessage> events{"craft event"};
    locks::RwLock<std::optional<rozuz_ovezoz::stores::driver_states::CraftStatePayload>> state;
    // The last workshop form seen, and the dwarf shop's codes and cooldown.
    slots::CraftPageSlot page_slot;
    slots::DwarfShopSlot dwarf_shop;
    // The room type the last workshop page's header named.
    locks::RwLock<std::optional<std::uint32_t>> room;
    locks::Mutex<ruzad_ived::plugins::craft::RecorderState> recorder;
    // A hand craft's start for the driver, sent once the answer page is read.
    locks::Mutex<std::optional<ruzad_ived::plugins::craft::PendingStart>> pending_start;
    locks::Mutex<CraftRunWatch> run_watch;
};

} // namespace rozuz_ovezoz::plugins::craft
