/*
 * Collects what a hunt needs from a battle page and words the results of butchering.
 * read_hunt_battle_page takes three array globals out of the page text: one gives the fight id,
 * one the log lines that read_line_carves searches for carved items, and one the slot text for
 * parse_worn_items. Each is read on its own, so a missing one leaves just its part of the result
 * at the default. The settings reader, the knife name test and the summary text stand apart from
 * this and keep no state.
 */
#include "ruzad_ived/plugins/hunt/hunt.hpp"

#include <fmt/format.h>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace ruzad_ived::plugins::hunt
{

namespace
{

using nlohmann::json;

// The number 8: a non-negative integer, or a text of decimal digits with an
// optional leading '+' that fits 64 bits.
bool is_carve_mark(const json& value)
{
    // A float is refused even when it equals the mark, so 8.0 does not count.
    if (value.is_number_float())
    {
        return false;
    }
    if (value.is_number_integer())
    {
        // An unsigned value too wide for the signed type turns negative here, so it cannot pass
        // for 8.
        return value.get<std::int64_t>() == 8;
    }
    if (!value.is_string())
    {
        return false;
    }
    std::string_view text = value.get_ref<const std::string&>();
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
    }
    // The largest 64-bit value has 20 digits, so longer texts are refused, even when they are
    // mostly leading zeros. Within that length zeros do no harm: "+08" counts as 8.
    if (text.empty() || text.size() > 20)
    {
        return false;
    }
    std::uint64_t n = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, since an unsigned overflow would wrap silently and
        // could end at 8.
        if (n > (UINT64_MAX - digit) / 10)
        {
            return false;
        }
        n = n * 10 + digit;
    }
    return n == 8;
}

std::optional<json> array_global(std::string_view text, std::string_view name)
{
    auto value = page::json_fields::find_js_value(text, name, '[', ']');
    if (!value || !value->is_array())
    {
        return std::nullopt;
    }
    return value;
}

void read_line_carves(const json& line, std::vector<Carve>& out)
{
    std::string time;
    // The time is the second element of the line's first entry. If that is missing or no text, the
    // time stays empty and the carves are still listed.
    if (const json* head = page::json_fields::element(line, 0); head && head->is_array() && head->size() >= 2)
    {
        if (const json& text = (*head)[1]; text.is_string())
        {
            time = text.get<std::string>();
        }
    }
    std::optional<std::string> line_text;
    for (const json& token : line)
    {
        // The size test must stand before the uses of token[1] and token[2], as indexing a const
        // array past its end is undefined.
        if (!token.is_array() || token.size() < 3 || !is_carve_mark(token[0]) || !token[2].is_string())
        {
            continue;
        }
        const auto id = page::util::json_is_unsigned_int(token[1]);
        const auto& name = token[2].get_ref<const std::string&>();
        // The range is checked before the cast below, which would otherwise cut a wide id down to
        // a different item's.
        if (!id || *id > UINT32_MAX || name.empty())
        {
            continue;
        }
        if (!line_text)
        {
            // Written out at the first carve only and then shared by the others of the line. The
            // replace handler matters because dump throws on invalid UTF-8 by default.
            line_text = line.dump(-1, ' ', false, json::error_handler_t::replace);
        }
        out.push_back(Carve{
            .time = time,
            .item_name = name,
            .item_id = static_cast<std::uint32_t>(*id),
            .line = *line_text,
        });
    }
}

} // namespace

HuntSettings read_hunt_settings(const nlohmann::json* section)
{
    HuntSettings out;
    if (section == nullptr || !section->is_object())
    {
        return out;
    }
    if (auto knives = page::names::lookup_by_name(section, "knives"))
    {
        out.knives = std::move(*knives);
    }
    using ruzad_ived::settings::switch_value;
    out.auto_hunt = switch_value(*section, "autoHunt", out.auto_hunt);
    out.auto_equip_knife = switch_value(*section, "autoEquipKnife", out.auto_equip_knife);
    out.show_results_in_chat = switch_value(*section, "showResultsInChat", out.show_results_in_chat);
    out.stop_on_overweight = switch_value(*section, "stopOnOverweight", out.stop_on_overweight);
    return out;
}

std::vector<std::string> parse_worn_items(std::string_view slots)
{
    std::vector<std::string> names;
    for (std::string_view record : page::text::split(slots, '@'))
    {
        const auto first = record.find(':');
        if (first == std::string_view::npos)
        {
            continue;
        }
        const auto second = record.find(':', first + 1);
        if (second == std::string_view::npos)
        {
            continue;
        }
        const std::string_view rest = record.substr(second + 1);
        // The third field decides whether the record counts, while the name comes from between the
        // first two colons: "k1:Knife:40" gives "Knife".
        if (rest.substr(0, rest.find(':')).empty())
        {
            continue;
        }
        names.emplace_back(page::text::trim(record.substr(first + 1, second - first - 1)));
    }
    return names;
}

bool hunt_knife_names(std::string_view name)
{
    for (const std::string_view knife : HUNT_KNIVES)
    {
        if (page::names::names_match(name, knife))
        {
            return true;
        }
    }
    return false;
}

std::string thousandths_text(std::uint32_t value)
{
    std::string out = std::to_string(value / 1000);
    if (const std::uint32_t rest = value % 1000; rest != 0)
    {
        // Padding to three digits keeps the value right: 1005 gives "1.005", not "1.5". The
        // trailing zeros then go, so 1250 gives "1.25"; the loop stops because the rest is not 0.
        std::string fraction = fmt::format("{:03}", rest);
        while (fraction.back() == '0')
        {
            fraction.pop_back();
        }
        out += '.';
        out += fraction;
    }
    return out;
}

std::optional<std::string> butcher_summary_text(const std::vector<ButcherItem>& items)
{
    if (items.empty())
    {
        return std::nullopt;
    }
    std::string out = "Разделка: ";
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        if (i > 0)
        {
            out += ", ";
        }
        // An unknown held amount shows as "?". With 3000 held and 500 gained the item reads "3
        // +0.5" after its name.
        out += fmt::format(
            "«{}» {} +{}",
            item.name,
            item.held ? thousandths_text(*item.held) : std::string("?"),
            thousandths_text(item.gained));
    }
    return out;
}

HuntBattlePage read_hunt_battle_page(std::string_view page)
{
    HuntBattlePage out;
    if (auto fight = array_global(page, "fight_ty"); fight && fight->size() > 8)
    {
        out.fight_id = page::jsglobals::js_value_to_text((*fight)[8]).value_or("");
    }
    if (auto logs = array_global(page, "logs"))
    {
        // Element 0 is passed over, and an empty array gives no rounds.
        for (std::size_t i = 1; i < logs->size(); ++i)
        {
            if ((*logs)[i].is_array())
            {
                read_line_carves((*logs)[i], out.carves);
            }
        }
    }
    if (auto slots = array_global(page, "slots_ow"); slots && slots->size() >= 2 && (*slots)[1].is_string())
    {
        out.worn = parse_worn_items((*slots)[1].get_ref<const std::string&>());
        // Tells a page that shows nothing worn from one without a readable slot text; both leave
        // the list empty.
        out.worn_shown = true;
    }
    return out;
}

} // namespace ruzad_ived::plugins::hunt
