/*
 * Turns the JavaScript globals of a battle page into an InProgress or a Settled value.
 * parse_battle_page decodes the bytes for parse_battle_page_text, which reads fight_ty and the log
 * first and then lets fight_ty[3] choose between read_in_progress and read_settled. A fight in
 * progress needs param_ow, param_en and fight_pm as arrays, while a settled one does without them
 * but still fails on an unreadable fexp. Items are views into JSON values held by the calling
 * function, so those values must outlive each use of them.
 */
#include "ruzad_ived/plugins/battle/page/parser.hpp"

#include <utility>

#include "common/log.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/battle/page/parser_internal.hpp"

namespace ruzad_ived::plugins::battle::page::parser
{

namespace
{

using nlohmann::json;
using Items = std::span<const json>;
using detail::element;
using detail::elements;
using detail::saturate;
using detail::text_at;
using detail::unsigned_at;

// A global that may be missing: nothing when it is, its value otherwise.
std::expected<std::optional<json>, PageParseError> optional_global(std::string_view text, std::string_view name)
{
    return ruzad_ived::page::jsglobals::read_js_array(text, name);
}

// The result points into the optional, which must stay alive while it is used. An empty one
// becomes nullptr, the form in which the group, slot and stand_in readers take a missing global.
const json* pointer(const std::optional<json>& value) noexcept
{
    return value ? &*value : nullptr;
}

std::uint8_t trauma_of(Items fight_ty)
{
    return unsigned_at<std::uint8_t>(fight_ty, 2).value_or(0);
}

// The offer is all or nothing: one value of the six that cannot be read drops it, and the page is
// still parsed.
std::optional<CarveOffer> read_carve(Items fight_ty)
{
    const json* value = element(fight_ty, 9);
    if (value == nullptr || !value->is_array() || value->empty())
    {
        return std::nullopt;
    }
    const Items items = elements(*value);
    const auto kind = unsigned_at<std::uint32_t>(items, 0);
    const auto p = unsigned_at<std::uint32_t>(items, 1);
    const auto uid = unsigned_at<std::uint64_t>(items, 2);
    const auto s = unsigned_at<std::uint32_t>(items, 3);
    const auto m = unsigned_at<std::uint32_t>(items, 4);
    auto vcode = text_at(items, 5);
    if (!kind || !p || !uid || !s || !m || !vcode)
    {
        return std::nullopt;
    }
    return CarveOffer{*kind, *p, *uid, *s, *m, std::move(*vcode)};
}

// Not the log::PageLog of log.hpp: the entries here are already joined into lines, and seq is the
// number from logs[0].
struct PageLog
{
    std::vector<LogLine> lines;
    std::uint64_t seq = 0;
};

PageLog read_page_log(std::string_view text)
{
    PageLog out;
    const auto logs = ruzad_ived::page::jsglobals::read_js_array(text, "logs");
    if (!logs)
    {
        common::log::warn(
            LOG_TARGET,
            "battle: page log unreadable, parsing the page without it: {}",
            logs.error().text());
        return out;
    }
    // The outer check above was for a read error, this one is for a global that is missing, no
    // array or empty. These give an empty log without a warning.
    if (!*logs || !(*logs)->is_array() || (*logs)->empty())
    {
        return out;
    }
    const Items items = elements(**logs);
    // The array is known to hold at least one element here, so taking the address of the first is
    // valid. A number that cannot be read counts as 0 and the lines are still read.
    out.seq = json_u64_lenient(&items[0]).value_or(0);
    std::size_t position = 1;
    while (auto line = next_log_line(items, position))
    {
        out.lines.push_back(std::move(*line));
    }
    return out;
}

std::uint8_t block_stance(Items fight_pm)
{
    // The lenient number rule applies, so a text "70.5" is rounded down to 70 and gives stance 2.
    // A missing element falls to the default.
    switch (json_u64_lenient(element(fight_pm, 3)).value_or(0))
    {
        case 40:
            return 1;
        case 70:
            return 2;
        case 90:
            return 3;
        default:
            return 0;
    }
}

// No floating-point fallback here: "8.0" does not count.
bool can_give_up(Items fight_ty)
{
    // Element 11 is indexed directly below, so the span must have at least 12 elements.
    if (fight_ty.size() < 12)
    {
        return false;
    }
    const auto code = ruzad_ived::page::util::json_is_unsigned_int(fight_ty[11]);
    return code && (*code == 4 || *code == 5 || *code == 8);
}

// The order of the steps decides which error a page with several faults reports: param_ow,
// param_en and fight_pm are all looked up before param_ow is checked to be an array.
std::expected<BattlePage, PageParseError> read_in_progress(std::string_view text, Items fight_ty, PageLog log)
{
    InProgress out;
    auto param_ow = ruzad_ived::page::jsglobals::read_assigned_js_array(text, "param_ow");
    if (!param_ow)
    {
        return std::unexpected(param_ow.error());
    }
    if (!*param_ow)
    {
        return std::unexpected(PageParseError::missing_marker("param_ow"));
    }
    const auto param_en = read_required_assigned_js_array(text, "param_en");
    if (!param_en)
    {
        return std::unexpected(param_en.error());
    }
    const auto fight_pm = read_required_assigned_js_array(text, "fight_pm");
    if (!fight_pm)
    {
        return std::unexpected(fight_pm.error());
    }
    if (!(*param_ow)->is_array())
    {
        return std::unexpected(PageParseError::unexpected_shape("param_ow"));
    }
    auto own = read_combatant(elements(**param_ow));
    if (!own)
    {
        return std::unexpected(own.error());
    }
    out.own = std::move(*own);
    if (!param_en->is_array())
    {
        return std::unexpected(PageParseError::unexpected_shape("param_en"));
    }
    auto enemy = read_combatant(elements(*param_en));
    if (!enemy)
    {
        return std::unexpected(enemy.error());
    }
    out.enemy = std::move(*enemy);
    if (!fight_pm->is_array())
    {
        return std::unexpected(PageParseError::unexpected_shape("fight_pm"));
    }
    const Items pm = elements(*fight_pm);

    // Both group globals may be missing, which passes nullptr on, but one that cannot be parsed
    // fails the whole page. The same holds for magic_in, alchemy and stand_in below.
    const auto lives_g1 = optional_global(text, "lives_g1");
    if (!lives_g1)
    {
        return std::unexpected(lives_g1.error());
    }
    auto group1 = read_group_members(pointer(*lives_g1));
    const auto lives_g2 = optional_global(text, "lives_g2");
    if (!lives_g2)
    {
        return std::unexpected(lives_g2.error());
    }
    auto group2 = read_group_members(pointer(*lives_g2));
    // fight_pm[6] tells which side is the own one. Only 1 makes lives_g1 the own group; any other
    // number, or none, makes it lives_g2.
    if (json_u64_lenient(element(pm, 6)) == 1U)
    {
        out.own_group = std::move(group1);
        out.enemy_group = std::move(group2);
    }
    else
    {
        out.own_group = std::move(group2);
        out.enemy_group = std::move(group1);
    }

    // Takes the enemy's level, so param_en has to be read into out.enemy before this call.
    auto turn = read_turn_params(pm, fight_ty, out.enemy.level);
    if (!turn)
    {
        return std::unexpected(turn.error());
    }
    out.turn = std::move(*turn);
    out.block_stance = block_stance(pm);
    out.trauma = trauma_of(fight_ty);
    out.can_give_up = can_give_up(fight_ty);

    const auto magic_in = optional_global(text, "magic_in");
    if (!magic_in)
    {
        return std::unexpected(magic_in.error());
    }
    const auto alchemy = optional_global(text, "alchemy");
    if (!alchemy)
    {
        return std::unexpected(alchemy.error());
    }
    out.magic = read_magic_slots(pointer(*magic_in), pointer(*alchemy));
    const auto stand_in = optional_global(text, "stand_in");
    if (!stand_in)
    {
        return std::unexpected(stand_in.error());
    }
    out.stand_in = read_stand_in(pointer(*stand_in));

    // A malformed "stats" only costs the damage figure.
    if (const auto stats = optional_global(text, "stats"); stats && *stats && (*stats)->is_array())
    {
        if (const auto damage = unsigned_at<std::uint32_t>(elements(**stats), 0))
        {
            out.damage_dealt = *damage;
        }
    }

    out.carve = read_carve(fight_ty);
    out.fight_id = text_at(fight_ty, 8).value_or("");
    out.log = std::move(log.lines);
    out.log_seq = log.seq;
    return BattlePage(std::move(out));
}

// A missing code gives the same result as code 0: other with 0. Code 300 becomes other with 255.
// For codes 5 to 7 the number is not kept here, and read_finalize_step reads it from fight_ty
// again.
SettleKind settle_kind(Items fight_ty)
{
    const auto code = json_u64_lenient(element(fight_ty, 4));
    if (!code)
    {
        return {SettleKind::Variant::other, 0};
    }
    switch (*code)
    {
        case 2:
            return {SettleKind::Variant::finished, 0};
        case 3:
            return {SettleKind::Variant::waiting_or_timeout, 0};
        case 4:
            return {SettleKind::Variant::waiting_end, 0};
        case 5:
        case 6:
        case 7:
            return {SettleKind::Variant::finalize, 0};
        default:
            return {SettleKind::Variant::other, saturate<std::uint8_t>(*code)};
    }
}

// A non-empty text, or nothing.
std::optional<std::string> filled_text_at(Items items, std::size_t index)
{
    auto value = text_at(items, index);
    if (value && value->empty())
    {
        return std::nullopt;
    }
    return value;
}

// The text at element 3 decides whether there is an end screen at all; without it nothing is
// returned, however much the rest holds. The other elements fall back to empty texts or 0.
std::optional<FightEnd> read_fight_end(const std::optional<json>& fexp)
{
    if (!fexp || !fexp->is_array() || fexp->size() < 4)
    {
        return std::nullopt;
    }
    const Items items = elements(*fexp);
    auto vcode = filled_text_at(items, 3);
    if (!vcode)
    {
        return std::nullopt;
    }
    FightEnd out;
    out.vcode = std::move(*vcode);
    out.fexp = text_at(items, 0).value_or("");
    out.fres = text_at(items, 1).value_or("");
    out.ftype = text_at(items, 5).value_or("");
    out.captcha_code = filled_text_at(items, 4);
    // The seconds are read only together with a captcha code; without one they stay 0 whatever
    // element 6 holds.
    if (out.captcha_code)
    {
        out.protection_sec = unsigned_at<std::uint32_t>(items, 6).value_or(0);
    }
    // json_uint is signed despite its name, so negative figures are kept. An array of just four
    // elements is enough for an end screen and leaves all six figures at 0.
    const auto signed_at = [&](std::size_t index) {
        const json* value = element(items, index);
        return value == nullptr ? 0 : json_uint(*value).value_or(0);
    };
    out.min1 = signed_at(8);
    out.max1 = signed_at(9);
    out.min2 = signed_at(10);
    out.max2 = signed_at(11);
    out.sum1 = signed_at(12);
    out.sum2 = signed_at(13);
    return out;
}

// Both texts must be there and not empty, since a claim with only one of them is not returned.
std::optional<TimeoutClaim> read_timeout_claim(Items fight_ty)
{
    if (fight_ty.size() < 8)
    {
        return std::nullopt;
    }
    auto vcode = filled_text_at(fight_ty, 6);
    auto gr = filled_text_at(fight_ty, 7);
    if (!vcode || !gr)
    {
        return std::nullopt;
    }
    return TimeoutClaim{std::move(*vcode), std::move(*gr)};
}

// Expects the kind that settle_kind gave for the same fight_ty. The code is then 5, 6 or 7, so the
// saturation to 8 bits does not alter it.
std::optional<FinalizeStep> read_finalize_step(const SettleKind& kind, Items fight_ty)
{
    if (kind.variant != SettleKind::Variant::finalize || fight_ty.size() < 6)
    {
        return std::nullopt;
    }
    const auto code = json_u64_lenient(&fight_ty[4]);
    auto vcode = filled_text_at(fight_ty, 5);
    if (!code || !vcode)
    {
        return std::nullopt;
    }
    return FinalizeStep{saturate<std::uint8_t>(*code), std::move(*vcode)};
}

// The damage of the "list" entry whose name is the own fighter's: the sum of
// the non-negative integers among its elements [6] to [10].
std::optional<std::uint32_t> own_damage(std::string_view text, const std::string& own_name)
{
    const auto span = ruzad_ived::page::jsglobals::find_js_global(text, "list", '[', ']');
    if (!span)
    {
        return std::nullopt;
    }
    const auto list = ruzad_ived::page::jsglobals::parse_js_value(*span);
    if (!list || !list->is_array())
    {
        return std::nullopt;
    }
    // The first entry with the own name settles the result and later ones are not looked at.
    // Elements 6 to 10 of 10, "5", 7, 0, 3 give 20. A matching entry too short to have them gives
    // 0, while no matching entry gives nothing.
    for (const json& entry : *list)
    {
        if (!entry.is_array() || entry.size() < 3 || !entry[2].is_string() ||
            entry[2].get_ref<const std::string&>() != own_name)
        {
            continue;
        }
        std::uint64_t sum = 0;
        for (std::size_t i = 6; i <= 10 && i < entry.size(); ++i)
        {
            // Integers only: a digit text adds nothing here.
            const auto add =
                entry[i].is_string() ? std::nullopt : ruzad_ived::page::util::json_is_unsigned_int(entry[i]);
            if (add)
            {
                // The room left is compared first, because sum + *add could wrap around and look
                // small. The total is capped again at 32 bits on return.
                sum = *add > UINT64_MAX - sum ? UINT64_MAX : sum + *add;
            }
        }
        return saturate<std::uint32_t>(sum);
    }
    return std::nullopt;
}

std::expected<BattlePage, PageParseError> read_settled(std::string_view text, Items fight_ty, PageLog log)
{
    Settled out;
    out.kind = settle_kind(fight_ty);
    // Whatever is wrong with "param_ow" here only leaves `own` out.
    if (const auto param_ow = ruzad_ived::page::jsglobals::read_assigned_js_array(text, "param_ow");
        param_ow && *param_ow && (*param_ow)->is_array())
    {
        if (auto own = read_combatant(elements(**param_ow)))
        {
            out.own = std::move(*own);
        }
    }
    // The list is searched by name, so the damage can be known only when param_ow gave the own
    // fighter.
    if (out.own)
    {
        out.own_damage = own_damage(text, out.own->name);
    }
    out.trauma = trauma_of(fight_ty);
    const auto fexp = optional_global(text, "fexp");
    // A missing fexp passes and leaves the end empty; only one that cannot be read fails the page.
    if (!fexp)
    {
        return std::unexpected(fexp.error());
    }
    out.end = read_fight_end(*fexp);
    out.timeout = read_timeout_claim(fight_ty);
    out.finalize = read_finalize_step(out.kind, fight_ty);
    out.carve = read_carve(fight_ty);
    out.fight_id = text_at(fight_ty, 8).value_or("");
    // Only the lines are taken over: Settled has no field for the log's number.
    out.log = std::move(log.lines);
    return BattlePage(std::move(out));
}

} // namespace

const std::string& fight_id(const BattlePage& page) noexcept
{
    // The spelled-out return type makes the lambda return a reference; with a deduced one it would
    // return a copy that is gone on return. The reference is valid as long as the page is.
    return std::visit([](const auto& variant) -> const std::string& { return variant.fight_id; }, page);
}

std::optional<json::array_t> read_logs_global(std::string_view text)
{
    const auto span = ruzad_ived::page::jsglobals::find_js_global(text, "logs", '[', ']');
    if (!span)
    {
        return std::nullopt;
    }
    auto value = ruzad_ived::page::jsglobals::parse_js_value(*span);
    if (!value || !value->is_array())
    {
        return std::nullopt;
    }
    // The array is moved out of the local value, which saves a copy of the whole log.
    return std::move(value->get_ref<json::array_t&>());
}

std::optional<LogLine> next_log_line(Items logs, std::size_t& position)
{
    // Lifts a starting position of 0 past the sequence number, so a caller may begin with either 0
    // or 1.
    position = std::max<std::size_t>(position, 1);
    while (position < logs.size() && !logs[position].is_array())
    {
        ++position;
    }
    if (position >= logs.size())
    {
        return std::nullopt;
    }
    // The position moves on before the entry is looked at, so an empty entry yields an empty line
    // and is still passed. Otherwise the loop in read_page_log would not end.
    const json& entry = logs[position++];
    LogLine line;
    if (entry.empty())
    {
        return line;
    }
    const json& head = entry[0];
    if (head.is_array() && head.size() >= 2 && head[1].is_string())
    {
        line.time = head[1].get<std::string>();
    }
    // Only direct text elements are joined, with nothing between them; nested arrays are left out.
    // The entry [[0, "12:05"], "a", [1, 1, "b"], "c"] gives the time "12:05" and the text "ac".
    for (std::size_t i = 1; i < entry.size(); ++i)
    {
        if (entry[i].is_string())
        {
            line.text += entry[i].get_ref<const std::string&>();
        }
    }
    return line;
}

std::expected<BattlePage, PageParseError> parse_battle_page(std::string_view bytes)
{
    // The decoded text is a temporary that is gone after this call. The returned page holds its
    // own strings and no views, so it may outlive the text.
    return parse_battle_page_text(ruzad_ived::page::text::decode_cp1251(bytes));
}

std::expected<BattlePage, PageParseError> parse_battle_page_text(std::string_view text)
{
    const auto fight_ty_value = ruzad_ived::page::jsglobals::read_assigned_js_array(text, "fight_ty");
    if (!fight_ty_value)
    {
        return std::unexpected(fight_ty_value.error());
    }
    // The outer value was the read error, the inner one tells a missing global, which for fight_ty
    // is an error because everything else depends on it.
    if (!*fight_ty_value)
    {
        return std::unexpected(PageParseError::missing_marker("fight_ty"));
    }
    if (!(*fight_ty_value)->is_array())
    {
        return std::unexpected(PageParseError::unexpected_shape("fight_ty is not an array"));
    }
    const Items fight_ty = elements(**fight_ty_value);
    // Read before the phase is known, since both readers take it. A page that fails below may
    // therefore already have written the log warning.
    PageLog log = read_page_log(text);
    const auto in_progress = json_u64_lenient(element(fight_ty, 3));
    if (!in_progress)
    {
        return std::unexpected(PageParseError::unexpected_shape("fight_ty[3] in-progress flag"));
    }
    // Any readable number other than 1 counts as settled; a flag that cannot be read was refused
    // above and is not taken as 0.
    if (*in_progress == 1)
    {
        return read_in_progress(text, fight_ty, std::move(log));
    }
    return read_settled(text, fight_ty, std::move(log));
}

} // namespace ruzad_ived::plugins::battle::page::parser
