#pragma once

// The JSON pieces of a fort: its siege status with the open siege requests,
// the city defence tower's request board, and the fort's ajax replies. All
// pure; a missing or malformed member gives its default.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/ajax.hpp"
#include "ruzad_ived/page/lookups.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace ruzad_ived::plugins::auto_siege::page::siege
{

struct SiegeRequest
{
    std::uint64_t id = 0;
    std::uint64_t left = 0;
    // 0: not in a fight.
    std::uint64_t fight_id = 0;
    std::string sign_name;

    friend bool operator==(const SiegeRequest&, const SiegeRequest&) = default;
};

// Phases 0, 1 and 2; any larger value is another phase, kept as it came.
struct SiegePhase
{
    std::uint64_t value = 0;

    [[nodiscard]] bool is_other() const noexcept
    {
        return value > 2;
    }

    friend bool operator==(const SiegePhase&, const SiegePhase&) = default;
};

struct SiegeStatus
{
    std::vector<SiegeRequest> requests;
    SiegePhase siege_status;
    std::uint64_t att_points = 0;
    std::uint64_t def_points = 0;
    std::int64_t next_status_time_left = 0;
    bool is_owner = false;
    bool owner_is_bots = false;
    std::optional<std::int64_t> owner_effect;

    friend bool operator==(const SiegeStatus&, const SiegeStatus&) = default;
};

// One request on the city defence board.
struct FortRequest
{
    std::uint64_t money = 0;
    // The game names the player only on the character's own request.
    bool has_player = false;

    friend bool operator==(const FortRequest&, const FortRequest&) = default;
};

struct FortStatus
{
    std::vector<FortRequest> requests;
    // The low 32 bits of the reported count, which may exceed the board.
    std::uint32_t total_requests = 0;
    bool active = false;

    friend bool operator==(const FortStatus&, const FortStatus&) = default;
};

struct FortReply
{
    FortStatus status;
    // Every entry of "m", trimmed; empty ones kept.
    std::vector<std::string> messages;
    std::unordered_map<std::string, std::string> fields;

    friend bool operator==(const FortReply&, const FortReply&) = default;
};

[[nodiscard]] SiegeStatus parse_siege_status(const nlohmann::json& value);

// The preset id, else the request that `find_request_action` finds for
// "cancel".
[[nodiscard]] std::optional<std::uint64_t> find_cancel_request(
    std::optional<std::uint64_t> preset,
    const SiegeStatus& status,
    const ruzad_ived::page::ActionMap& actions);

// The first request not in a fight whose "<prefix>_<id>" action has a
// non-empty text: that text and the id.
[[nodiscard]] std::optional<std::pair<std::string, std::uint64_t>> find_request_action(
    std::span<const SiegeRequest> requests,
    const ruzad_ived::page::ActionMap& actions,
    std::string_view prefix);

[[nodiscard]] FortStatus parse_fort_status(const nlohmann::json& value);

[[nodiscard]] std::expected<FortReply, ruzad_ived::page::ajax::AjaxReplyError> parse_fort_requests(
    std::string_view bytes);

// The "upRequest" field.
[[nodiscard]] std::optional<std::string> fort_up_request(const FortReply& reply);

// A fort page: its "objStatus", "objActions" and "objInfo" globals.
struct FortPage
{
    SiegeStatus status;
    ruzad_ived::page::ActionMap actions;
    // objInfo.name, .ownerName and .effectName when each is a string.
    std::optional<std::string> name;
    std::optional<std::string> owner_name;
    std::optional<std::string> effect_name;
    // The "inshp" bar; none when the page lacks it or it is defective.
    std::optional<ruzad_ived::page::vitals::PageVitals> vitals;

    friend bool operator==(const FortPage&, const FortPage&) = default;
};

// Decodes the page from windows-1251. Fails on a missing or malformed
// "objStatus", a missing or malformed "objActions" and a malformed
// "objInfo"; a missing "objInfo" leaves the three names empty, and the
// vitals bar is read when it is there.
[[nodiscard]] std::expected<FortPage, std::string> parse_fort_page(std::string_view bytes);

// The reply of the fort's outpost ajax.
struct OutpostReply
{
    // "r" written as text is exactly "1": the game confirmed.
    bool ok = false;
    // r.requestId: a non-negative integer or decimal digits that fit.
    std::optional<std::uint64_t> request_id;
    SiegeStatus status;
    ruzad_ived::page::ActionMap actions;
    // Every element of "m" as text, trimmed; empty ones kept.
    std::vector<std::string> messages;

    friend bool operator==(const OutpostReply&, const OutpostReply&) = default;
};

// Fails with `ajax_reply_error`'s error, a root that is no object reading
// as NotJson ("expected an outpost reply object").
[[nodiscard]] std::expected<OutpostReply, ruzad_ived::page::ajax::AjaxReplyError> parse_outpost_reply(
    std::string_view bytes);

} // namespace ruzad_ived::plugins::auto_siege::page::siege
