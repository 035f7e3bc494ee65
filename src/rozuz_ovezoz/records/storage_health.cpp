/*
 * Takes failure reports from the stores and keeps the first one that is not a missing file. A
 * report claims the slot under the lock, with its path made relative to one of the two base
 * folders, and after the lock is released it is logged and emitted as an event. Later reports find
 * the slot taken and return silently, while storage_failure can copy the kept one out at any time.
 */
#include "rozuz_ovezoz/records/storage_health.hpp"

#include <utility>

#include "common/log.hpp"

namespace rozuz_ovezoz::records::storage_health
{

namespace
{

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // These bounds apply to the second byte only; later bytes always range from 0x80 to 0xBF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            length = 2;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            // E0 80 80 would be an overlong form, so after E0 the second byte starts at A0.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            // ED A0 80 would encode the surrogate U+D800, so after ED the second byte ends at 9F.
            high = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            // F4 90 80 80 would be U+110000, one past the last code point.
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        else
        {
            // Stray continuation bytes (80 to BF), the overlong leads C0 and C1, and F5 upwards
            // end here.
            return false;
        }
        // A sequence cut off by the end of the text fails here, which also keeps the reads below
        // within bounds.
        if (i + length > text.size())
        {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            const unsigned char min = k == 1 ? low : 0x80;
            const unsigned char max = k == 1 ? high : 0xBF;
            if (next < min || next > max)
            {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace

// This spelling goes into the event's JSON through to_json; the log line uses kind_name.
std::string_view area_text(StoreKind kind)
{
    switch (kind)
    {
        case StoreKind::ChatHistory:
            return "chat_history";
        case StoreKind::BattleJournal:
            return "battle_journal";
        case StoreKind::MineJournal:
            return "mine_journal";
        case StoreKind::BattleLogs:
            return "battle_logs";
        case StoreKind::Session:
            return "session";
        case StoreKind::LoginThrottle:
            return "login_throttle";
        case StoreKind::Settings:
            return "settings";
        case StoreKind::CharacterRecords:
            return "character_records";
    }
    return "character_records";
}

std::string_view kind_name(StoreKind kind)
{
    switch (kind)
    {
        case StoreKind::ChatHistory:
            return "ChatHistory";
        case StoreKind::BattleJournal:
            return "BattleJournal";
        case StoreKind::MineJournal:
            return "MineJournal";
        case StoreKind::BattleLogs:
            return "BattleLogs";
        case StoreKind::Session:
            return "Session";
        case StoreKind::LoginThrottle:
            return "LoginThrottle";
        case StoreKind::Settings:
            return "Settings";
        case StoreKind::CharacterRecords:
            return "CharacterRecords";
    }
    return "CharacterRecords";
}

std::optional<std::string> relative_path(const std::filesystem::path& path, const std::filesystem::path& base)
{
    // An empty base would match every path, since the loop below would have nothing to compare.
    if (base.empty())
    {
        return std::nullopt;
    }
    auto at = path.begin();
    for (const auto& component : base)
    {
        // A trailing separator of the base adds an empty last component.
        if (component.empty())
        {
            continue;
        }
        // Whole components are compared, as text and without touching the disk: /data/app2 does
        // not lie under /data/app, while /data/app/logs/a.txt gives "logs/a.txt". A path equal to
        // the base gives an empty string, not none.
        if (at == path.end() || *at != component)
        {
            return std::nullopt;
        }
        ++at;
    }
    std::string joined;
    for (; at != path.end(); ++at)
    {
        const std::string text = at->string();
        if (text.empty())
        {
            continue;
        }
        if (!is_utf8(text))
        {
            return std::nullopt;
        }
        if (!joined.empty())
        {
            joined += '/';
        }
        joined += text;
    }
    return joined;
}

StorageHealth::StorageHealth(
    std::filesystem::path data,
    std::filesystem::path second,
    events::event_sink::SharedEventSink sink)
    : data_(std::move(data))
    , second_(std::move(second))
    , sink_(std::move(sink))
{}

void report_storage_failure(
    StorageHealth& health,
    StoreKind kind,
    bool is_write,
    const std::filesystem::path& path,
    const std::error_code& error)
{
    // Returning before the slot is touched leaves it free for the first real failure.
    if (error == std::errc::no_such_file_or_directory)
    {
        return;
    }
    StorageFailure failure;
    {
        // The check and the store share one lock, so of several threads failing at once exactly
        // one goes on to log and emit.
        auto first = locks::lock_named(health.first_, FIRST_SLOT);
        if (first->has_value())
        {
            return;
        }
        // The data folder is tried first, so a path under both folders is told relative to that
        // one.
        std::optional<std::string> relative = relative_path(path, health.data_);
        if (!relative)
        {
            relative = relative_path(path, health.second_);
        }
        failure = StorageFailure{
            .area = kind,
            .op = is_write ? StorageOp::Write : StorageOp::Read,
            .path = std::move(relative),
            .error = error.message(),
        };
        *first = failure;
    }
    // Logging and emitting use the local copy with the lock released, so a sink that asks for the
    // kept failure does not block on it. The log shows the path as given, the event only the
    // relative one.
    common::log::warn(
        LOG_TARGET,
        "storage: telling the player — {} {} failed on {}: {}",
        kind_name(kind),
        is_write ? "Write" : "Read",
        path.string(),
        failure.error);
    events::event_sink::emit_event(*health.sink_, STORAGE_ERROR_EVENT, failure);
}

std::optional<StorageFailure> storage_failure(StorageHealth& health)
{
    // None until a failure is kept; reading does not clear the slot.
    return *locks::lock_named(health.first_, FIRST_SLOT);
}

} // namespace rozuz_ovezoz::records::storage_health
