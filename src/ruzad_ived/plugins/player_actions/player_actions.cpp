/*
 * Holds the constant table of actions against another player, finds rows in it, and checks the
 * nick such an action is aimed at. The lookups return pointers into the table, which live as long
 * as the program, or null when no row fits. A series row stores no link to its single attack; the
 * link is found by comparing the rows' contents. The nick check does not use the table: it returns
 * either the trimmed nick with its encoded form or a Russian refusal text.
 */
#include "ruzad_ived/plugins/player_actions/player_actions.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "common/utf8.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/util.hpp"

namespace ruzad_ived::plugins::player_actions
{

namespace
{

// Transcribed by a script from the catalog table; the tests check the counts.
constexpr std::uint8_t CODES_1_2_3_4[] = {1, 2, 3, 4};
// A catalog row holds only a span, which does not own its codes, so the codes need named arrays
// that live as long as the table.
constexpr std::uint8_t CODES_5_6_7_8[] = {5, 6, 7, 8};
constexpr std::uint8_t CODES_14[] = {14};
constexpr std::uint8_t CODES_24[] = {24};
constexpr std::uint8_t CODES_25[] = {25};
constexpr std::uint8_t CODES_26[] = {26};
constexpr std::uint8_t CODES_29[] = {29};
constexpr std::uint8_t CODES_27[] = {27};
constexpr std::uint8_t CODES_167[] = {167};

// Attacks and scrolls are identified by codes and a button, potions and silence by item name with
// empty codes and no button. PLAYER_ACTION_COUNT must equal the number of rows: too many rows do
// not compile, while too few leave blank rows at the end whose empty id a lookup of "" would
// match. A series row and its single row must keep the same codes and button, or
// player_action_series_base no longer pairs them.
constexpr std::array<PlayerActionDef, PLAYER_ACTION_COUNT> CATALOG{{
    {PlayerActionKind::Attack, CODES_1_2_3_4, {}, "Выполнить", "obychnoe_napadenie", "Обычное нападение", Single{}},
    {PlayerActionKind::Attack,
     CODES_1_2_3_4,
     {},
     "Выполнить",
     "obychnoe_napadenie_seriya",
     "Обычное нападение",
     Series{}},
    {PlayerActionKind::Attack, CODES_5_6_7_8, {}, "Выполнить", "krovavoe_napadenie", "Кровавое нападение", Single{}},
    {PlayerActionKind::Attack,
     CODES_5_6_7_8,
     {},
     "Выполнить",
     "krovavoe_napadenie_seriya",
     "Кровавое нападение",
     Series{}},
    {PlayerActionKind::Attack, CODES_14, {}, "Выполнить", "zakrytoe_napadenie", "Закрытое нападение", Single{}},
    {PlayerActionKind::Attack, CODES_14, {}, "Выполнить", "zakrytoe_napadenie_seriya", "Закрытое нападение", Series{}},
    {PlayerActionKind::Attack, CODES_24, {}, "Выполнить", "kulachnoe_napadenie", "Кулачное нападение", Single{}},
    {PlayerActionKind::Attack, CODES_24, {}, "Выполнить", "kulachnoe_napadenie_seriya", "Кулачное нападение", Series{}},
    {PlayerActionKind::Attack,
     CODES_25,
     {},
     "Выполнить",
     "zakrytoe_kulachnoe_napadenie",
     "Закрытое кулачное нападение",
     Single{}},
    {PlayerActionKind::Attack,
     CODES_25,
     {},
     "Выполнить",
     "zakrytoe_kulachnoe_napadenie_seriya",
     "Закрытое кулачное нападение",
     Series{}},
    {PlayerActionKind::Attack, CODES_26, {}, "Выполнить", "boevoe_napadenie", "Боевое нападение", Single{}},
    {PlayerActionKind::Attack, CODES_26, {}, "Выполнить", "boevoe_napadenie_seriya", "Боевое нападение", Series{}},
    {PlayerActionKind::Attack,
     CODES_29,
     {},
     "Выполнить",
     "zakrytoe_boevoe_napadenie",
     "Закрытое боевое нападение",
     Single{}},
    {PlayerActionKind::Attack,
     CODES_29,
     {},
     "Выполнить",
     "zakrytoe_boevoe_napadenie_seriya",
     "Закрытое боевое нападение",
     Series{}},
    {PlayerActionKind::Scroll, CODES_27, {}, "Помочь", "svitok_zashchity", "Свиток Защиты", Single{}},
    {PlayerActionKind::Scroll, CODES_167, {}, "Применить", "priziv_impa", "Призыв импа-вредителя", Single{}},
    {PlayerActionKind::Scroll, CODES_167, {}, "Применить", "priziv_impa_x5", "Призыв импа-вредителя ×5", Multi{5}},
    {PlayerActionKind::Potion, {}, "Яд", std::nullopt, "yad", "Яд", Single{}},
    {PlayerActionKind::Potion,
     {},
     "Зелье Сильной Спины",
     std::nullopt,
     "zelye_silnoy_spiny",
     "Зелье Сильной Спины",
     Single{}},
    {PlayerActionKind::Potion,
     {},
     "Зелье Сильной Спины",
     std::nullopt,
     "zelye_silnoy_spiny_x5",
     "Зелье Сильной Спины ×5",
     Multi{5}},
    {PlayerActionKind::Potion,
     {},
     "Превосходное Зелье Сильной Спины",
     std::nullopt,
     "prevoskhodnoe_zelye_silnoy_spiny",
     "Превосходное Зелье Сильной Спины",
     Single{}},
    {PlayerActionKind::Potion,
     {},
     "Превосходное Зелье Сильной Спины",
     std::nullopt,
     "prevoskhodnoe_zelye_silnoy_spiny_x5",
     "Превосходное Зелье Сильной Спины ×5",
     Multi{5}},
    {PlayerActionKind::Silence,
     {},
     "Заклинание молчания (60 минут)",
     std::nullopt,
     "zaklinanie_molchaniya_60",
     "Заклинание молчания (60 минут)",
     Single{}},
    {PlayerActionKind::Silence,
     {},
     "Заклинание молчания (30 минут)",
     std::nullopt,
     "zaklinanie_molchaniya_30",
     "Заклинание молчания (30 минут)",
     Single{}},
    {PlayerActionKind::Silence,
     {},
     "Заклинание молчания (15 минут)",
     std::nullopt,
     "zaklinanie_molchaniya_15",
     "Заклинание молчания (15 минут)",
     Single{}},
    {PlayerActionKind::Silence,
     {},
     "Заклинание молчания (5 минут)",
     std::nullopt,
     "zaklinanie_molchaniya_5",
     "Заклинание молчания (5 минут)",
     Single{}},
}};

// Compares the code values in order, not the addresses of the arrays. The item name is needed too:
// rows without codes, such as the potions, would otherwise all count as equal.
bool same_codes(const PlayerActionDef& a, const PlayerActionDef& b)
{
    return std::ranges::equal(a.codes, b.codes) && a.item_name == b.item_name;
}

} // namespace

std::string_view group_label(PlayerActionKind kind)
{
    switch (kind)
    {
        case PlayerActionKind::Attack:
            return "Нападения";
        case PlayerActionKind::Scroll:
            return "Свитки";
        case PlayerActionKind::Potion:
            return "Зелья";
        case PlayerActionKind::Silence:
            return "Молчание";
    }
    // Reached only for a value outside the four enumerators, for example one cast from a number.
    return "";
}

std::span<const PlayerActionDef, PLAYER_ACTION_COUNT> player_actions()
{
    return CATALOG;
}

const PlayerActionDef* player_action_by_id(std::string_view id)
{
    // Searches by the id member, comparing bytes with no trimming or case folding. The found
    // iterator is turned into a plain pointer to the row.
    auto found = std::ranges::find(CATALOG, id, &PlayerActionDef::id);
    return found == CATALOG.end() ? nullptr : &*found;
}

const PlayerActionDef* player_action_series_base(const PlayerActionDef& def)
{
    // Single and Multi rows have no base, so a "×5" row also gives null.
    if (!std::holds_alternative<Series>(def.pack))
    {
        return nullptr;
    }
    bool needs_button = def.kind == PlayerActionKind::Attack || def.kind == PlayerActionKind::Scroll;
    for (const auto& row : CATALOG)
    {
        // Requiring Single keeps the series row from matching itself. For
        // "krovavoe_napadenie_seriya" the scan passes the rows with codes 1 to 4 and stops at
        // "krovavoe_napadenie", which has the same kind, codes 5 to 8 and button. The first match
        // wins, so the row order matters if two single rows ever agree on all of these.
        if (std::holds_alternative<Single>(row.pack) && row.kind == def.kind && same_codes(row, def) &&
            (!needs_button || row.button == def.button))
        {
            return &row;
        }
    }
    return nullptr;
}

std::string progress_label(std::uint16_t done, std::uint16_t total)
{
    if (total == 0)
    {
        // A total of 0 stands for no known end, so the count is shown alone. `done` is not held to
        // `total`: 7 and 5 give "7/5".
        return std::to_string(done);
    }
    return fmt::format("{}/{}", done, total);
}

// The order of the checks decides which refusal the player sees when several apply: empty, too
// long, own nick, then characters that cannot be encoded.
std::expected<TargetNick, std::string> player_name_check(
    std::string_view nick,
    std::optional<std::string_view> own_nick)
{
    const std::string_view trimmed = common::utf8::trim_white_space(nick);
    // Tested after trimming, so a nick of blanks alone counts as empty.
    if (trimmed.empty())
    {
        return std::unexpected(std::string("не указан игрок"));
    }
    // Length is counted in code points, not bytes: 20 Cyrillic letters take 40 bytes in UTF-8 and
    // still pass.
    std::size_t chars = 0;
    // Malformed UTF-8 is refused even if the values decoded from it would all have an encoding.
    bool encodable = common::utf8::is_valid(trimmed);
    for (std::size_t pos = 0; pos < trimmed.size();)
    {
        // This call moves `pos` forward, which is why the loop header has no step.
        const char32_t c = common::utf8::next(trimmed, pos);
        ++chars;
        if (!common::cp1251::encode_code_point(c))
        {
            // Only marked here, not returned, so that counting goes on and a nick that is also too
            // long gets the length refusal.
            encodable = false;
        }
    }
    if (chars > NICK_MAX_CHARS)
    {
        return std::unexpected(fmt::format("ник длиннее {} символов", NICK_MAX_CHARS));
    }
    // Both sides are trimmed and lower-cased, so a difference in case or outer blanks does not
    // hide the own nick. When the own nick is not given, this check is skipped.
    if (own_nick &&
        page::names::lower_case(common::utf8::trim_white_space(*own_nick)) == page::names::lower_case(trimmed))
    {
        return std::unexpected(std::string("нельзя напасть на себя"));
    }
    if (!encodable)
    {
        return std::unexpected(std::string("в нике недопустимые символы"));
    }
    // By now each code point is known to exist in windows-1251. Both fields come from the trimmed
    // text, so outer blanks never reach the encoded form.
    return TargetNick{.nick = std::string(trimmed), .encoded = page::util::url_encode_cp1251(trimmed, U'+')};
}

} // namespace ruzad_ived::plugins::player_actions
