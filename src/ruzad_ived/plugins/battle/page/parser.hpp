#pragma once

// The battle page: its inline scripts carry the whole state of a fight as
// JavaScript globals ("fight_ty", "param_ow", "fight_pm", "logs", ...). This
// reads such a page into one `BattlePage`. Pure: no state, no I/O but the
// one warning line of an unreadable page log.
//
// Numbers too large for their field saturate at the field's maximum; they
// never keep only their low bits.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::battle::page::parser
{

using ruzad_ived::page::text::PageParseError;

// The log target of this reader's warning.
inline constexpr std::string_view LOG_TARGET = "ruzad_ived::page::battle::parser";

// ---- Number rules -------------------------------------------------------

// The unsigned number rule of the battle page. Nothing (nullptr) gives
// nothing; a non-negative JSON integer or a digit text gives itself; any other
// text that reads as a decimal floating-point number is rounded down, with
// negatives and NaN as 0 and values past the 64-bit range as its maximum.
// Fractional and negative JSON numbers give nothing.
[[nodiscard]] std::optional<std::uint64_t> json_u64_lenient(const nlohmann::json* value);

// A JSON integer or a signed digit text that fits in 64 bits.
[[nodiscard]] std::optional<std::int64_t> json_uint(const nlohmann::json& value);

// ---- Records ------------------------------------------------------------

// The own fighter or the current enemy ("param_ow", "param_en").
struct Combatant
{
    std::string name;
    std::uint32_t hp = 0;
    std::uint32_t hp_max = 0;
    std::uint32_t mp = 0;
    std::uint32_t mp_max = 0;
    std::uint16_t level = 0;
    std::uint16_t fatigue_pct = 0;

    friend bool operator==(const Combatant&, const Combatant&) = default;
};

// One member of a side ("lives_g1", "lives_g2"). Kind 1 has the long shape.
struct GroupMember
{
    std::uint8_t kind = 0;
    std::string name;
    std::optional<std::uint16_t> level;
    std::uint32_t hp = 0;
    std::uint32_t hp_max = 0;
    std::uint64_t uid = 0;

    friend bool operator==(const GroupMember&, const GroupMember&) = default;
};

// The turn form of a fight in progress ("fight_pm" with fight_ty[2]).
struct TurnParams
{
    std::string vcode;
    std::uint64_t enemy = 0;
    std::uint32_t group = 0;
    std::uint32_t inf_bot = 0;
    std::uint32_t inf_zb = 0;
    std::uint16_t lev_bot = 0;
    std::uint32_t ftr = 0;
    std::uint32_t action_points = 0;
    std::optional<std::uint32_t> mana_cap;
    std::uint32_t od_offset = 0;
    std::uint32_t change_enemy_count = 0;

    friend bool operator==(const TurnParams&, const TurnParams&) = default;
};

struct SlotKind
{
    enum class Variant : std::uint8_t
    {
        USlot,
        BSlot,
        MSlot,
    };

    Variant variant = Variant::MSlot;
    // Meaningful for `USlot` only.
    bool aimed = false;

    friend bool operator==(const SlotKind&, const SlotKind&) = default;
};

// One usable slot: an element of "magic_in" with its catalog row.
struct MagicSlot
{
    std::uint32_t slot = 0;
    std::uint32_t id = 0;
    std::uint64_t alchemy = 0;
    std::string name;
    SlotKind kind;
    std::uint8_t pos_type = 0;
    std::uint16_t mp_cost = 0;
    std::uint32_t od_cost = 0;

    friend bool operator==(const MagicSlot&, const MagicSlot&) = default;
};

struct LogLine
{
    std::string time;
    std::string text;

    friend bool operator==(const LogLine&, const LogLine&) = default;
};

// fight_ty[9].
struct CarveOffer
{
    std::uint32_t kind = 0;
    std::uint32_t p = 0;
    std::uint64_t uid = 0;
    std::uint32_t s = 0;
    std::uint32_t m = 0;
    std::string vcode;

    friend bool operator==(const CarveOffer&, const CarveOffer&) = default;
};

// The end screen ("fexp").
struct FightEnd
{
    std::string fexp;
    std::string fres;
    std::string vcode;
    std::string ftype;
    std::optional<std::string> captcha_code;
    std::uint32_t protection_sec = 0;
    std::int64_t min1 = 0;
    std::int64_t max1 = 0;
    std::int64_t min2 = 0;
    std::int64_t max2 = 0;
    std::int64_t sum1 = 0;
    std::int64_t sum2 = 0;

    friend bool operator==(const FightEnd&, const FightEnd&) = default;
};

// fight_ty[6] and fight_ty[7].
struct TimeoutClaim
{
    std::string vcode;
    std::string gr;

    friend bool operator==(const TimeoutClaim&, const TimeoutClaim&) = default;
};

// fight_ty[4] and fight_ty[5] of a fight being finalized.
struct FinalizeStep
{
    std::uint8_t st = 0;
    std::string vcode;

    friend bool operator==(const FinalizeStep&, const FinalizeStep&) = default;
};

// From the settle code fight_ty[4].
struct SettleKind
{
    enum class Variant : std::uint8_t
    {
        finished,
        waiting_or_timeout,
        waiting_end,
        finalize,
        other,
    };

    Variant variant = Variant::other;
    // The code of `other`, saturated to 255.
    std::uint8_t code = 0;

    friend bool operator==(const SettleKind&, const SettleKind&) = default;
};

// A fight whose next turn can be sent.
struct InProgress
{
    Combatant own;
    Combatant enemy;
    std::vector<GroupMember> own_group;
    std::vector<GroupMember> enemy_group;
    TurnParams turn;
    std::vector<MagicSlot> magic;
    std::vector<std::uint32_t> stand_in;
    // 0 to 3.
    std::uint8_t block_stance = 0;
    std::uint8_t trauma = 0;
    bool can_give_up = false;
    std::optional<CarveOffer> carve;
    std::string fight_id;
    std::vector<LogLine> log;
    std::uint64_t log_seq = 0;
    std::optional<std::uint32_t> damage_dealt;

    friend bool operator==(const InProgress&, const InProgress&) = default;
};

// A fight that is over or waiting to be closed.
struct Settled
{
    SettleKind kind;
    std::optional<Combatant> own;
    std::optional<FightEnd> end;
    std::optional<TimeoutClaim> timeout;
    std::optional<FinalizeStep> finalize;
    std::optional<CarveOffer> carve;
    std::optional<std::uint32_t> own_damage;
    std::uint8_t trauma = 0;
    std::string fight_id;
    std::vector<LogLine> log;

    friend bool operator==(const Settled&, const Settled&) = default;
};

using BattlePage = std::variant<InProgress, Settled>;

[[nodiscard]] const std::string& fight_id(const BattlePage& page) noexcept;

// ---- Readers ------------------------------------------------------------

// The page bytes (windows-1251) to a `BattlePage`. Errors: `MissingMarker`,
// `MalformedJson` and `UnexpectedShape` as the reader meets them; an
// unreadable "logs" is only a warning.
[[nodiscard]] std::expected<BattlePage, PageParseError> parse_battle_page(std::string_view bytes);
// The same of a page already decoded, for a caller that reads more of it.
[[nodiscard]] std::expected<BattlePage, PageParseError> parse_battle_page_text(std::string_view text);

// The elements of the array global "logs" of a decoded page; nothing when it
// is missing, does not parse or is no array. Never an error.
[[nodiscard]] std::optional<nlohmann::json::array_t> read_logs_global(std::string_view text);

// `read_js_array`, with a missing global as `MissingMarker` of its name.
using ruzad_ived::page::jsglobals::read_required_js_array;
// The same, refusing a global whose assignment is no array literal.
using ruzad_ived::page::jsglobals::read_required_assigned_js_array;

// The next log line of the "logs" elements from `position` on, moving
// `position` past it; logs[0] (the sequence number) is never a line. Nothing
// at the end.
[[nodiscard]] std::optional<LogLine> next_log_line(std::span<const nlohmann::json> logs, std::size_t& position);

// The elements of "param_ow" or "param_en".
[[nodiscard]] std::expected<Combatant, PageParseError> read_combatant(std::span<const nlohmann::json> param);

// "lives_g1" or "lives_g2" (nullptr when missing); unreadable entries are
// skipped.
[[nodiscard]] std::vector<GroupMember> read_group_members(const nlohmann::json* lives);

[[nodiscard]] std::expected<TurnParams, PageParseError> read_turn_params(
    std::span<const nlohmann::json> fight_pm,
    std::span<const nlohmann::json> fight_ty,
    std::uint16_t enemy_level);

// "magic_in" with "alchemy" (either nullptr when missing).
[[nodiscard]] std::vector<MagicSlot> read_magic_slots(const nlohmann::json* magic_in, const nlohmann::json* alchemy);

[[nodiscard]] std::vector<std::uint32_t> read_stand_in(const nlohmann::json* stand_in);

// ---- JSON form ----------------------------------------------------------

// Members named as the fields, in their order; the variant in "phase"
// ("in_progress" or "settled"); absent optionals as null.
[[nodiscard]] nlohmann::ordered_json battle_page_json(const BattlePage& page);

void to_json(nlohmann::ordered_json& out, const Combatant& value);
void to_json(nlohmann::ordered_json& out, const GroupMember& value);
void to_json(nlohmann::ordered_json& out, const TurnParams& value);
void to_json(nlohmann::ordered_json& out, const SlotKind& value);
void to_json(nlohmann::ordered_json& out, const MagicSlot& value);
void to_json(nlohmann::ordered_json& out, const LogLine& value);
void to_json(nlohmann::ordered_json& out, const CarveOffer& value);
void to_json(nlohmann::ordered_json& out, const FightEnd& value);
void to_json(nlohmann::ordered_json& out, const TimeoutClaim& value);
void to_json(nlohmann::ordered_json& out, const FinalizeStep& value);
void to_json(nlohmann::ordered_json& out, const SettleKind& value);

} // namespace ruzad_ived::plugins::battle::page::parser
