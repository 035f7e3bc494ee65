#pragma once

// The one place where every persisted store reports a failed read or write.
// Only the first failure of the process is kept, logged and announced to the
// front end ("storage:error"); a missing file is no failure (the store starts
// empty). The kept failure can be fetched again at any time.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"

namespace rozuz_ovezoz::records::storage_health
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::storage_health";
inline constexpr std::string_view STORAGE_ERROR_EVENT = "storage:error";
inline constexpr std::string_view FIRST_SLOT = "storage_health.first";

// Which store failed.
enum class StoreKind
{
    ChatHistory,
    BattleJournal,
    MineJournal,
    BattleLogs,
    Session,
    LoginThrottle,
    Settings,
    CharacterRecords,
};

[[nodiscard]] std::string_view area_text(StoreKind kind); // "chat_history" ... "character_records"
[[nodiscard]] std::string_view kind_name(StoreKind kind); // "ChatHistory" ... "CharacterRecords"

enum class StorageOp
{
    Read,
    Write,
};

struct StorageFailure
{
    StoreKind area = StoreKind::ChatHistory;
    StorageOp op = StorageOp::Read;
    // Relative to a base folder, joined by "/"; none outside both folders or
    // when a component is not valid UTF-8.
    std::optional<std::string> path{};
    std::string error{};

    bool operator==(const StorageFailure&) const = default;
};

// {"area", "op", "path", "error"}, in that order for an ordered JSON value.
template <class Json>
void to_json(Json& out, const StorageFailure& failure)
{
    out = Json::object();
    out["area"] = area_text(failure.area);
    out["op"] = failure.op == StorageOp::Write ? "write" : "read";
    out["path"] = failure.path ? Json(*failure.path) : Json(nullptr);
    out["error"] = failure.error;
}

// One per engine, shared by every store and command; any thread.
class StorageHealth
{
public:
    // `data` is the application data folder, `second` the other folder whose
    // files are reported relative to it; both fixed for the engine's life.
    StorageHealth(std::filesystem::path data, std::filesystem::path second, events::event_sink::SharedEventSink sink);

    StorageHealth(const StorageHealth&) = delete;
    StorageHealth& operator=(const StorageHealth&) = delete;

private:
    friend void report_storage_failure(
        StorageHealth& health,
        StoreKind kind,
        bool is_write,
        const std::filesystem::path& path,
        const std::error_code& error);
    friend std::optional<StorageFailure> storage_failure(StorageHealth& health);

    std::filesystem::path data_;
    std::filesystem::path second_;
    events::event_sink::SharedEventSink sink_;
    locks::Mutex<std::optional<StorageFailure>> first_;
};

// Called by a store right after its failed operation, with the path it tried
// (a folder for a failed folder creation). Never fails.
void report_storage_failure(
    StorageHealth& health,
    StoreKind kind,
    bool is_write,
    const std::filesystem::path& path,
    const std::error_code& error);

// A copy of the kept failure; the slot keeps it.
[[nodiscard]] std::optional<StorageFailure> storage_failure(StorageHealth& health);

// The path relative to `base` (whole components), joined by "/"; none when it
// does not lie under `base` or a component is not valid UTF-8.
[[nodiscard]] std::optional<std::string> relative_path(
    const std::filesystem::path& path,
    const std::filesystem::path& base);

} // namespace rozuz_ovezoz::records::storage_health
