/*
 * Holds the fixed quest catalog and answers questions about lists of quest ids by matching them
 * against it. Lookups by id go through a position table, while the filters walk the catalog and so
 * return its order whatever order the ids came in. Quest pointers handed out point into that one
 * constant array, so they stay valid for the whole run and equal ids give equal addresses. The
 * plan shares out the carried stock separately for each item.
 */
#include "ruzad_ived/plugins/fair_quests/fair_quests.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "ruzad_ived/page/shop_requests.hpp"

namespace ruzad_ived::plugins::fair_quests
{

namespace
{

using namespace std::string_view_literals;

// The row order is part of the behaviour: BY_ID stores positions in this array, and the functions
// that loop over it return or pick quests in this order. Moving or inserting a row means updating
// BY_ID as well.
constexpr std::array<FairQuest, 7> CATALOG = {{
    {637, std::nullopt, 10, "Бесценный опыт"sv, "Опыт PvP/PvE +30% на 3 дня"sv, 3, false},
    {638, std::nullopt, 2, "Быстрые ноги"sv, "Странник +250 на 1 день"sv, 1, false},
    {639, std::nullopt, 1, "Сильная спина"sv, "Вес +1000 на 10 дней"sv, 10, false},
    {631,
     "Странная тыква"sv,
     5,
     "Великое магическое усиление (хэллоуин)"sv,
     "Опыт PvE +30%, PvP +60% на 3 дня"sv,
     3,
     true},
    {630, "Странная тыква"sv, 3, "Магическое усиление (хеллоуин)"sv, "Опыт PvE +20%, PvP +40% на 3 дня"sv, 3, true},
    {629, "Знак ведьмы"sv, 1, "Малое магическое усиление (хэллоуин)"sv, "Опыт PvE +10%, PvP +20% на 3 дня"sv, 3, true},
    {632, "Знак ведьмы"sv, 1, "Крепкая спина (хэллоуин)"sv, "Вес +1000 на 21 день"sv, 21, true},
}};

constexpr std::uint32_t FIRST_ID = 629;

// Catalog positions by id - 629; -1 where the id has no quest.
constexpr std::array<int, 11> BY_ID = {5, 4, 3, 6, -1, -1, -1, -1, 0, 1, 2};

bool contains(std::span<const std::uint32_t> ids, std::uint32_t id)
{
    return std::ranges::find(ids, id) != ids.end();
}

// Gives badge quests a name too, so the plan can group and budget them exactly like item quests.
std::string_view stock_name(const FairQuest& quest)
{
    return quest.item.value_or(HONOUR_BADGE);
}

} // namespace

std::span<const FairQuest> fair_quest_catalog()
{
    return CATALOG;
}

const FairQuest* find_fair_quest(std::uint32_t id)
{
    // The size test must stand before the table is read. Id 631 gives offset 2, BY_ID[2] is 3, and
    // CATALOG[3] is the row of 631; id 633 lies inside the table but holds -1, so it gives null.
    if (id < FIRST_ID || id - FIRST_ID >= BY_ID.size() || BY_ID[id - FIRST_ID] < 0)
    {
        return nullptr;
    }
    return &CATALOG[static_cast<std::size_t>(BY_ID[id - FIRST_ID])];
}

// Works in three passes: resolve the ids, dropping unknown ones, then budget each stock name on
// its own, then put the chosen quests back in the caller's order.
std::vector<std::uint32_t> fair_quest_plan(std::span<const std::uint32_t> selected, std::span<const StockEntry> stock)
{
    std::vector<const FairQuest*> quests;
    for (const std::uint32_t id : selected)
    {
        if (const FairQuest* quest = find_fair_quest(id))
        {
            quests.push_back(quest);
        }
    }

    // Items in the order of their first quest.
    std::vector<std::string_view> items;
    for (const FairQuest* quest : quests)
    {
        if (std::ranges::find(items, stock_name(*quest)) == items.end())
        {
            items.push_back(stock_name(*quest));
        }
    }

    std::vector<const FairQuest*> planned;
    for (const std::string_view item : items)
    {
        std::vector<const FairQuest*> group;
        std::vector<std::uint32_t> counts;
        for (const FairQuest* quest : quests)
        {
            if (stock_name(*quest) == item)
            {
                group.push_back(quest);
                counts.push_back(quest->count);
            }
        }
        // Stock names must match exactly, and the first matching entry alone counts. An item with
        // no entry gets a budget of 0.
        const auto entry = std::ranges::find(stock, item, &StockEntry::name);
        const std::uint64_t budget = entry == stock.end() ? 0 : entry->count;
        // The picked indexes refer to counts, which is filled in step with group, so the same
        // index names the quest.
        for (const std::size_t index : ruzad_ived::page::shop_requests::pick_within_budget(counts, budget))
        {
            planned.push_back(group[index]);
        }
    }

    // The planned list is grouped by item, so this pass restores the order of the selection. With
    // 629, 630 and 632 selected and all affordable, planned holds 629, 632, 630 and the result is
    // 629, 630, 632.
    std::vector<std::uint32_t> out;
    for (const FairQuest* quest : quests)
    {
        if (std::ranges::find(planned, quest) != planned.end())
        {
            out.push_back(quest->id);
        }
    }
    return out;
}

// Badge quests add nothing here because their item is absent. The views refer to string literals
// and do not depend on the argument.
std::vector<std::string_view> fair_quest_items(std::span<const std::uint32_t> selected)
{
    std::vector<std::string_view> items;
    for (const FairQuest& quest : CATALOG)
    {
        if (quest.item && contains(selected, quest.id) && std::ranges::find(items, *quest.item) == items.end())
        {
            items.push_back(*quest.item);
        }
    }
    return items;
}

bool fair_quests_seasonal(std::span<const std::uint32_t> selected)
{
    return std::ranges::any_of(selected, [](std::uint32_t id) {
        const FairQuest* quest = find_fair_quest(id);
        return quest != nullptr && quest->seasonal;
    });
}

std::vector<std::uint32_t> fair_quests_on_offer(
    std::span<const std::uint32_t> wanted,
    std::span<const page::quest::QuestChoice> offered)
{
    std::vector<std::uint32_t> out;
    for (const FairQuest& quest : CATALOG)
    {
        if (contains(wanted, quest.id) &&
            std::ranges::find(offered, quest.id, &page::quest::QuestChoice::id) != offered.end())
        {
            out.push_back(quest.id);
        }
    }
    return out;
}

std::vector<const FairQuest*> quests_not_offered(
    std::span<const std::uint32_t> wanted,
    std::span<const std::uint32_t> offered)
{
    std::vector<const FairQuest*> out;
    for (const FairQuest& quest : CATALOG)
    {
        if (contains(wanted, quest.id) && !contains(offered, quest.id))
        {
            out.push_back(&quest);
        }
    }
    return out;
}

std::vector<const FairQuest*> quests_lacking_items(
    std::span<const std::uint32_t> offered,
    std::span<const std::uint32_t> plan)
{
    std::vector<const FairQuest*> out;
    for (const std::uint32_t id : offered)
    {
        const FairQuest* quest = find_fair_quest(id);
        // Walking the offered ids can meet the same id twice, so repeats are dropped by comparing
        // addresses. Badge quests are passed over even when the plan leaves them out.
        if (quest != nullptr && quest->item && !contains(plan, id) && std::ranges::find(out, quest) == out.end())
        {
            out.push_back(quest);
        }
    }
    return out;
}

// Null means no selected item quest is left. Calling it again after adding the returned id to done
// steps through the selection.
const FairQuest* next_item_quest(std::span<const std::uint32_t> selected, std::span<const std::uint32_t> done)
{
    const auto found = std::ranges::find_if(CATALOG, [&](const FairQuest& quest) {
        return quest.item && contains(selected, quest.id) && !contains(done, quest.id);
    });
    return found == CATALOG.end() ? nullptr : &*found;
}

// Follows the order of the records, not the catalog. The pointer refers to the caller's storage
// and lasts only as long as that does.
const page::quest::QuestChoice* next_quest_record(
    std::span<const page::quest::QuestChoice> records,
    std::span<const std::uint32_t> in,
    std::span<const std::uint32_t> not_in)
{
    const auto found = std::ranges::find_if(records, [&](const page::quest::QuestChoice& record) {
        return contains(in, record.id) && !contains(not_in, record.id);
    });
    return found == records.end() ? nullptr : &*found;
}

// Skips everything that is not a digit, so grouped numbers read whole: "1 250" gives 1250. Signs
// and decimal points are skipped too, so "3.5" gives 35.
std::optional<std::uint64_t> digits_to_number(std::string_view text)
{
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    bool any = false;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            continue;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, as unsigned overflow would wrap silently. At
        // 1844674407370955161 a next digit 5 still fits and gives the 64-bit maximum, while 6 is
        // refused.
        if (value > (MAX - digit) / 10)
        {
            return std::nullopt;
        }
        value = value * 10 + digit;
        any = true;
    }
    if (!any)
    {
        return std::nullopt;
    }
    return value;
}

} // namespace ruzad_ived::plugins::fair_quests
