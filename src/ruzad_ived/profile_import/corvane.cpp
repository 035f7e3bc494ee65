#include "ruzad_ived/profile_import/corvane.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/profile_import/battle.hpp"
#include "ruzad_ived/profile_import/castle.hpp"
#include "ruzad_ived/profile_import/misc.hpp"
#include "ruzad_ived/profile_import/timers.hpp"

namespace ruzad_ived::profile_import::corvane
{

namespace
{

using nlohmann::json;
namespace proxy = settings::proxy;

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    });
    return out;
}

std::int64_t elixir_threshold(std::optional<std::int64_t> value)
{
    if (!value || *value <= 0)
    {
        return 50;
    }
    return std::min<std::int64_t>(*value, 99);
}

} // namespace

std::optional<proxy::ProxyConfig> build_imported_proxy(
    std::string_view address,
    bool enabled,
    std::optional<std::string_view> username,
    std::optional<std::string_view> password,
    std::vector<std::string>& warnings)
{
    const std::string trimmed = trim(address);
    const std::size_t colon = trimmed.rfind(':');
    const std::string host = colon == std::string::npos ? std::string() : trim(trimmed.substr(0, colon));
    const auto port = colon == std::string::npos ? std::nullopt : read_u16(trim(trimmed.substr(colon + 1)));
    if (host.empty() || !port || *port == 0)
    {
        warnings.push_back(fmt::format("Прокси «{}» пропущен: не разобран адрес вида host:port.", address));
        return std::nullopt;
    }
    proxy::ProxyConfig config;
    config.enabled = enabled;
    config.scheme = proxy::ProxyScheme::Http;
    config.host = host;
    config.port = *port;
    if (username)
    {
        config.username = std::string(*username);
    }
    if (password)
    {
        config.password = common::guarded_text::GuardedText(*password);
    }
    if (auto checked = proxy::validate_proxy_config(config); !checked)
    {
        warnings.push_back(fmt::format("Прокси «{}» пропущен: {}.", address, checked.error()));
        return std::nullopt;
    }
    warnings.push_back(fmt::format(
        "Тип прокси в профиле не указан — выставлен HTTP. Проверьте кнопкой «Проверить» в карточке персонажа ({}:{}).",
        host,
        *port));
    return config;
}

std::optional<json> restore_elixir_value(bool hp_on, std::int64_t hp_threshold, bool mp_on, std::int64_t mp_threshold)
{
    if (!hp_on && !mp_on)
    {
        return std::nullopt;
    }
    return json{
        {"hpEnabled", hp_on},
        {"hpThreshold", hp_threshold},
        {"mpEnabled", mp_on},
        {"mpThreshold", mp_threshold}};
}

std::expected<ImportedCharacter, std::string> import_corvane_profile(
    Elements root,
    ImportContext& context,
    std::int64_t now_ms,
    const TileLabels& tile_labels,
    std::span<const GameEndpoint> endpoints)
{
    auto& warnings = context.warnings;
    const XmlElement* player = find_element(root, "Player");
    if (player == nullptr)
    {
        return std::unexpected("это не файл профиля Corvane: нет секции <Player>");
    }
    const auto nick = attr_text(*player, "Nick");
    if (!nick)
    {
        return std::unexpected("в профиле не указано имя персонажа");
    }
    const auto number = attr_int(*player, "PlayerId");
    if (!number || *number < 0 || *number > 4294967295)
    {
        return std::unexpected("в профиле не указан числовой PlayerId персонажа");
    }
    ImportedCharacter character;
    character.nick = std::string(*nick);
    character.puid = std::to_string(*number);
    if (attr_bool(*player, "ShouldUseFastLogin").value_or(false))
    {
        warnings.emplace_back(
            "«Быстрый вход» не перенесён: автовход в Keldmark общий для всех персонажей — включите его в разделе "
            "«Вход».");
    }
    if (const XmlElement* server = find_element(root, "GameServer"))
    {
        if (const auto code = attr_text(*server, "Code"))
        {
            // Matched trimmed, but quoted as the file has it, blanks included.
            const std::string id = ascii_lower(trim(*code));
            const auto found = std::ranges::find(endpoints, id, &GameEndpoint::id);
            if (found != endpoints.end())
            {
                warnings.push_back(fmt::format(
                    "Сервер игры «{}» не перенесён: он общий для всей программы. Если он нужен — выберите «{}» в "
                    "разделе "
                    "«Сервер подключения» (Настройки → «Вход»).",
                    *code,
                    found->label));
            }
            else
            {
                warnings.push_back(fmt::format(
                    "Сервер игры «{}» не перенесён, и такого адреса в списке клиента нет — выберите подходящий в "
                    "разделе "
                    "«Сервер подключения» (Настройки → «Вход»).",
                    *code));
            }
        }
    }
    if (const auto password = attr_text(*player, "Password"))
    {
        character.password = std::string(*password);
    }
    if (const XmlElement* section = find_element(root, "Proxy"))
    {
        if (const auto address = attr_text(*section, "ProxyAddress"))
        {
            character.proxy = build_imported_proxy(
                *address,
                attr_bool(*section, "ShouldUseProxy").value_or(false),
                attr_text(*section, "ProxyLogin"),
                attr_text(*section, "ProxyPassword"),
                warnings);
        }
    }
    if (const XmlElement* elixir = find_element(root, "RestoreElixir"))
    {
        if (auto value = restore_elixir_value(
                attr_bool(*elixir, "IsRestoreHealthEnabled").value_or(false),
                elixir_threshold(attr_int(*elixir, "RestoreHealthPercent")),
                attr_bool(*elixir, "IsRestoreManaEnabled").value_or(false),
                elixir_threshold(attr_int(*elixir, "RestoreManaPercent"))))
        {
            merge_section(context, "doctor", json{{"restoreElixir", std::move(*value)}});
        }
    }
    auto groups = battle::import_corvane_groups(root, warnings);
    if (const XmlElement* fight = find_element(root, "FightSettings"))
    {
        const auto flag = [fight](std::string_view key) {
            return attr_bool(*fight, key).value_or(false);
        };
        if (flag("IsDelayedAutoFightEnabled"))
        {
            warnings.emplace_back(
                "Задержка перед автобоем не перенесена: в Keldmark есть «Начинать с N-й минуты» в настройках "
                "остановки.");
        }
        if (flag("HitBossesByScroll"))
        {
            warnings.emplace_back("Удары по боссам свитками не перенесены: настройте группу «Боссы» и список свитков.");
        }
        if (flag("UseBerserkerRage"))
        {
            warnings.emplace_back("«Ярость берсерка» не перенесена: добавьте зелье в шаг «Зелья».");
        }
        if (flag("UseElementalist"))
        {
            warnings.emplace_back("«Элементалист» не перенесён: добавьте зелье в шаг «Зелья».");
        }
    }
    battle::write_battle_section(json::object(), std::move(groups), context);
    timers::import_corvane_timers(root, now_ms, context);
    if (const XmlElement* buff = find_element(root, "CastleBuff"))
    {
        castle::CastleInput input;
        input.effects = split_list(attr_text(*buff, "CastleBuffEffects"), ',');
        if (const auto id = attr_int(*buff, "CastleBuffTeleportId"); id && *id >= 0 && *id <= 4294967295)
        {
            input.teleport_id = static_cast<std::uint32_t>(*id);
        }
        if (const auto cell = attr_text(*buff, "CastleBuffCastleCell"))
        {
            input.castle_cell = std::string(*cell);
        }
        if (const auto cell = attr_text(*buff, "CastleBuffBackToCell"))
        {
            input.back_cell = std::string(*cell);
        }
        castle::import_castle_section(input, context);
    }
    misc::import_corvane_misc_sections(root, context, tile_labels);
    return character;
}

} // namespace ruzad_ived::profile_import::corvane
