/*
 * Condenses a JSON section into a DoctorAutoHeal. The scope is read first, because the price rule,
 * the level rule and turbo all depend on whether it is self-only. A null or non-object section
 * gives the struct's defaults, whose empty grade set leaves automatic healing off.
 */
#include "ruzad_ived/plugins/doctor/settings/doctor_auto_heal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "ruzad_ived/settings/settings.hpp"

namespace ruzad_ived::plugins::doctor::settings::doctor_auto_heal
{

namespace
{

using nlohmann::json;

// A price is any JSON number taken whole; what is not a number, or below
// zero, is 0, and it saturates at the top of 32 bits.
std::uint32_t whole_price(const json& offer)
{
    auto price = offer.find("price");
    if (price == offer.end() || !price->is_number())
    {
        return 0;
    }
    // Must come before the signed branch: is_number_integer is true for unsigned values as well,
    // and one above the signed 64-bit range would be misread there.
    if (price->is_number_unsigned())
    {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(price->get<std::uint64_t>(), UINT32_MAX));
    }
    if (price->is_number_integer())
    {
        auto n = price->get<std::int64_t>();
        return n <= 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(n, UINT32_MAX));
    }
    double value = price->get<double>();
    // Written as a negation so that NaN, which fails every comparison, gives 0 along with zero and
    // negative values.
    if (!(value > 0.0))
    {
        return 0;
    }
    // The range is checked before the cast, since converting a double too large for the target
    // type is undefined. A price of 0.9 becomes 0 and so counts as free.
    return value >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(std::trunc(value));
}

bool is_true(const json& object, const char* key)
{
    return ruzad_ived::settings::switch_value(object, key, false);
}

} // namespace

DoctorAutoHeal parse_doctor_auto_heal(const nlohmann::json* section)
{
    DoctorAutoHeal out;
    if (section == nullptr || !section->is_object())
    {
        return out;
    }
    if (auto scope = section->find("autoHealScope"); scope != section->end() && scope->is_string())
    {
        const auto& text = scope->get_ref<const std::string&>();
        // "all", an unknown word or a value that isn't a string leaves the default scope, All.
        if (text == "self")
        {
            out.scope = AutoHealScope::SelfOnly;
        }
        else if (text == "favorites")
        {
            out.scope = AutoHealScope::Favorites;
        }
    }
    const bool self_only = out.scope == AutoHealScope::SelfOnly;
    // Only the boolean false switches automatic healing off.
    if (ruzad_ived::settings::switch_value(*section, "autoHealEnabled", true))
    {
        constexpr std::pair<const char*, TraumaGrade> grades[] = {
            {"light", TraumaGrade::Light},
            {"medium", TraumaGrade::Medium},
            {"hard", TraumaGrade::Hard},
            {"battle", TraumaGrade::Battle},
        };
        for (const auto& [name, grade] : grades)
        {
            auto offer = section->find(name);
            if (offer == section->end() || !offer->is_object())
            {
                continue;
            }
            // Outside self-only scope a grade must also be free: with price 50, "self" keeps it
            // and "favorites" leaves it out. A price that isn't a number reads as 0 and passes.
            if (is_true(*offer, "enabled") && is_true(*offer, "auto") && (self_only || whole_price(*offer) == 0))
            {
                out.auto_grades.insert(grade);
            }
        }
    }
    // Self-only scope forces this and turbo off, whatever the section says.
    out.skip_low_levels = !self_only && is_true(*section, "skipLowLevels");
    out.notify_in_chat = ruzad_ived::settings::switch_value(*section, "notifyInChat", true);
    out.skip_crafted_bags = is_true(*section, "skipCraftedBags");
    out.turbo = !self_only && is_true(*section, "turbo");
    return out;
}

} // namespace ruzad_ived::plugins::doctor::settings::doctor_auto_heal
