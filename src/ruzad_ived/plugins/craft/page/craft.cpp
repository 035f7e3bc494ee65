/*
 * Turns the bytes of a workshop page into a resource form, an out-of-stock answer or a recipe
 * list, and builds the request that starts a craft from such a form. The page is decoded and its
 * spaces squashed before any marker is searched, because the markers and unit words are compared
 * with the decoded text. The form's marker is tested first, so a page that also holds recipe links
 * is still read as a form. The readers work on views into that local text and copy what they
 * return into owned strings. Amounts stay in thousandths from parsing on and become game units
 * only while the request is written.
 */
#include "ruzad_ived/plugins/craft/page/craft.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/craft/page/craft_request.hpp"

namespace ruzad_ived::plugins::craft::page::craft
{

namespace
{

using ruzad_ived::page::text::PageParseError;

constexpr std::string_view LOG_TARGET = "ruzad_ived::page::craft";
constexpr std::string_view FRES = "id=\"FRES\"";
constexpr std::string_view OUT_OF_STOCK = "НЕТ В НАЛИЧИИ";

std::optional<std::uint32_t> u32_of(std::string_view text)
{
    // The 32-bit maximum passed as the limit is what keeps the cast below lossless.
    const auto value =
        ruzad_ived::page::json_fields::parse_plus_decimal(text, std::numeric_limits<std::uint32_t>::max());
    return value ? std::optional(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

std::string debug_stock(std::optional<ResAmount> stock)
{
    if (!stock)
    {
        return "None";
    }
    return fmt::format("Some(ResAmount({}))", *stock);
}

// `at` must point at a "name=\"use_" whose number is closed by a quote and parses; read_form
// checks both before calling. `stretch_end` is the start of the next such input or the end of the
// fields, and bounds only the search for the name.
FresResource read_resource(std::string_view form, std::size_t at, std::size_t stretch_end)
{
    constexpr std::string_view USE = "name=\"use_";
    FresResource resource;
    const auto id_start = at + USE.size();
    const auto id_end = form.find('"', id_start);
    // Checked by the caller.
    resource.id = u32_of(form.substr(id_start, id_end - id_start)).value_or(0);

    ResAmount prefill = 0;
    if (const auto value = form.find("value=\"", id_end); value != std::string_view::npos)
    {
        const auto start = value + 7;
        if (const auto end = form.find('"', start); end != std::string_view::npos)
        {
            prefill = craft_request::parse_amount(form.substr(start, end - start)).value_or(0);
        }
    }

    // The stock is the text right before the last "</td>" ahead of the input, back to the nearest
    // '>'. With <td>2.5</td><td><input name="use_12" value="2"> it is "2.5".
    std::optional<ResAmount> stock;
    const std::string_view before = form.substr(0, at);
    if (const auto td = before.rfind("</td>"); td != std::string_view::npos)
    {
        if (const auto gt = before.substr(0, td).rfind('>'); gt != std::string_view::npos)
        {
            stock = craft_request::parse_amount(ruzad_ived::page::text::trim(before.substr(gt + 1, td - gt - 1)));
        }
    }
    // The prefill holds whole units only, so the cell is believed when its whole part equals the
    // prefill: stock 2500 floors to 2000, matches prefill 2000, and 2500 is kept. Stock 2500
    // beside prefill 3000 does not match, and the amount becomes 3000. A stock of 400 with prefill
    // 0 matches too, which keeps amounts below one unit.
    if (stock && *stock / 1000 * 1000 == prefill)
    {
        resource.amount = *stock;
    }
    else
    {
        resource.amount = prefill;
        common::log::trace(
            LOG_TARGET,
            "craft: res {} — stock cell {}) doesn't floor to the game's own prefill {}; reading the prefill as the "
            "stock",
            resource.id,
            debug_stock(stock),
            prefill);
    }

    // The name is the first bold text after this input. Ending the stretch at the next input keeps
    // a resource without a name from taking its neighbour's.
    const std::string_view stretch = form.substr(at, stretch_end - at);
    if (const auto bold = stretch.find("<B>"); bold != std::string_view::npos)
    {
        if (const auto close = stretch.find("</B>", bold + 3); close != std::string_view::npos)
        {
            resource.name = std::string(ruzad_ived::page::text::trim(stretch.substr(bold + 3, close - bold - 3)));
        }
    }
    return resource;
}

// Reads the last argument of the first timeStarting call. Everything outside its first and last
// digit is dropped, so '95' in quotes gives 95; a missing call, an argument without digits or one
// that is no number gives 0.
std::uint32_t timer_seconds(std::string_view page)
{
    constexpr std::string_view CALL = "timeStarting(";
    const auto at = page.find(CALL);
    if (at == std::string_view::npos)
    {
        return 0;
    }
    const auto close = page.find(')', at + CALL.size());
    if (close == std::string_view::npos)
    {
        return 0;
    }
    const std::string_view last = ruzad_ived::page::text::trim(
        ruzad_ived::page::text::split(page.substr(at + CALL.size(), close - at - CALL.size()), ',').back());
    const auto first_digit = last.find_first_of("0123456789");
    if (first_digit == std::string_view::npos)
    {
        return 0;
    }
    const auto last_digit = last.find_last_of("0123456789");
    return u32_of(last.substr(first_digit, last_digit - first_digit + 1)).value_or(0);
}

// `form_text` starts right behind the form's marker and runs to the end of the page. The timer is
// searched in the whole `page` instead, since its call may stand outside the form.
std::expected<CraftPage, PageParseError> read_form(std::string_view page, std::string_view form_text)
{
    const auto get_id = input_value(form_text, "get_id");
    const auto rtype = input_value(form_text, "rtype");
    const auto vcode = input_value(form_text, "vcode");
    const auto get_id_value = get_id ? u32_of(*get_id) : std::nullopt;
    const auto rtype_value = rtype ? u32_of(*rtype) : std::nullopt;
    if (!get_id_value || !rtype_value || !vcode || vcode->empty())
    {
        // The out-of-stock words count only once a required field is missing or unusable; a form
        // with all three fields is returned as a form even if the words appear in it.
        if (form_text.find(OUT_OF_STOCK) != std::string_view::npos)
        {
            return OutOfStock{};
        }
        return std::unexpected(PageParseError::missing_marker("FRES form fields"));
    }
    FresForm form{.vcode = *vcode, .resources = {}, .get_id = *get_id_value, .rtype = *rtype_value, .seconds_left = 0};
    // Without "</FORM>" find gives npos, and substr then keeps the whole text.
    const std::string_view fields = form_text.substr(0, form_text.find("</FORM>"));
    constexpr std::string_view USE = "name=\"use_";
    // All input positions are collected first because each resource needs the start of the next
    // one as its end. An input whose id is no number is skipped below but still ends the stretch
    // before it.
    std::vector<std::size_t> inputs;
    for (auto at = fields.find(USE); at != std::string_view::npos; at = fields.find(USE, at + 1))
    {
        inputs.push_back(at);
    }
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        const auto id_start = inputs[i] + USE.size();
        const auto id_end = fields.find('"', id_start);
        if (id_end == std::string_view::npos || !u32_of(fields.substr(id_start, id_end - id_start)))
        {
            continue;
        }
        const std::size_t stretch_end = i + 1 < inputs.size() ? inputs[i + 1] : fields.size();
        form.resources.push_back(read_resource(fields, inputs[i], stretch_end));
    }
    form.seconds_left = timer_seconds(page);
    return form;
}

// `row` is the text from one "<tr" to the next. Only a missing or unreadable recid drops the row;
// a missing name, duration or resource picture leaves that field empty or 0.
std::optional<RecipeRow> read_recipe_row(std::string_view row)
{
    const auto recid_at = row.find("recid=");
    if (recid_at == std::string_view::npos)
    {
        return std::nullopt;
    }
    RecipeRow recipe;
    recipe.link = ruzad_ived::page::text::extract_main_php_link(row, recid_at);
    // The whole query is read, so of a repeated recid the last one counts.
    const auto query = ruzad_ived::page::text::parse_query(recipe.link);
    const auto recid = query.find("recid");
    const auto recid_value = recid != query.end() ? ruzad_ived::page::json_fields::parse_plus_decimal(
                                                        recid->second,
                                                        std::numeric_limits<std::uint64_t>::max())
                                                  : std::nullopt;
    if (!recid_value)
    {
        return std::nullopt;
    }
    recipe.recid = *recid_value;

    // Ids come from picture paths, "resources/12.gif" giving 12, in page order and with repeats
    // kept. Only the first cell with such a path is read; the break below stops pictures in later
    // cells from being added.
    for (const std::string_view cell : ruzad_ived::page::text::split(row, "<td"))
    {
        if (cell.find("resources/") == std::string_view::npos)
        {
            continue;
        }
        constexpr std::string_view RESOURCES = "resources/";
        for (auto at = cell.find(RESOURCES); at != std::string_view::npos; at = cell.find(RESOURCES, at + 1))
        {
            const auto start = at + RESOURCES.size();
            const auto gif = cell.find(".gif", start);
            if (gif == std::string_view::npos)
            {
                continue;
            }
            if (const auto id = u32_of(cell.substr(start, gif - start)))
            {
                recipe.resource_ids.push_back(*id);
            }
        }
        break;
    }

    if (const auto nickname = row.find("nickname"); nickname != std::string_view::npos)
    {
        if (const auto gt = row.find('>', nickname); gt != std::string_view::npos)
        {
            if (const auto lt = row.find('<', gt + 1); lt != std::string_view::npos)
            {
                recipe.name = std::string(ruzad_ived::page::text::trim(row.substr(gt + 1, lt - gt - 1)));
            }
        }
    }

    // The duration is the text from the last '>' before the first "сек" through that word, so
    // "<td>1 мин 30 сек</td>" gives 90. A row whose duration lacks "сек" keeps 0.
    constexpr std::string_view SECONDS = "сек";
    if (const auto sec = row.find(SECONDS); sec != std::string_view::npos)
    {
        const auto gt = row.substr(0, sec).rfind('>');
        const std::size_t start = gt == std::string_view::npos ? 0 : gt + 1;
        recipe.seconds = duration_seconds(row.substr(start, sec + SECONDS.size() - start));
    }
    return recipe;
}

} // namespace

std::optional<std::string> input_value(std::string_view text, std::string_view name)
{
    const std::string needle = fmt::format("name=\"{}\"", name);
    const auto at = text.find(needle);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    // The value is searched only behind the name, so the name attribute has to come first in the
    // input.
    const auto value = text.find("value=\"", at + needle.size());
    if (value == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto start = value + 7;
    const auto end = text.find('"', start);
    if (end == std::string_view::npos)
    {
        return std::nullopt;
    }
    return std::string(text.substr(start, end - start));
}

// Each number waits in `pending` until a unit word uses it: "1 час 5 мин 30 сек" adds 3600, 300
// and 30 to make 3930. A second number before a unit replaces the first, a number with no unit
// after it is dropped, and a unit without a number adds 0.
std::uint32_t duration_seconds(std::string_view words)
{
    std::uint64_t total = 0;
    std::uint64_t pending = 0;
    for (const std::string_view word : ruzad_ived::page::text::split_white_space(words))
    {
        if (const auto number = ruzad_ived::page::text::parse_decimal(word, std::numeric_limits<std::uint32_t>::max()))
        {
            pending = *number;
            continue;
        }
        // The unit stems are three Cyrillic letters, six bytes in UTF-8, so a shorter word cannot
        // match one.
        if (word.size() < 6)
        {
            continue;
        }
        std::uint64_t unit = 0;
        if (word.starts_with("час"))
        {
            unit = 3600;
        }
        else if (word.starts_with("мин"))
        {
            unit = 60;
        }
        else if (word.starts_with("сек"))
        {
            unit = 1;
        }
        else
        {
            continue;
        }
        // `pending` fits 32 bits, so its product with 3600 cannot overflow 64 bits. Clamping at
        // every step keeps the final cast lossless.
        total = std::min<std::uint64_t>(total + pending * unit, std::numeric_limits<std::uint32_t>::max());
        pending = 0;
    }
    return static_cast<std::uint32_t>(total);
}

std::expected<CraftPage, PageParseError> parse_craft_page(std::string_view bytes)
{
    const std::string page = ruzad_ived::page::text::squash_html_spaces(ruzad_ived::page::text::decode_cp1251(bytes));
    if (const auto fres = page.find(FRES); fres != std::string::npos)
    {
        return read_form(page, std::string_view(page).substr(fres + FRES.size()));
    }
    // Either heading is enough to accept the page, so a workshop that lists no recipes gives an
    // empty Recipes and not an error.
    if (page.find("recid=") == std::string::npos && page.find("ТЕХНОЛОГИЯ") == std::string::npos &&
        page.find("РЕЦЕПТУРА") == std::string::npos)
    {
        return std::unexpected(PageParseError::missing_marker("FRES/recid"));
    }
    Recipes recipes;
    const auto rows = ruzad_ived::page::text::split(page, "<tr");
    // Element 0 is the text before the first "<tr" and is no row.
    for (std::size_t i = 1; i < rows.size(); ++i)
    {
        if (auto row = read_recipe_row(rows[i]))
        {
            recipes.rows.push_back(std::move(*row));
        }
    }
    return recipes;
}

std::string game_units(std::uint32_t thousandths)
{
    std::string out = std::to_string(thousandths / 1000);
    if (const auto part = thousandths % 1000; part != 0)
    {
        // Padding to three digits keeps the place value: 5 becomes "005" and prints as "0.005",
        // while 250 is cut to "25". `part` is not 0 here, so a digit other than '0' is always
        // found.
        auto digits = fmt::format("{:03}", part);
        digits.erase(digits.find_last_not_of('0') + 1);
        out += '.';
        out += digits;
    }
    return out;
}

std::string build_craft_start_url(
    const FresForm& form,
    std::span<const std::uint32_t> limited,
    std::span<const ResourceLimit> limits)
{
    std::string url = fmt::format(
        "main.php?subact=2&get_id={}&act=3&rtype={}&dir=0&vcode={}",
        form.get_id,
        form.rtype,
        ruzad_ived::page::util::url_encode_cp1251(form.vcode, U'+'));
    for (const FresResource& resource : form.resources)
    {
        // The starting amount is rounded down to whole units: 2500 is sent as "2", and 400 as "0"
        // for a resource that is not limited.
        const auto whole = resource.amount / 1000 * 1000;
        std::uint32_t amount = whole;
        // A limited resource also gets a res_ field. With a limit of 1250, a stock of 2500 is sent
        // as "1.25". Without an entry in `limits` it stays at whole units, except that a stock
        // below one unit is sent in full, 400 as "0.4". Limits of resources absent from `limited`
        // have no effect, and of repeated entries the first counts.
        if (std::ranges::find(limited, resource.id) != limited.end())
        {
            fmt::format_to(std::back_inserter(url), "&res_{}={}", resource.id, resource.id);
            const auto limit = std::ranges::find(limits, resource.id, &ResourceLimit::first);
            if (limit != limits.end())
            {
                amount = std::min(resource.amount, limit->second);
            }
            else if (resource.amount < 1000)
            {
                amount = resource.amount;
            }
        }
        fmt::format_to(std::back_inserter(url), "&use_{}={}", resource.id, game_units(amount));
    }
    return url;
}

} // namespace ruzad_ived::plugins::craft::page::craft
