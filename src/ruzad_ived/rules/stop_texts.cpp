/*
 * Turns the reason for a stop into the Russian text the player reads. A battle reason is a
 * variant, and the alternative it holds picks the wording through std::visit. Island and fishing
 * reasons carry a kind that a switch maps to a text, with the scroll's name or the caller's own
 * text put in where the kind calls for it. The functions share no state and can be called in any
 * order.
 */
#include "ruzad_ived/rules/stop_texts.hpp"

#include <fmt/format.h>

namespace ruzad_ived::rules::stop_texts
{

namespace
{

// Merges several lambdas into one callable. The using-declaration puts the call operators of all
// bases into one overload set; without it the call made by std::visit would be ambiguous. The base
// types are deduced from the braced lambdas.
template <class... F>
struct Overloaded : F...
{
    using F::operator()...;
};

} // namespace

// The HP and MP texts show `current` and `max` but not the threshold: 120 and 800 give "HP ниже
// порога: 120/800".
std::string battle_stop_text(const StopReason& reason)
{
    // All branches must return the same type, so the fixed texts are wrapped in std::string to
    // match what fmt::format returns. An alternative that no lambda accepts does not compile, so a
    // new stop reason needs a wording here.
    return std::visit(
        Overloaded{
            [](const battle_stop::Instant&) { return std::string("Сработала мгновенная остановка."); },
            [](const battle_stop::AfterFirstStep&) { return std::string("Остановка после первого хода."); },
            [](const battle_stop::AfterDamage&) { return std::string("Остановка после нанесения урона."); },
            [](const battle_stop::HpBelow& hp) { return fmt::format("HP ниже порога: {}/{}", hp.current, hp.max); },
            [](const battle_stop::MpBelow& mp) { return fmt::format("MP ниже порога: {}/{}", mp.current, mp.max); },
            [](const battle_stop::BloodyAttack& bloody) {
                return fmt::format("Кровавое нападение (травма {}).", bloody.trauma);
            },
            [](const battle_stop::PvpAttack&) { return std::string("Боевое нападение игрока."); },
            [](const battle_stop::GaveUp&) { return std::string("Сдались в бою."); },
            [](const battle_stop::GiveUpUnavailable&) { return std::string("Сдаться в этом бою нельзя — остановка."); },
        },
        reason);
}

std::string island_stop_text(const IslandStopReason& reason)
{
    using K = IslandStopReason::Kind;
    // There is no default branch, which lets a compiler that checks enum switches report a kind
    // left without a text.
    switch (reason.kind)
    {
        case K::NoScroll:
            return fmt::format(
                "Нет свитка «{}». Режим ждёт у Планарных Врат — пополните запас, и он продолжит сам.",
                reason.scroll);
        case K::ScrollUsedStillClosed:
            return fmt::format(
                "Свиток «{}» использован, но проход всё ещё закрыт. Больше свитков не тратим — отойдите от врат и "
                "вернитесь, чтобы попробовать снова.",
                reason.scroll);
        case K::ScrollUseFailed:
            return fmt::format(
                "Не удалось использовать свиток «{}» — свиток не потрачен. Режим ждёт у Планарных Врат и попробует "
                "снова.",
                reason.scroll);
        case K::CannotReachPoint:
            return "Не удалось дойти до точки от Планарных Врат. Режим остаётся включённым, ждёт у врат и попробует "
                   "снова через несколько минут.";
        case K::RenewalNotApplied:
            return fmt::format(
                "Свиток «{}» использован для продления заранее, но окно доступа не обновилось. Больше свитков в это "
                "окно не тратим — после выброса к Планарным Вратам режим вернёт вас сам.",
                reason.scroll);
    }
    // Reached only by a value outside the enumerators, which gives an empty text.
    return {};
}

std::string fishing_stop_text(const FishingStopReason& reason)
{
    using K = FishingStopReason::Kind;
    switch (reason.kind)
    {
        case K::NoBait:
            // The 4 is part of the literal, so a change of the bait limit has to be repeated here
            // by hand.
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
        // These kinds give the same empty result as a value outside the enumerators, so a caller
        // tells them apart by `kind`, not by the text.
        case K::Overweight:
        case K::Captcha:
            return {};
        case K::Other:
            // Passed on unchanged, so an empty `text` gives an empty result.
            return reason.text;
    }
    return {};
}

} // namespace ruzad_ived::rules::stop_texts
