/*
 * Holds the constant table of usable items and judges from two pages whether a use succeeded. A
 * caller looks a row up by its stored id, and the row tells which request shape and which
 * inventory view belong to the item. After the request, the reply parser takes the resolved use
 * with the page before and the page after it, trusts the game's message for one wire shape and
 * otherwise compares summed charges. The outcome is a variant that can be turned into short text.
 * Nothing here changes state, so the calls are independent of each other.
 */
#include "ruzad_ived/plugins/inventory/page/consumables.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"

namespace ruzad_ived::plugins::inventory::page::consumables
{

namespace
{

using Wire = ConsumableWire;
using View = ruzad_ived::page::InventoryCategory;

// The second value is the popup code, which has a meaning for W28Form only, so the three wires
// without a popup carry 0.
constexpr Wire SELF_GET{Wire::Kind::SelfGet, 0};
constexpr Wire MAGICREFORM{Wire::Kind::Magicreform, 0};
constexpr Wire ABIL_SVITOK{Wire::Kind::AbilSvitok, 0};
// The one wire with a code. Its popup is looked up by that number written as decimal text, so
// "167" has to match what the inventory row prints.
constexpr Wire IMP_POPUP{Wire::Kind::W28Form, 167};

// The view has to agree with the place where the game lists the item. In the table, food, alcohol
// and elixirs use this view, potions use WCA_27 and scrolls use WCA_28.
constexpr View IM_6{View::Kind::Im, 6};
constexpr View WCA_27{View::Kind::Wca, 27};
constexpr View WCA_28{View::Kind::Wca, 28};

} // namespace

// The header's extern declaration gives this const array external linkage, so that include has to
// stay. More rows than CONSUMABLE_COUNT do not compile, but a missing row may go unnoticed and
// leave a last row with an empty id, so change the count together with the rows. An id is stored
// outside the table and must not be renamed; it cannot be derived from the name either, as
// "svitok_pomoschnika" stands for "Призыв импа-помощника". Categories are not strictly grouped:
// "rybnaya_pohlebka" is food among the elixirs.
const std::array<ConsumableDef, CONSUMABLE_COUNT> CONSUMABLES = {
    ConsumableDef{"rybny_sup_pyure", "Рыбный суп-пюре", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"zapechennaya_ryba", "Запеченная рыба", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"rybnye_palochki", "Рыбные палочки", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"rybnaya_solyanka", "Рыбная солянка", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"sushi", "Суши", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"rybny_salat", "Рыбный салат", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{
        "zharenaya_ryba_s_krasnoy_ikroy",
        "Жареная рыба с красной икрой",
        SELF_GET,
        ConsumableCategory::Food,
        IM_6},
    ConsumableDef{
        "vyalenaya_ryba_s_belym_sousom",
        "Вяленая рыба с белым соусом",
        SELF_GET,
        ConsumableCategory::Food,
        IM_6},
    ConsumableDef{"pashtet_s_ovoschami", "Паштет с овощами", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{
        "rybnaya_pasta_po_kentariyski",
        "Рыбная паста по-Кентарийски",
        SELF_GET,
        ConsumableCategory::Food,
        IM_6},
    ConsumableDef{
        "pasta_iz_rakovih_sheek_s_myasom",
        "Паста из раковьих шеек с мясом",
        SELF_GET,
        ConsumableCategory::Food,
        IM_6},
    ConsumableDef{"bifshteks_ot_elementalya", "Бифштекс от элементаля", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"tushenoe_myaso_s_garnirom", "Тушеное мясо с гарниром", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"zharkoe_po_kardiffski", "Жаркое по-Кардиффски", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"farshirovannaya_forel", "Фаршированная форель", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"pashalny_kulich", "Пасхальный кулич", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"pirog_s_bananami", "Пирог с бананами", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"pirog_s_pticey", "Пирог с птицей", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"yablochny_pirog", "Яблочный пирог", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"samogon", "Самогон", SELF_GET, ConsumableCategory::Alcohol, IM_6},
    ConsumableDef{"anisovaya_vodka", "Анисовая водка", SELF_GET, ConsumableCategory::Alcohol, IM_6},
    ConsumableDef{
        "vaalgorsky_travyanoy_nastoy",
        "Баалгорский травяной настой",
        SELF_GET,
        ConsumableCategory::Alcohol,
        IM_6},
    ConsumableDef{"feydansky_brendi", "Фейданский бренди", SELF_GET, ConsumableCategory::Alcohol, IM_6},
    ConsumableDef{"zhihoriysky_shnaps", "Жихорийский шнапс", SELF_GET, ConsumableCategory::Alcohol, IM_6},
    ConsumableDef{"konyak_dubovy", "Коньяк Дубовый", SELF_GET, ConsumableCategory::Alcohol, IM_6},
    ConsumableDef{"cvetochny_punsh", "Цветочный пунш", SELF_GET, ConsumableCategory::Alcohol, IM_6},
    ConsumableDef{"farosskoe_vino", "Фаросское вино", SELF_GET, ConsumableCategory::Alcohol, IM_6},
    ConsumableDef{"eliksir_blazhenstva", "Эликсир Блаженства", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"rybnaya_pohlebka", "Рыбная похлёбка", SELF_GET, ConsumableCategory::Food, IM_6},
    ConsumableDef{"molodilnoe_yablochko", "Молодильное яблочко", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"dar_ilany", "Дар Иланы", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"zelye_krovozhadnosti", "Зелье Кровожадности", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"eliksir_bystroty", "Эликсир Быстроты", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"ledyanoy_eliksir_1", "Ледяной эликсир I", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"ledyanoy_eliksir_2", "Ледяной эликсир II", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"butylka_shampanskogo", "Бутылка Шампанского", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"ognenny_mandarin", "Огненный мандарин", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"iskryaschiysya_mandarin", "Искрящийся мандарин", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"kamenny_mandarin", "Каменный мандарин", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"ledyanoy_mandarin", "Ледяной мандарин", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"chasha_ayris", "Чаша Айрис", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"eliksir_iz_podsnezhnika", "Эликсир из Подснежника", SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"eliksir_vosstanovleniya", RESTORE_ELIXIR, SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"eliksir_mgnovennogo_isceleniya", HEAL_ELIXIR, SELF_GET, ConsumableCategory::Elixir, IM_6},
    ConsumableDef{"svitok_velichiya", "Свиток Величия", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"svitok_kamennoy_kozhi", "Свиток Каменной Кожи", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"svitok_sleza_sozdatelya", "Слеза Создателя", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"svitok_gnev_lokara", "Свиток Гнев Локара", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"svitok_pomoschnika", "Призыв импа-помощника", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"teleport_turotor", "Телепорт (Остров Туротор)", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"teleport_giblaya_top", "Телепорт (Гиблая Топь)", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{
        "teleport_fort_listvy",
        "Телепорт (Форт Звенящей Листвы)",
        SELF_GET,
        ConsumableCategory::Scroll,
        WCA_28},
    ConsumableDef{"priziv_impa_vreditelya", "Призыв импа-вредителя", IMP_POPUP, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"svitok_magii_ognya", "Свиток Магии Огня", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"svitok_magii_zemli", "Свиток Магии Земли", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"svitok_magii_vody", "Свиток Магии Воды", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"svitok_magii_vozdukha", "Свиток Магии Воздуха", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"svitok_ochishcheniya", "Свиток Очищения", SELF_GET, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"svitok_blagosloveniya", "Свиток Благословения", ABIL_SVITOK, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"svitok_proklyatiya", "Свиток Проклятия", ABIL_SVITOK, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{
        "svitok_iskazhayuschego_tumana",
        "Свиток Искажающего Тумана",
        ABIL_SVITOK,
        ConsumableCategory::Scroll,
        WCA_28},
    ConsumableDef{"svitok_berserka", "Свиток Берсерка", ABIL_SVITOK, ConsumableCategory::Scroll, WCA_28},
    ConsumableDef{"zelye_blazhenstva", "Зелье Блаженства", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_metabolizma", "Зелье Метаболизма", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_silnoy_spiny", "Зелье Сильной Спины", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_prosvetleniya", "Зелье Просветления", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{
        "zelye_sokrushitelnyh_udarov",
        "Зелье Сокрушительных Ударов",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{"zelye_stoykosti", "Зелье Стойкости", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_nedosyagaemosti", "Зелье Недосягаемости", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{
        "zelye_tochnogo_popadaniya",
        "Зелье Точного Попадания",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{"zelye_lovkih_udarov", "Зелье Ловких Ударов", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_muzhestva", "Зелье Мужества", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_zhizni", "Зелье Жизни", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_udachi", "Зелье Удачи", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_sily", "Зелье Силы", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_lovkosti", "Зелье Ловкости", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_geniya", "Зелье Гения", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{
        "zelye_sekret_volshebnika",
        "Зелье Секрет Волшебника",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{"zelye_boevoy_slavy", "Зелье Боевой Славы", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_meditacii", "Зелье Медитации", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_immuniteta", "Зелье Иммунитета", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_ognennogo_oreola", "Зелье Огненного Ореола", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_kolkosti", "Зелье Колкости", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_zagrubeloy_kozhi", "Зелье Загрубелой Кожи", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_pancirya", "Зелье Панциря", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_chelovek_gora", "Зелье Человек-гора", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_skorosti", "Зелье Скорости", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_podvizhnosti", "Зелье Подвижности", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_sokoliny_vzor", "Зелье Соколиный взор", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"zelye_nevidimosti", "Зелье Невидимости", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"sekretnoe_zelye", "Секретное Зелье", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"vosstanovlenie_25_hp", "Восстановление 25 HP", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"vosstanovlenie_50_hp", "Восстановление 50 HP", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"vosstanovlenie_500_hp", "Восстановление 500 HP", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"vosstanovlenie_999_hp", "Восстановление 999 HP", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"vosstanovlenie_500_mp", "Восстановление 500 MP", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"maloe_tykvennoe_zelye", "Малое тыквенное зелье", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{
        "prev_zelye_silnoy_spiny",
        "Превосходное Зелье Сильной Спины",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{"prev_zelye_many", "Превосходное Зелье Маны", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{
        "prev_zelye_lecheniya",
        "Превосходное Зелье Лечения",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{
        "prev_zelye_sokrusheniya",
        "Превосходное Зелье Сокрушения",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{
        "prev_zelye_stoykosti",
        "Превосходное Зелье Стойкости",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{
        "prev_zelye_nedosyagaemosti",
        "Превосходное Зелье Недосягаемости",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{
        "prev_zelye_tochnosti",
        "Превосходное Зелье Точности",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{
        "prev_zelye_lovkih_udarov",
        "Превосходное Зелье Ловких Ударов",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{
        "prev_zelye_muzhestva",
        "Превосходное Зелье Мужества",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{"prev_zelye_zhizni", "Превосходное Зелье Жизни", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"prev_zelye_udachi", "Превосходное Зелье Удачи", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{"prev_zelye_sily", "Превосходное Зелье Силы", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{
        "prev_zelye_lovkosti",
        "Превосходное Зелье Ловкости",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{"prev_zelye_geniya", "Превосходное Зелье Гения", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{
        "prev_zelye_boevoy_slavy",
        "Превосходное Зелье Боевой Славы",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{
        "prev_zelye_volshebstva",
        "Превосходное Зелье Волшебства",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{
        "prev_zelye_meditacii",
        "Превосходное Зелье Медитации",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{"prev_zelye_oreola", "Превосходное Зелье Ореола", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{
        "prev_zelye_kolkosti",
        "Превосходное Зелье Колкости",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{"prev_zelye_pancirya", "Превосходное Зелье Панциря", MAGICREFORM, ConsumableCategory::Potion, WCA_27},
    ConsumableDef{
        "prev_zelye_chelovek_gora",
        "Превосходное Зелье Человек-Гора",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
    ConsumableDef{
        "prev_zelye_skorosti",
        "Превосходное Зелье Скорости",
        MAGICREFORM,
        ConsumableCategory::Potion,
        WCA_27},
};

// The returned view points at a string literal, so it stays valid for the whole run and the caller
// may keep it.
std::string_view category_label(ConsumableCategory category)
{
    // There is no default case, so a compiler that checks enum switches can report a category
    // added without a label.
    switch (category)
    {
        case ConsumableCategory::Food:
            return "Еда";
        case ConsumableCategory::Alcohol:
            return "Алкоголь";
        case ConsumableCategory::Elixir:
            return "Эликсиры";
        case ConsumableCategory::Scroll:
            return "Свитки";
        case ConsumableCategory::Potion:
            return "Зелья";
    }
    // Reached only by a value outside the five enumerators, such as one cast from a bad number;
    // the label is then empty.
    return "";
}

// Scans the table from the start and returns nullptr for an unknown id, which a stored id becomes
// once its row is removed, so callers have to check. The pointer refers to the constant table
// itself: it stays valid for the whole run and must not be freed.
const ConsumableDef* find_consumable(std::string_view id)
{
    // The comparison is exact, without trimming or case folding: "sushi" finds its row, "Sushi"
    // does not. The first match wins, which is why ids have to be unique.
    auto at =
        std::find_if(CONSUMABLES.begin(), CONSUMABLES.end(), [&](const ConsumableDef& row) { return row.id == id; });
    // A std::array iterator need not be a plain pointer, so it is dereferenced and its address
    // taken. The end test comes first because end() must not be dereferenced.
    return at == CONSUMABLES.end() ? nullptr : &*at;
}

// Tests the two alternatives that carry text first and puts that text in the parentheses
// unchanged, so a reply with the message "abc" and a limit gives "LimitReached(abc)".
std::string item_use_reply_debug(const ItemUseReply& reply)
{
    if (const auto* limit = std::get_if<ReplyLimitReached>(&reply))
    {
        return "LimitReached(" + limit->message + ")";
    }
    if (const auto* refused = std::get_if<ReplyRefused>(&reply))
    {
        return "Refused(" + refused->text + ")";
    }
    // Whatever is not ReplyUsed by now prints as "Unverified", so a further alternative added to
    // the variant needs its own test above this line.
    return std::holds_alternative<ReplyUsed>(reply) ? "Used" : "Unverified";
}

// Decides in two stages. A non-empty message after a Magicreform use settles the outcome alone,
// without looking at charges. Every other case compares the item's total charges on the two pages,
// and a message then serves only as the reason for a refusal. The request shape comes from the
// resolved use, not from the table's wire.
ItemUseReply parse_item_use_reply(
    const page::inventory_use::ResolvedItemUse& use,
    std::string_view before,
    std::string_view after)
{
    namespace use_page = page::inventory_use;
    // Read for every wire, because the last refusal below quotes the message for the other shapes
    // too.
    const auto message = use_page::parse_transfer_form(after);
    // An empty message says nothing about the outcome, so it falls through to the charges just as
    // a missing one does.
    if (std::holds_alternative<use_page::ItemUseWire::Magicreform>(use.wire.shape) && message && !message->empty())
    {
        // Tested before the limit marker, so a message holding both texts counts as a use.
        if (message->find(USED_MARKER) != std::string::npos)
        {
            return ReplyUsed{};
        }
        // The whole message is kept, not just the marker, so the caller can show the text around
        // it.
        if (message->find(LIMIT_MARKER) != std::string::npos)
        {
            return ReplyLimitReached{*message};
        }
        // For this wire any other text counts as a refusal, even if the charges fell, so a change
        // in the wording of the success message would turn real uses into refusals.
        return ReplyRefused{*message};
    }
    // Both numbers are sums over every stack of that name, so it does not matter which copy the
    // game spent: stacks of 3 and 5 charges give 8 before and 7 after one use.
    const auto charges_before = page::inventory::find_inventory_item(before, use.name);
    // An item that has vanished from an inventory page reads as 0, not as nothing, so spending the
    // last charge compares 0 with 1 and counts as a use. No value here means the page after the
    // use was not an inventory page.
    const auto charges_after = page::inventory::find_inventory_item(after, use.name);
    // Without durability on the page before, nothing can be compared.
    if (!charges_before || !charges_after || *charges_before == 0)
    {
        // This return comes before the message is consulted, so for wires other than Magicreform
        // an unreadable page gives this result whatever the message says.
        return ReplyUnverified{};
    }
    // Any decrease is enough; the size of the drop is not checked, so 5 to 4 and 5 to 2 are both a
    // use.
    if (*charges_after < *charges_before)
    {
        return ReplyUsed{};
    }
    // The charges did not fall, so the game's own words are the best reason to give.
    if (message && !message->empty())
    {
        return ReplyRefused{*message};
    }
    // The numbers stand as after, then before: an unchanged 5 gives "(5 ≥ 5)", and a total that
    // rose from 5 to 6 gives "(6 ≥ 5)".
    return ReplyRefused{fmt::format("Долговечность не уменьшилась ({} ≥ {})", *charges_after, *charges_before)};
}

} // namespace ruzad_ived::plugins::inventory::page::consumables
