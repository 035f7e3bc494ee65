#pragma once

// The alchemy look-around payload of a map tile and the cut form that echoes
// it back, and the found-by-chance line of a cut reply.
//
// Payload: [case 0, message, x, y, tuple, tuple, ...]; each tuple is
// [res_id, name, l_time, r_time, uid, curs, mass, p, count, vcode, r_type,
// max, ...] with non-negative integers (32-bit fields keep the low 32 bits),
// a string name and a string vcode (anything else there reads as empty).
//
// Pure; any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/gathering/state.hpp"

namespace ruzad_ived::plugins::gathering
{

// r_type of the herbalist's plants; every other type is a tree.
inline constexpr std::uint32_t HERB_RESOURCE_TYPE = 4;

struct LookResource
{
    std::uint32_t res_id = 0;
    std::string name{};
    std::uint32_t l_time = 0;
    std::uint32_t r_time = 0;
    std::uint64_t uid = 0;
    std::uint32_t curs = 0;
    std::uint32_t mass = 0;
    std::uint32_t p = 0;
    std::uint32_t count = 0;
    std::string vcode{};
    std::uint32_t r_type = 0;
    std::uint32_t max = 0;
    state::GatheringProfession profession = state::GatheringProfession::Lumberjack;
    bool cuttable = false; // a vcode and units left
    friend bool operator==(const LookResource&, const LookResource&) = default;
};

struct LookPayload
{
    std::string message{};
    std::optional<std::pair<std::uint16_t, std::uint16_t>> pair{};
    std::vector<LookResource> resources{};
};

// Errors: the JSON reader's ("parse error at line 1, column 2: ..."),
// "look payload is not an array", "look payload[0]", "not an alchemy look
// payload (case N)", "malformed resource tuple at index I: <tuple>".
[[nodiscard]] std::expected<LookPayload, std::string> gathering_look_payload(std::string_view text);

// The element as text when it is a JSON string.
[[nodiscard]] std::optional<std::string> parse_payload_tuple(const nlohmann::json& array, std::size_t index);

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The 13 fields of a cut, in order: act 3, res_id, r_x, r_y, r_time,
// r_type, uid, curs, mass, p, l_time, vcode, code. Values are raw; the
// caller encodes every one.
[[nodiscard]] FormFields build_cut_form(
    const LookResource& resource,
    std::uint16_t r_x,
    std::uint16_t r_y,
    std::string_view code);

// "Случайно найдено…" to the end of the reply, trimmed; none without it.
[[nodiscard]] std::optional<std::string> gathering_found_text(std::string_view reply);

} // namespace ruzad_ived::plugins::gathering
