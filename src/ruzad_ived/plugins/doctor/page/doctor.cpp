/*
 * Picks the kit for one injury code and writes the form body of the heal request. read_doctor_page
 * parses the page and lets choose_doctor_kit take the fitting kit with the lowest KitRank; when
 * none fits, it works out whether crafted bags were the only ones or other titled items are
 * listed. An empty result means that neither explanation holds.
 */
#include "ruzad_ived/plugins/doctor/page/doctor.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace ruzad_ived::plugins::doctor::page::doctor
{

KitRank kit_rank(const DoctorKit& kit)
{
    KitRank key;
    const std::string name = ruzad_ived::page::names::normalize_name(kit.name);
    // The expiry label outweighs the name: a "полевая аптечка" with the label gets 0, not 2.
    if (kit.has_expiry_label || name.find("чемоданчик иоганна") != std::string::npos)
    {
        key.rank = 0;
    }
    else if (name.find("полевая аптечка") != std::string::npos)
    {
        key.rank = 2;
    }
    // Members compare in their declared order, so among equal ranks the sooner expiry goes first,
    // then lower wear, gifts before others, and fewer charges. A missing expiry becomes the
    // largest value and sorts last.
    key.expiry = kit.expiry.value_or(UINT64_MAX);
    key.wear = kit.durability.state;
    key.not_gift = kit.not_gift ? 1 : 0;
    key.charges = kit.durability.current < 0 ? UINT64_MAX : static_cast<std::uint64_t>(kit.durability.current);
    return key;
}

const DoctorKit* choose_doctor_kit(std::span<const DoctorKit> kits, std::uint8_t code, bool skip_crafted)
{
    const DoctorKit* best = nullptr;
    KitRank best_rank;
    for (const auto& kit : kits)
    {
        if (kit.dtype != code || (skip_crafted && is_roman_numeral(kit.name)))
        {
            continue;
        }
        const KitRank rank = kit_rank(kit);
        // The strict comparison keeps the earlier kit on a tie. The returned pointer goes into the
        // caller's kits and is null when none fits.
        if (best == nullptr || rank < best_rank)
        {
            best = &kit;
            best_rank = rank;
        }
    }
    return best;
}

std::optional<KitChoice> read_doctor_page(std::string_view page, std::uint8_t code, bool skip_crafted)
{
    const auto kits = plugins::doctor::parse_doctor_page(page);
    if (const auto* best = choose_doctor_kit(kits, code, skip_crafted))
    {
        return KitChoice{KitChoice::Kit{*best}};
    }
    // The filtered search has already failed, so a hit without the filter can only be a crafted
    // bag.
    if (skip_crafted && choose_doctor_kit(kits, code, false) != nullptr)
    {
        return KitChoice{KitChoice::OnlyCraftedBags{}};
    }
    // A kit with several buttons counts once. The views point into kits, which must stay unchanged
    // while the set is in use.
    std::set<std::string_view> duids;
    for (const auto& kit : kits)
    {
        duids.insert(kit.duid);
    }
    const auto area = plugins::inventory::page::inventory::item_area(page);
    if (!area)
    {
        return std::nullopt;
    }
    const auto positions =
        plugins::inventory::page::inventory::split_at_marker(*area, plugins::inventory::page::inventory::NICKNAME);
    const auto titled = std::ranges::count_if(positions, [&](std::size_t at) {
        return plugins::inventory::page::inventory::parse_bold_fraction(area->substr(at)).has_value();
    });
    // Three titled items and two distinct duids mean that something other than these kits is
    // listed; three and three give no result.
    if (duids.size() < static_cast<std::size_t>(titled))
    {
        return KitChoice{KitChoice::OtherItemsLeft{}};
    }
    return std::nullopt;
}

bool is_roman_numeral(std::string_view name)
{
    constexpr std::array<std::string_view, 5> NUMERALS = {"I", "II", "III", "IV", "V"};
    const auto words =
        ruzad_ived::page::text::split_white_space(plugins::inventory::page::inventory::name_count_suffix(name).first);
    // Compares the whole last word, so "Bag II" matches and "Bag VI" doesn't. The empty check must
    // come first, since back() needs an element.
    return !words.empty() && std::ranges::find(NUMERALS, words.back()) != NUMERALS.end();
}

// dprice is the text taken from the page's call, while fprice is the price the caller passes in.
std::string build_heal_body(const DoctorKit& kit, std::string_view nick, std::uint32_t price)
{
    std::string body = "post_id=3&addid=2&dtype=" + std::to_string(kit.dtype);
    body.append("&dprice=").append(kit.dprice);
    body.append("&dcurs=").append(kit.dcurs);
    body.append("&duid=").append(kit.duid);
    body.append("&vcode=").append(kit.vcode);
    body.append("&fnick=").append(nick);
    body.append("&fprice=").append(std::to_string(price));
    return body;
}

} // namespace ruzad_ived::plugins::doctor::page::doctor
