#include "ruzad_ived/profile_import/brannik/settings.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "common/utf8.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/fishing/fishing.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/profile_import/brannik/battle.hpp"
#include "ruzad_ived/profile_import/castle.hpp"
#include "ruzad_ived/profile_import/misc.hpp"

namespace ruzad_ived::profile_import::brannik::settings
{

namespace
{

using battle::CLIENT_NAME;
using nlohmann::json;
using plugins::movement::map::graph::parse_tile_code;

std::optional<std::string_view> element_text(Elements root, std::string_view name)
{
    const XmlElement* element = find_element(root, name);
    if (element == nullptr || element->text.empty())
    {
        return std::nullopt;
    }
    return std::string_view(element->text);
}

bool text_true(Elements root, std::string_view name)
{
    const auto text = element_text(root, name);
    return text && read_bool(*text) == true;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text)
{
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (const char c : text)
    {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
        {
            value = c - 'A';
        }
        else if (c >= 'a' && c <= 'z')
        {
            value = c - 'a' + 26;
        }
        else if (c >= '0' && c <= '9')
        {
            value = c - '0' + 52;
        }
        else if (c == '+')
        {
            value = 62;
        }
        else if (c == '/')
        {
            value = 63;
        }
        else if (c == '=')
        {
            ++padding;
            continue;
        }
        if (value < 0 || padding > 0)
        {
            return std::nullopt;
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    if (padding > 2 || (text.size() % 4) != 0 || bits >= 6)
    {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> gunzip(const std::vector<std::uint8_t>& bytes, std::size_t limit)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    {
        return std::nullopt;
    }
    std::string out;
    std::array<char, 65536> chunk{};
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    while (status != Z_STREAM_END)
    {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
        {
            inflateEnd(&stream);
            return std::nullopt;
        }
        out.append(chunk.data(), chunk.size() - stream.avail_out);
        if (out.size() > limit)
        {
            inflateEnd(&stream);
            return std::nullopt;
        }
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
        {
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    return out;
}

std::string replace_prices(std::string text, const std::array<std::int64_t, 4>& prices, std::size_t own)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        const std::string marker = fmt::format("[{}]", i + 1);
        const std::string by = i == own ? std::string("{price}") : std::to_string(prices[i]);
        std::string out;
        std::size_t at = 0;
        while (true)
        {
            const std::size_t found = text.find(marker, at);
            if (found == std::string::npos)
            {
                out.append(text, at);
                break;
            }
            out.append(text, at, found - at);
            out.append(by);
            at = found + marker.size();
        }
        text = std::move(out);
    }
    return text;
}

void castle_and_bliss(Elements root, ImportContext& context)
{
    castle::CastleInput input;
    if (const auto cell = element_text(root, "CastleBuffCastleCell"))
    {
        input.castle_cell = std::string(*cell);
    }
    if (const auto cell = element_text(root, "CastleBuffBackToCell"))
    {
        input.back_cell = std::string(*cell);
    }
    input.effects = split_list(element_text(root, "CastleBuffEffects"), ',');
    if (const auto id = battle::child_int(root, "CastleBuffTeleportId"); id && *id >= 0 && *id <= 4294967295)
    {
        input.teleport_id = static_cast<std::uint32_t>(*id);
    }
    castle::import_castle_section(input, context);

    const XmlElement* drink = find_element(root, "autodrinkblaz");
    if (drink != nullptr && attr_bool(*drink, "do") == true)
    {
        const auto tied = attr_int(*drink, "tied");
        const bool has_tied = tied && *tied >= 0 && *tied <= 4294967295;
        misc::write_bliss_section(
            battle::child_int(root, "autodrinkblazorder") == 1,
            has_tied,
            has_tied ? static_cast<std::uint32_t>(*tied) : 0U,
            context);
    }
}

void movement(Elements root, ImportContext& context, const TileLabels& tile_labels)
{
    json out = json::object();
    if (const XmlElement* favourites = find_element(root, "favlocations"))
    {
        json list = read_favourite_tiles(*favourites, tile_labels);
        if (!list.empty())
        {
            out["favorites"] = std::move(list);
        }
    }
    if (const XmlElement* navigator = find_element(root, "navigator"))
    {
        if (const auto teleports = attr_bool(*navigator, "allowteleports"))
        {
            out["useTeleports"] = *teleports;
        }
    }
    if (text_true(root, "IsTurotorEnabled"))
    {
        const auto tile_of = [root](std::string_view name) -> std::optional<std::string> {
            const auto text = element_text(root, name);
            return text ? parse_tile_code(*text) : std::nullopt;
        };
        const auto first = tile_of("TurotorToGo");
        auto second = tile_of("TurotorToGoSecondary");
        if (second && first == second)
        {
            second.reset();
        }
        if (first)
        {
            if (auto island = misc::island_target_of_cell(*first, context.warnings))
            {
                out["island"] = std::move(*island);
            }
        }
        if (second)
        {
            context.warnings.push_back(fmt::format(
                "Острова: вторая точка {} (с {} до {} ч) не перенесена — задайте её в разделе «Менять точку по "
                "времени» панели «Острова».",
                *second,
                element_text(root, "TurotorIntervalStart").value_or("?"),
                element_text(root, "TurotorIntevalEnd").value_or("?")));
        }
    }
    merge_section(context, "movement", std::move(out));
}

void notebook(Elements root, ImportContext& context)
{
    const auto text = element_text(root, "notepad");
    if (!text)
    {
        return;
    }
    const auto decoded = decode_notepad(*text);
    if (!decoded)
    {
        context.warnings.emplace_back("Блокнот не перенесён: не удалось прочитать его текст.");
        return;
    }
    if (!common::utf8::trim_white_space(*decoded).empty())
    {
        merge_section(context, "notebook", json{{"text", *decoded}});
    }
}

void doctor(Elements root, ImportContext& context)
{
    json out = json::object();
    if (const XmlElement* cure = find_element(root, "cure"))
    {
        constexpr std::array<std::int64_t, 4> DEFAULT_PRICES = {10, 15, 25, 600};
        constexpr std::array<std::string_view, 4> KEYS = {"light", "medium", "hard", "battle"};
        constexpr std::array<std::string_view, 4> KIND_NAMES = {"лёгкая", "средняя", "тяжёлая", "боевая"};
        std::array<std::int64_t, 4> prices{};
        for (std::size_t i = 0; i < 4; ++i)
        {
            const auto price = attr_int(*cure, fmt::format("nv{}", i + 1));
            prices[i] = price && *price >= 0 ? *price : DEFAULT_PRICES[i];
        }
        std::vector<std::string_view> in_use;
        for (std::size_t i = 0; i < 4; ++i)
        {
            json kind{{"enabled", false}, {"price", prices[i]}, {"auto", false}};
            const auto found = cure->attributes.find(fmt::format("cask{}", i + 1));
            if (found != cure->attributes.end())
            {
                kind["message"] = replace_prices(found->second, prices, i);
            }
            out[std::string(KEYS[i])] = std::move(kind);
            if (attr_bool(*cure, fmt::format("e{}", i + 1)) != false)
            {
                in_use.push_back(KIND_NAMES[i]);
            }
        }
        out["skipLowLevels"] = attr_bool(*cure, "d04").value_or(true);
        if (in_use.empty())
        {
            context.warnings.push_back(fmt::format(
                "Доктор: цены и вопросы перенесены выключенными — в {} все виды травм тоже были выключены.",
                CLIENT_NAME));
        }
        else
        {
            context.warnings.push_back(fmt::format(
                "Доктор: цены и вопросы перенесены выключенными — включите нужные виды травм на вкладке «Доктор» (в {} "
                "были включены: {}).",
                CLIENT_NAME,
                fmt::join(in_use, ", ")));
        }
        std::vector<std::string_view> own;
        const auto differs = [cure](std::string_view key, std::initializer_list<std::string_view> defaults) {
            const auto found = cure->attributes.find(key);
            if (found == cure->attributes.end())
            {
                return false;
            }
            const std::string value = trim(found->second);
            return std::ranges::none_of(defaults, [&value](std::string_view d) { return value == d; });
        };
        if (differs("cadv", {"Лечу [1]/[2]/[3], боевая - [4]", "Лечу [1]/[2]/[3], боевые - [4]"}))
        {
            own.emplace_back("реклама");
        }
        if (differs("cafter", {"Поздравляю, не болей"}))
        {
            own.emplace_back("после лечения");
        }
        if (differs("cboi", {"Выйди из боя!"}))
        {
            own.emplace_back("«выйди из боя»");
        }
        if (!own.empty())
        {
            context.warnings.push_back(fmt::format(
                "Доктор: свои сообщения {} ({}) не перенесены — в Keldmark таких нет.",
                CLIENT_NAME,
                fmt::join(own, ", ")));
        }
    }
    if (const auto complect = element_text(root, "autowearcomplect"))
    {
        out["healElixir"] = json{{"complectAfter", *complect}};
    }
    merge_section(context, "doctor", std::move(out));
}

void fishing(Elements root, ImportContext& context)
{
    const XmlElement* fish = find_element(root, "autofish");
    if (fish == nullptr)
    {
        return;
    }
    constexpr std::array<std::string_view, 9> BAITS =
        {"Хлеб", "Червяк", "Крупный червяк", "Опарыш", "Мотыль", "Блесна", "Донка", "Мормышка", "Заговоренная блесна"};
    json out = json::object();
    if (const auto stop = attr_bool(*fish, "stopoverw"))
    {
        out["stopOnOverweight"] = *stop;
    }
    const auto net = fish->attributes.find("hand2");
    out["equipNet"] = net != fish->attributes.end() && page::names::names_match(net->second, "Сачок");
    const auto rod = fish->attributes.find("hand1");
    if (rod != fish->attributes.end() && rod->second != "Любая удочка")
    {
        if (const auto known = plugins::fishing::canonical_rod_name(rod->second))
        {
            out["rods"] = json::array({std::string(*known)});
        }
        else
        {
            context.warnings.push_back(fmt::format(
                "Рыбалка: удочка «{}» не найдена в справочнике Keldmark — выберите удочки в настройках.",
                rod->second));
        }
    }
    auto mask = attr_int(*fish, "enabledprims");
    if (!mask || *mask < 0 || *mask > 4294967295)
    {
        mask = 511;
    }
    if ((*mask & 511) == 511)
    {
        context.warnings.push_back(fmt::format(
            "Рыбалка: в {} были разрешены все наживки — в Keldmark список пуст, выберите их в настройках.",
            CLIENT_NAME));
    }
    else
    {
        json baits = json::array();
        for (std::size_t bit = 0; bit < BAITS.size(); ++bit)
        {
            if ((*mask >> bit) & 1)
            {
                baits.push_back(BAITS[bit]);
            }
        }
        out["baits"] = std::move(baits);
    }
    const auto tied = attr_int(*fish, "tiedhigh");
    if ((tied && *tied != 20) || attr_bool(*fish, "tiedzero") == true)
    {
        context.warnings.emplace_back(
            "Рыбалка: порог усталости не перенесён — в Keldmark средство от усталости пьётся по порогу вкладки "
            "«Усталость».");
    }
    if (attr_bool(*fish, "autowear") == false)
    {
        context.warnings.emplace_back("Рыбалка: в Keldmark автолов всегда надевает удочку из списка, если руки пусты.");
    }
    merge_section(context, "fishing", std::move(out));
}

void attack_menu(Elements root, ImportContext& context)
{
    const XmlElement* actions = find_element(root, "fastactions");
    if (actions == nullptr)
    {
        return;
    }

    struct Entry
    {
        std::string_view attribute;
        bool on;
        std::string_view id;
    };

    constexpr std::array<Entry, 11> ENTRIES = {{
        {"simple", false, "obychnoe_napadenie"},
        {"blood", true, "krovavoe_napadenie"},
        {"ultimate", true, "boevoe_napadenie"},
        {"closedultimate", true, "zakrytoe_boevoe_napadenie"},
        {"closed", true, "zakrytoe_napadenie"},
        {"fist", false, "kulachnoe_napadenie"},
        {"closedfist", true, "zakrytoe_kulachnoe_napadenie"},
        {"poison", true, "yad"},
        {"strong", true, "zelye_silnoy_spiny"},
        {"zas", true, "svitok_zashchity"},
        {"imp", false, "priziv_impa"},
    }};
    constexpr std::array<Entry, 7> QUICK = {{
        {"opennevid", true, {}},
        {"nevid", true, {}},
        {"fog", true, {}},
        {"totem", true, {}},
        {"portal", true, {}},
        {"darkAttack", false, {}},
        {"handOfChaos", false, {}},
    }};
    json enabled = json::array();
    for (const auto& entry : ENTRIES)
    {
        if (attr_bool(*actions, entry.attribute).value_or(entry.on))
        {
            enabled.push_back(entry.id);
        }
    }
    merge_section(context, "player_actions", json{{"enabled", std::move(enabled)}});
    const auto count = std::ranges::count_if(QUICK, [actions](const Entry& entry) {
        return attr_bool(*actions, entry.attribute).value_or(entry.on);
    });
    if (count > 0)
    {
        context.warnings.push_back(fmt::format(
            "Быстрые действия: {} из {} не перенесены — таких в меню «Действия» Keldmark нет.",
            count,
            CLIENT_NAME));
    }
}

void closing_checks(Elements root, ImportContext& context)
{
    const auto contacts = battle::split_contacts(root);
    if (!contacts.others.empty())
    {
        context.warnings.push_back(
            fmt::format("Контакты ({}) не перенесены — добавьте нужных в «Избранные игроки».", contacts.others.size()));
    }
    if (text_true(root, "dorob"))
    {
        context.warnings.emplace_back("Воровство не перенесено: такой функции в Keldmark нет.");
    }
    if (text_true(root, "doautocure"))
    {
        context.warnings.push_back(fmt::format(
            "Самолечение {} не перенесено: в Keldmark оно пьёт один эликсир — настройте его на вкладке «Доктор».",
            CLIENT_NAME));
    }
    if (text_true(root, "SkinAuto"))
    {
        context.warnings.emplace_back("Автоматическая разделка не перенесена — включите её в настройках охоты.");
    }
    if (const XmlElement* answer = find_element(root, "autoanswer");
        answer != nullptr && attr_bool(*answer, "active") == true)
    {
        context.warnings.emplace_back("Автоответчик не перенесён: такой функции в Keldmark нет.");
    }
    if (element_text(root, "highlightresources"))
    {
        context.warnings.emplace_back("Подсветка ресурсов не перенесена — отметьте растения в «Сборе ресурсов».");
    }
    constexpr std::array<std::string_view, 7> SIEGES = {
        "DoForpostGos",
        "DoForpostArt",
        "DoOktal",
        "DoDrinkForpostGos",
        "DoDrinkForpostArt",
        "DoDrinkOktal",
        "SiegeUseTP"};
    if (std::ranges::any_of(SIEGES, [root](std::string_view name) { return text_true(root, name); }))
    {
        context.warnings.emplace_back("Осады не перенесены — настройте их в Keldmark заново.");
    }
    context.warnings.push_back(fmt::format("Не переносятся: окна, чат, звуки, статистика и вкладки {}.", CLIENT_NAME));
}

} // namespace

std::optional<std::string> decode_notepad(std::string_view text)
{
    const auto bytes = decode_base64(common::utf8::trim_white_space(text));
    if (!bytes)
    {
        return std::nullopt;
    }
    auto out = gunzip(*bytes, NOTEBOOK_LIMIT);
    if (!out || !common::utf8::is_valid(*out))
    {
        return std::nullopt;
    }
    return out;
}

json read_favourite_tiles(const XmlElement& favourites, const TileLabels& tile_labels)
{
    json out = json::array();
    for (const XmlElement& child : favourites.children)
    {
        if (child.name != "favlocation")
        {
            continue;
        }
        if (const auto tile = parse_tile_code(child.text))
        {
            out.push_back(misc::favourite_of(*tile, tile_labels));
        }
    }
    return out;
}

void read_user_settings(Elements root, ImportContext& context, const TileLabels& tile_labels)
{
    castle_and_bliss(root, context);
    movement(root, context, tile_labels);
    if (const auto text = element_text(root, "dostopondig"))
    {
        if (const auto pause = read_bool(*text))
        {
            merge_section(context, "digging", json{{"pauseOnDig", *pause}});
        }
    }
    notebook(root, context);
    doctor(root, context);
    fishing(root, context);
    attack_menu(root, context);
    closing_checks(root, context);
}

} // namespace ruzad_ived::profile_import::brannik::settings
