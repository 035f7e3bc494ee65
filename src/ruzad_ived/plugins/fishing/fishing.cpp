/*
 * Gives the fishing driver its lookups and wording: it reads a catch text, matches fish and rod
 * names against the fixed tables, and turns retry causes and stop reasons into delays and
 * messages. Names are compared in two ways, loosely through the names helpers or byte for byte,
 * and the choice differs from function to function. The stop reasons have four separate
 * renderings, for logs, automatic fishing, manual casts and general display, so a new kind has to
 * be added to each of them. Nothing here keeps state between calls.
 */
#include "ruzad_ived/plugins/fishing/fishing.hpp"

#include <algorithm>

#include "common/debug_text.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::fishing
{

namespace
{

namespace text = ruzad_ived::page::text;

// The first run of ASCII digits as u32; 0 without digits or beyond u32.
std::uint32_t first_number(std::string_view value)
{
    // Only the first run counts: "12 из 30" gives 12, and "1 200" gives 1 because the space ends
    // the run.
    const auto start = value.find_first_of("0123456789");
    if (start == std::string_view::npos)
    {
        return 0;
    }
    auto end = value.find_first_not_of("0123456789", start);
    if (end == std::string_view::npos)
    {
        end = value.size();
    }
    const auto number = text::parse_decimal(value.substr(start, end - start), UINT32_MAX);
    return number ? static_cast<std::uint32_t>(*number) : 0;
}

// The species of a "Вид ресурса" value: the text between the first « and
// the last » after it, else the value without its trailing dots.
std::string species_of(std::string_view value)
{
    // Trimming comes first because a trailing space would hide the dots from the loop below.
    value = text::trim(value);
    constexpr std::string_view OPEN = "«";
    constexpr std::string_view CLOSE = "»";
    const auto open = value.find(OPEN);
    if (open != std::string_view::npos)
    {
        // Taking the last closing mark keeps nested quotes whole: «Карась «золотой»» gives Карась
        // «золотой».
        const auto close = value.rfind(CLOSE);
        // A closing mark that stands before the opening one is rejected here; the length computed
        // below would otherwise wrap around.
        if (close != std::string_view::npos && close >= open + OPEN.size())
        {
            return std::string(text::trim(value.substr(open + OPEN.size(), close - open - OPEN.size())));
        }
    }
    while (!value.empty() && value.back() == '.')
    {
        value.remove_suffix(1);
    }
    // Trims again, since removing the dots can expose a space: "Карп ." becomes "Карп".
    return std::string(text::trim(value));
}

} // namespace

// Only the argument is normalised, so a new table row must be stored in normalised form or it will
// never match.
std::optional<double> fish_species_by_name(std::string_view name)
{
    const std::string normal = page::names::normalize_name(name);
    for (const auto& row : FISH_TABLE)
    {
        if (row.name == normal)
        {
            return row.kg;
        }
    }
    return std::nullopt;
}

// Lines may come in any order, and unknown ones are skipped. "Вид ресурса: «Карась»", "Клёв: 12"
// and "Улов: 3" give species Карась, bite 12 and catch_count 3.
std::optional<FishingCatch> parse_fishing_stats(std::string_view content)
{
    std::optional<std::string> species;
    FishingCatch result;
    for (std::string_view line : text::split(content, '\n'))
    {
        // The split is on line feeds only, so text with CRLF endings leaves a carriage return to
        // remove.
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        // The first colon divides key from value; later colons stay in the value.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
        {
            continue;
        }
        const std::string key = page::names::normalize_name(line.substr(0, colon));
        const std::string_view value = line.substr(colon + 1);
        // The species key may have other words around it, while the two count keys must match
        // whole. They are spelled in normalised form, hence "клев" with "е".
        if (key.find("вид ресурса") != std::string::npos)
        {
            std::string read = species_of(value);
            // The last species line wins, and one with an empty value clears a species read
            // earlier, which can make the whole result none.
            species = read.empty() ? std::nullopt : std::optional<std::string>(std::move(read));
        }
        else if (key == "клев")
        {
            result.bite = first_number(value);
        }
        else if (key == "улов")
        {
            result.catch_count = first_number(value);
        }
    }
    if (!species)
    {
        return std::nullopt;
    }
    result.species = std::move(*species);
    return result;
}

// Returns a view into the constant catalogue, not into the argument, so it stays valid after
// item_name is gone. If several rows match, the earliest wins.
std::optional<std::string_view> canonical_rod_name(std::string_view item_name)
{
    for (const std::string_view rod : ROD_CATALOGUE)
    {
        if (page::names::names_match(item_name, rod))
        {
            return rod;
        }
    }
    return std::nullopt;
}

bool is_special_fishing_rod(std::string_view name)
{
    // Everything from DEFAULT_ROD_COUNT on counts as special. A rod appended to the catalogue is
    // therefore special, while a new default rod must go before that point and raise the count.
    return std::any_of(ROD_CATALOGUE.begin() + DEFAULT_ROD_COUNT, ROD_CATALOGUE.end(), [&](std::string_view rod) {
        return page::names::names_match(name, rod);
    });
}

// Follows the order of the given names, not of the catalogue. The comparison is exact, so a
// spelling that canonical_rod_name would accept can still be passed over here.
std::optional<std::string> first_known_fishing_rod(std::span<const std::string> names_list)
{
    for (const auto& name : names_list)
    {
        if (std::find(ROD_CATALOGUE.begin(), ROD_CATALOGUE.begin() + DEFAULT_ROD_COUNT, name) !=
            ROD_CATALOGUE.begin() + DEFAULT_ROD_COUNT)
        {
            return name;
        }
    }
    return std::nullopt;
}

std::string_view retry_cause_name(RetryCause cause)
{
    // The switch has no default, so compilers that warn about unhandled enumerators can point out
    // a new cause. The return after it serves values outside the enumeration, which read as
    // reload.
    switch (cause)
    {
        case RetryCause::reload:
            return "reload";
        case RetryCause::rejected:
            return "rejected";
        case RetryCause::unavailable:
            return "unavailable";
        case RetryCause::deferred:
            return "deferred";
        case RetryCause::gear_invalid:
            return "gear_invalid";
        case RetryCause::unrecognized:
            return "unrecognized";
    }
    return "reload";
}

// Pairs with retry_cause_name: this one is for people, that one is the fixed identifier. Both fall
// back to reload.
std::string_view retry_cause_text(RetryCause cause)
{
    switch (cause)
    {
        case RetryCause::reload:
            return "игра обновилась";
        case RetryCause::rejected:
            return "сервер отклонил рыбалку";
        case RetryCause::unavailable:
            return "сервер игры недоступен";
        case RetryCause::deferred:
            return "игра просит подождать";
        case RetryCause::gear_invalid:
            return "игра не приняла удочку — меняем";
        case RetryCause::unrecognized:
            return "непонятный ответ игры";
    }
    return "игра обновилась";
}

std::uint16_t retry_delay_secs(std::uint8_t attempt)
{
    constexpr std::array<std::uint16_t, 5> DELAYS = {30, 60, 120, 300, 600};
    // Raising 0 to 1 keeps n - 1 from wrapping. Attempt 3 reads DELAYS[2], 120 seconds; attempt 6
    // is past the table and gives 900.
    const std::size_t n = std::max<std::size_t>(attempt, 1);
    return n <= DELAYS.size() ? DELAYS[n - 1] : 900;
}

// Some names differ from the enumerators: RodRefused logs as RodUnusable, NotAtWater as
// NotFishingSpot and Other as Error. Search the logs for these spellings.
std::string fishing_stop_debug(const FishingStopReason& reason)
{
    using K = FishingStopReason::Kind;
    switch (reason.kind)
    {
        case K::NoBait:
            return "NoBait";
        case K::NoRod:
            return "NoRod";
        case K::RodRefused:
            return "RodUnusable";
        case K::NoNet:
            return "NoNet";
        case K::NotAtWater:
            return "NotFishingSpot";
        case K::PageUnreadable:
            return "PageUnreadable";
        case K::Overweight:
            return "Overweight";
        case K::Captcha:
            return "Captcha";
        case K::Other:
            return common::debug_text::tuple("Error", {common::debug_text::quoted(reason.text)});
    }
    return "NoBait";
}

// Unlike fishing_stop_text, this has a sentence for Overweight and Captcha too.
std::string fishing_auto_stop_text(const FishingStopReason& reason)
{
    using K = FishingStopReason::Kind;
    switch (reason.kind)
    {
        case K::NoBait:
            return "Рыбалка остановлена: нет подходящей наживки (нужно больше 4 шт.).";
        case K::NoRod:
            return "Рыбалка остановлена: нет удочки.";
        case K::RodRefused:
            return "Рыбалка остановлена: игра не принимает надетую удочку — снимите её и наденьте другую.";
        case K::NoNet:
            return "Рыбалка остановлена: нет сачка.";
        case K::NotAtWater:
            return "Авто-рыбалка выключена: встаньте на карте на клетку с водоёмом.";
        case K::PageUnreadable:
            return "Авто-рыбалка выключена: не удаётся прочитать страницу игры — обновите страницу (F5) и включите "
                   "снова.";
        case K::Overweight:
            return "Рыбалка остановлена: инвентарь переполнен.";
        case K::Captcha:
            return "Рыбалка остановлена: появилась капча — решите её вручную кнопкой «Рыбалка».";
        case K::Other:
            // The reason's text is appended as it stands, so it should read as the end of a
            // sentence.
            return "Рыбалка остановлена: " + reason.text;
    }
    return {};
}

// Covers the same kinds as the automatic version but speaks of a single cast, so it tells the
// player what to do now and does not say that fishing was switched off.
std::string fishing_manual_stop_text(const FishingStopReason& reason)
{
    using K = FishingStopReason::Kind;
    switch (reason.kind)
    {
        case K::NoBait:
            return "Заброс отменён: нет подходящей наживки (нужно больше 4 шт.). Выберите наживку на панели «Рыбалка» "
                   "или в настройках.";
        case K::NoRod:
            return "Наденьте удочку, чтобы рыбачить.";
        case K::RodRefused:
            return "Игра не принимает надетую удочку — наденьте другую.";
        case K::NoNet:
            return "Нет сачка в инвентаре.";
        case K::NotAtWater:
            return "Здесь нельзя ловить — встаньте на клетку с водоёмом.";
        case K::PageUnreadable:
            return "Не удаётся прочитать страницу игры — обновите страницу (F5).";
        case K::Overweight:
            return "Инвентарь переполнен.";
        case K::Captcha:
            return "Требуется капча — решите её в диалоге.";
        case K::Other:
            return "Не удалось забросить: " + reason.text;
    }
    return {};
}

std::string fishing_stop_text(const FishingStopReason& reason)
{
    using K = FishingStopReason::Kind;
    switch (reason.kind)
    {
        case K::NoBait:
            return "Нет подходящей наживки (нужно больше 4 шт.).";
        case K::NoRod:
            return "Нет удочки — наденьте удочку.";
        case K::RodRefused:
            return "Игра не принимает надетую удочку — снимите её и наденьте другую.";
        case K::NoNet:
            return "Нет сачка — положите сачок в инвентарь.";
        case K::NotAtWater:
            return "Встаньте на карте на клетку с водоёмом, чтобы рыбачить.";
        case K::PageUnreadable:
            return "Не удаётся прочитать страницу игры — обновите страницу (F5) и включите снова.";
        // Empty on purpose for these two kinds; a caller must handle them before showing the text.
        case K::Overweight:
        case K::Captcha:
            return {};
        case K::Other:
            // Returned without any prefix, unlike in the two chat versions. An Other with no text
            // therefore looks the same as the two empty kinds above.
            return reason.text;
    }
    return {};
}

} // namespace ruzad_ived::plugins::fishing
