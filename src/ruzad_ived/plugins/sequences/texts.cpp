#include "ruzad_ived/plugins/sequences/texts.hpp"

#include <array>

#include <fmt/format.h>

#include "ruzad_ived/plugins/auto_siege/catalog.hpp"
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"
#include "ruzad_ived/plugins/player_actions/player_actions.hpp"

namespace ruzad_ived::plugins::sequences::texts
{

namespace
{

namespace seq = plugins::sequences::records;
namespace ra = plugins::recurring::settings::recurring_action;

constexpr std::array<std::string_view, 6>
    TOGGLE_NAMES{"Автобой", "Режим островов", "Авто-охота", "Авто-рыбалка", "Авто-добыча", "Турбо-лечение"};
constexpr std::array<std::string_view, 5>
    ABILITY_NAMES{"Бонус Ветерана", "Благословение ангела", "Темное проклятие", "Берсеркер", "Искажающий туман"};
constexpr std::array<std::string_view, 5> ACCUSATIVE{"замок", "Дозорную башню", "Изумрудную лавку", "Причал", "форт"};
constexpr std::array<std::string_view, 5> GENITIVE{"замка", "Дозорной башни", "Изумрудной лавки", "Причала", "форта"};

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& names, std::uint8_t index)
{
    return index < N ? names[index] : std::string_view("?");
}

std::string_view siege_label(std::uint8_t target)
{
    return target < plugins::auto_siege::catalog::SIEGE_KINDS.size()
               ? plugins::auto_siege::catalog::SIEGE_KINDS[target].label
               : std::string_view("?");
}

std::string building_label(const seq::WalkToBuilding& step)
{
    for (const auto& row : plugins::movement::town::town_buildings(plugins::movement::town::towns_catalog()))
    {
        if (row.town == step.town && row.enter == step.enter)
        {
            return fmt::format("Идти в «{}» ({})", row.name, row.town_name);
        }
    }
    return fmt::format("Идти в здание ({})", step.enter.text);
}

const std::string* series_target(const ra::RecurringAction& action)
{
    return std::visit(
        []<class A>(const A& a) -> const std::string* {
            if constexpr (std::is_same_v<A, ra::Bait>)
            {
                return nullptr;
            }
            else
            {
                return &a.nick;
            }
        },
        action);
}

} // namespace

std::string_view toggle_feature_name(std::uint8_t feature)
{
    return pick(TOGGLE_NAMES, feature);
}

std::string_view ability_name(std::uint8_t ability)
{
    return pick(ABILITY_NAMES, ability);
}

std::string_view building_accusative(std::uint8_t building)
{
    return pick(ACCUSATIVE, building);
}

std::string_view building_genitive(std::uint8_t building)
{
    return pick(GENITIVE, building);
}

std::string consumable_display_name(std::string_view id)
{
    const auto* def = plugins::inventory::page::consumables::find_consumable(id);
    return std::string(def != nullptr ? def->name : id);
}

SeriesKind series_kind(const ra::RecurringAction& action)
{
    return static_cast<SeriesKind>(action.index());
}

std::string series_item_name(const ra::RecurringAction& action)
{
    switch (series_kind(action))
    {
        case SeriesKind::Bait:
            return std::get<ra::Bait>(action).item == plugins::inventory::page::inventory::BaitKind::Planar
                       ? "Планарный Призыв"
                       : "Приманка Для Ботов";
        case SeriesKind::Attack:
        {
            const auto& id = std::get<ra::Attack>(action).action_id;
            const auto* def = plugins::player_actions::player_action_by_id(id);
            return std::string(def != nullptr ? def->name : std::string_view(id));
        }
        case SeriesKind::Protect:
            return "Свиток Защиты";
        case SeriesKind::Totem:
            break;
    }
    return {};
}

std::string series_out_of_stock_text(const ra::RecurringAction& action)
{
    switch (series_kind(action))
    {
        case SeriesKind::Bait:
            return fmt::format("нет «{}» в инвентаре", series_item_name(action));
        case SeriesKind::Attack:
        case SeriesKind::Protect:
            return fmt::format("закончились свитки «{}»", series_item_name(action));
        case SeriesKind::Totem:
            break;
    }
    return {};
}

std::string series_progress_text(SeriesKind kind, std::uint16_t done, std::uint16_t total)
{
    constexpr std::array<std::string_view, 4> WORDS{"использовано", "атак", "боёв", "атак"};
    return fmt::format(
        "{} {}",
        WORDS[static_cast<std::size_t>(kind)],
        plugins::player_actions::progress_label(done, total));
}

std::optional<BotBreak> bot_break(std::uint64_t server_ms_of_day)
{
    const auto secs = server_ms_of_day / 1000;
    const auto into = (secs + 3420) % 3600;
    if (into < 3240)
    {
        return std::nullopt;
    }
    const auto wait = 3600 - into;
    const auto end = (secs + wait) % 86'400;
    return BotBreak{
        .wait_secs = static_cast<std::uint32_t>(wait),
        .until = fmt::format("{:02}:{:02}", end / 3600, end % 3600 / 60),
    };
}

std::string bot_break_detail(std::string_view step_label, std::string_view until)
{
    return fmt::format("{}: ждём {} — с :{:02} до :{:02} боты не нападают", step_label, until, 57, 3);
}

std::string series_refused_text(std::string_view name, std::string_view progress)
{
    return fmt::format("игра не принимает «{}» ({})", name, progress);
}

std::optional<plugins::recurring::settings::recurring::SeriesResume> connected_resume_record(
    const ra::RecurringAction& action,
    std::uint16_t repetition,
    std::uint16_t total)
{
    if (repetition == 0 || repetition >= total || total >= 10'000)
    {
        return std::nullopt;
    }
    auto label = series_item_name(action);
    std::visit(
        [&label]<class A>(const A& kind) {
            if constexpr (!std::is_same_v<A, ra::Bait>)
            {
                label += " → " + kind.nick;
            }
        },
        action);
    return plugins::recurring::settings::recurring::SeriesResume{
        .action = action,
        .label = std::move(label),
        .done = repetition,
        .total = total};
}

std::string describe_command_step(const seq::ActionStep& step)
{
    return std::visit(
        []<class S>(const S& s) -> std::string {
            if constexpr (std::is_same_v<S, seq::Toggle>)
            {
                return fmt::format("{}: {}", toggle_feature_name(s.feature), s.on ? "ВКЛ" : "ВЫКЛ");
            }
            else if constexpr (std::is_same_v<S, seq::EquipComplect>)
            {
                return fmt::format("Комплект «{}»", s.name);
            }
            else if constexpr (std::is_same_v<S, seq::BeltPocket>)
            {
                return "Пояс+Карман";
            }
            else if constexpr (std::is_same_v<S, seq::UseSet>)
            {
                return "Использовать набор";
            }
            else if constexpr (std::is_same_v<S, seq::UseItem>)
            {
                const std::string name = consumable_display_name(s.item);
                return s.count < 2 ? fmt::format("«{}»", name) : fmt::format("«{}» ×{}", name, s.count);
            }
            else if constexpr (std::is_same_v<S, seq::UseAbility>)
            {
                return fmt::format("Абилити «{}»", ability_name(s.ability));
            }
            else if constexpr (std::is_same_v<S, seq::DrinkBliss>)
            {
                return "Блаженство";
            }
            else if constexpr (std::is_same_v<S, seq::WalkToTile>)
            {
                return fmt::format("Идти к {}", s.tile);
            }
            else if constexpr (std::is_same_v<S, seq::WalkToBuilding>)
            {
                return building_label(s);
            }
            else if constexpr (std::is_same_v<S, seq::TeleportScroll>)
            {
                return "Свиток Телепорта";
            }
            else if constexpr (std::is_same_v<S, seq::PauseSeconds>)
            {
                return fmt::format("Пауза {} с", s.seconds);
            }
            else if constexpr (std::is_same_v<S, seq::RandomPause>)
            {
                return "Пауза";
            }
            else if constexpr (std::is_same_v<S, seq::EnterBuilding>)
            {
                return fmt::format("Войти в {}", building_accusative(s.building));
            }
            else if constexpr (std::is_same_v<S, seq::CastleBuff>)
            {
                return fmt::format("Башня магов ({})", s.effects.size());
            }
            else if constexpr (std::is_same_v<S, seq::LeaveBuilding>)
            {
                return fmt::format("Выйти из {}", building_genitive(s.building));
            }
            else if constexpr (std::is_same_v<S, seq::AwaitSiege>)
            {
                return fmt::format("Ждать объявления: {}", siege_label(s.target));
            }
            else if constexpr (std::is_same_v<S, seq::JoinCityDefence>)
            {
                return fmt::format("Защита: {}", siege_label(s.target));
            }
            else if constexpr (std::is_same_v<S, seq::CheckFairQuests>)
            {
                return s.quest_ids.size() == 1 ? std::string("Проверить квест")
                                               : fmt::format("Проверить квесты ({})", s.quest_ids.size());
            }
            else if constexpr (std::is_same_v<S, seq::FairShopBuy>)
            {
                return "Купить «Знак Почёта»";
            }
            else if constexpr (std::is_same_v<S, seq::CountFairItems>)
            {
                return "Посчитать предметы для квестов";
            }
            else if constexpr (std::is_same_v<S, seq::TakeFairQuests>)
            {
                return "Взять квесты";
            }
            else if constexpr (std::is_same_v<S, seq::HandInFairQuests>)
            {
                return "Сдать квесты";
            }
            else if constexpr (std::is_same_v<S, seq::AutoSellRun>)
            {
                return "Продать отмеченное";
            }
            else if constexpr (std::is_same_v<S, seq::Unavailable>)
            {
                return s.label;
            }
            else if constexpr (std::is_same_v<S, seq::SeriesAction>)
            {
                const std::uint16_t done = s.first > 0 ? static_cast<std::uint16_t>(s.first - 1) : 0;
                const std::string* target = series_target(s.action);
                return fmt::format(
                    "{} ×{}{}",
                    series_item_name(s.action),
                    plugins::player_actions::progress_label(done, s.total),
                    target != nullptr ? fmt::format(" → {}", *target) : std::string());
            }
            else if constexpr (std::is_same_v<S, seq::AcceptBattle>)
            {
                return "Принять бой";
            }
            else if constexpr (std::is_same_v<S, seq::AttackFort>)
            {
                return "Атаковать форт";
            }
            else
            {
                return "Статуя: применить";
            }
        },
        step);
}

} // namespace ruzad_ived::plugins::sequences::texts
