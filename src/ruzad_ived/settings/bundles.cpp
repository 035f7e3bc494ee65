/*
 * Moves settings between a ConfigBundle and its JSON text. On the way out, make_config_bundle
 * fills in the record and write_config_bundle prints it. On the way in, read_config_bundle checks
 * the raw text, parses it, has the nested read_* functions build the record, and then checks the
 * kind and the character id. Faults up to that point refuse the whole file; later findings only
 * add warnings, and check_credentials may also remove login data. Sections that will be skipped
 * stay in the bundle, and player_section_names picks out the ones that apply.
 */
#include "ruzad_ived/settings/bundles.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"

namespace ruzad_ived::settings::bundles
{

namespace
{

namespace rr = common::record_reader;
namespace proxy = settings::proxy;
using nlohmann::json;
using nlohmann::ordered_json;

// These lists name the same members that the read_* functions ask for, so a member added to a
// reader belongs in its list too.
constexpr std::string_view BUNDLE_FIELDS[] =
    {"kind", "bundleVersion", "appVersion", "exportedAt", "character", "settings", "credentials"};
constexpr std::string_view CHARACTER_FIELDS[] = {"nick", "puid", "secure"};
constexpr std::string_view CREDENTIAL_FIELDS[] = {"password", "flashPassword", "proxy"};
constexpr std::string_view PROXY_FIELDS[] = {"enabled", "scheme", "host", "port", "username", "password"};

// "client" belongs to the whole client like these rows, but no row names it.
constexpr std::string_view LOGIN_SECTION = "login";
// Worded like a parser fault because it follows READ_FAILED_PREFIX just as real parse faults do.
constexpr std::string_view BOM_TEXT = "parse error: a byte-order mark before the document at line 1, column 1";

// A reader whose failure names the member it read.
template <class F>
auto in_member(std::string_view member, F read)
{
    // The lambda outlives this call, so it holds `read` by value. `member` is only a view and must
    // point to text that lives as long, as the literals used here do. A fault M read under "proxy"
    // becomes "in `proxy`: M", and an outer wrapper puts its own name in front.
    return [member, read](const json& value) -> rr::Result<rr::read_value_t<F>> {
        auto got = read(value);
        if (!got)
        {
            return std::unexpected(rr::Error{fmt::format("in `{}`: {}", member, got.error().message)});
        }
        return got;
    };
}

// The type is tested first, so a list or a number in place of an object is reported as a wrong
// type before any member is looked up.
rr::Result<rr::Record> open_object(const json& value, std::span<const std::string_view> fields)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a map"));
    }
    return rr::Record::open(value, fields);
}

// The scheme's text is not repeated: a fault never quotes a value.
rr::Result<proxy::ProxyScheme> read_scheme(const json& value)
{
    // get_ref throws when the value is not a string, so this test has to come before it.
    if (!value.is_string())
    {
        return std::unexpected(rr::invalid_type(value, "a string"));
    }
    auto scheme = proxy::parse_scheme(value.get_ref<const std::string&>());
    if (!scheme)
    {
        // The schemes are spelled out in the literal and have to be kept in step with what
        // parse_scheme accepts.
        return std::unexpected(rr::Error{"unknown variant, expected one of `socks5h`, `socks5`, `http`, `https`"});
    }
    return *scheme;
}

rr::Result<proxy::ProxyConfig> read_proxy(const json& value)
{
    auto record = open_object(value, PROXY_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // Braced initializers run in the order written, so the members are read from top to bottom.
    // The values count only once finish has returned them as a result, so `out` must not be used
    // before that.
    proxy::ProxyConfig out{
        .enabled = record->required("enabled", rr::read_bool),
        .scheme = record->required("scheme", read_scheme),
        .host = record->required("host", rr::read_text),
        .port = record->required("port", rr::read_integer<std::uint16_t>),
        .username = record->optional("username", rr::read_text),
        .password = record->optional("password", rr::read_text),
    };
    return record->finish(std::move(out));
}

rr::Result<BundleCharacter> read_character(const json& value)
{
    auto record = open_object(value, CHARACTER_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    BundleCharacter out{
        .nick = record->required("nick", rr::read_text),
        .puid = record->required("puid", rr::read_text),
        .secure = record->required("secure", rr::read_bool),
    };
    return record->finish(std::move(out));
}

rr::Result<BundleCredentials> read_credentials(const json& value)
{
    auto record = open_object(value, CREDENTIAL_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    BundleCredentials out{
        .password = record->optional("password", rr::read_text),
        .flash_password = record->optional("flashPassword", rr::read_text),
        .proxy = record->optional("proxy", in_member("proxy", read_proxy)),
    };
    return record->finish(std::move(out));
}

// Looks no deeper than the outer object: unknown sections pass here and are reported later by
// warn_sections.
rr::Result<settings::SectionMap> read_sections(const json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a map"));
    }
    return value.get<settings::SectionMap>();
}

// Checks the shape only. The values of `kind`, `bundleVersion` and `puid` are judged by
// read_config_bundle once the whole record has been read.
rr::Result<ConfigBundle> read_bundle(const json& value)
{
    auto record = open_object(value, BUNDLE_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    ConfigBundle out{
        .kind = record->required("kind", rr::read_text),
        .bundle_version =
            record->required("bundleVersion", in_member("bundleVersion", rr::read_integer<std::uint32_t>)),
        .app_version = record->required("appVersion", rr::read_text),
        .exported_at = record->required("exportedAt", in_member("exportedAt", rr::read_integer<std::uint64_t>)),
        .character = record->optional("character", in_member("character", read_character)),
        .settings = record->required("settings", in_member("settings", read_sections)),
        .credentials = record->optional("credentials", in_member("credentials", read_credentials)),
    };
    return record->finish(std::move(out));
}

// Accepts 1 to 64 ASCII letters or digits; a 65th byte, a space or any byte of a Cyrillic letter
// fails. The ranges are written out so that the locale has no say.
bool plain_puid(std::string_view puid)
{
    return !puid.empty() && puid.size() <= MAX_PUID_BYTES && std::ranges::all_of(puid, [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

std::string client_section_warning(std::string_view name)
{
    return fmt::format("Раздел «{}» относится ко всему клиенту, а не к персонажу — будет пропущен.", name);
}

// Only reports and removes nothing. Warnings follow the order of the map, with at most one for
// each section.
void warn_sections(const settings::SectionMap& sections, std::vector<std::string>& warnings)
{
    for (const auto& [name, value] : sections)
    {
        // Tested before the table lookup, so this section gets the client-wide warning whatever
        // the table holds for it.
        if (name == LOGIN_SECTION)
        {
            warnings.push_back(client_section_warning(name));
            continue;
        }
        const auto* row = settings::find_section(name);
        if (row == nullptr)
        {
            warnings.push_back(fmt::format("Неизвестный раздел «{}» — будет пропущен.", name));
        }
        else if (row->scope != settings::SectionScope::PerCharacter)
        {
            warnings.push_back(client_section_warning(name));
        }
    }
}

// Runs from the broadest reason to the narrowest: no character or a secure one drops all login
// data, while a bad proxy drops only itself and leaves the passwords. The character must be known
// to exist before its `secure` flag is read.
void check_credentials(ConfigBundle& bundle, std::vector<std::string>& warnings)
{
    if (!bundle.credentials)
    {
        return;
    }
    if (!bundle.character)
    {
        warnings.emplace_back("Файл без персонажа содержит данные входа — они будут пропущены.");
        bundle.credentials.reset();
        return;
    }
    if (bundle.character->secure)
    {
        warnings.emplace_back("Файл помечен как защищённый мастер-паролем, но содержит пароль — он будет пропущен.");
        bundle.credentials.reset();
        return;
    }
    auto& credentials = *bundle.credentials;
    if (credentials.proxy)
    {
        if (auto checked = proxy::validate_proxy_config(*credentials.proxy); !checked)
        {
            warnings.push_back(fmt::format("Прокси из файла некорректен ({}) — будет пропущен.", checked.error()));
            credentials.proxy.reset();
        }
    }
    // Credentials that remain therefore hold at least one member. A file whose only login data was
    // a bad proxy ends with one warning and no credentials.
    if (credentials.empty())
    {
        bundle.credentials.reset();
    }
}

ordered_json character_json(const BundleCharacter& character)
{
    ordered_json out = ordered_json::object();
    out["nick"] = character.nick;
    out["puid"] = character.puid;
    out["secure"] = character.secure;
    return out;
}

// An absent member is left out instead of being written as null.
ordered_json credentials_json(const BundleCredentials& credentials)
{
    ordered_json out = ordered_json::object();
    if (credentials.password)
    {
        out["password"] = *credentials.password;
    }
    if (credentials.flash_password)
    {
        out["flashPassword"] = *credentials.flash_password;
    }
    if (credentials.proxy)
    {
        out["proxy"] = proxy::to_json(*credentials.proxy);
    }
    return out;
}

} // namespace

std::uint64_t unix_seconds(std::chrono::system_clock::time_point moment)
{
    const auto since = moment.time_since_epoch();
    // Returning here for moments up to the epoch keeps a negative count from turning into a huge
    // unsigned number. Later moments are cut to whole seconds: 1.9 s gives 1.
    if (since.count() <= 0)
    {
        return 0;
    }
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Does not compare `credentials` with `character`. Login data passed without a character, or with
// a secure one, would be written out and then dropped by check_credentials on reading.
ConfigBundle make_config_bundle(
    std::optional<BundleCharacter> character,
    settings::SettingsRoot root,
    std::optional<BundleCredentials> credentials,
    std::string_view app_version,
    std::chrono::system_clock::time_point now)
{
    return ConfigBundle{
        .kind = std::string(CONFIG_BUNDLE_KIND),
        .bundle_version = CONFIG_BUNDLE_VERSION,
        .app_version = std::string(app_version),
        .exported_at = unix_seconds(now),
        .character = std::move(character),
        .settings = std::move(root.plugins),
        .credentials = std::move(credentials),
    };
}

// Prints the kind and version held by the bundle, not the current constants. Optional parts appear
// only when they are set.
std::expected<std::string, std::string> write_config_bundle(const ConfigBundle& bundle)
{
    ordered_json out = ordered_json::object();
    out["kind"] = bundle.kind;
    out["bundleVersion"] = bundle.bundle_version;
    out["appVersion"] = bundle.app_version;
    out["exportedAt"] = bundle.exported_at;
    if (bundle.character)
    {
        out["character"] = character_json(*bundle.character);
    }
    // The sections keep the byte order of their map, keys inside them too.
    out["settings"] = ordered_json(json(bundle.settings));
    if (bundle.credentials)
    {
        out["credentials"] = credentials_json(*bundle.credentials);
    }
    try
    {
        return out.dump(2, ' ', false);
    }
    catch (const json::exception& failure)
    {
        // nlohmann's message names the byte, never the text around it.
        return std::unexpected(fmt::format("{}{}", WRITE_FAILED_PREFIX, failure.what()));
    }
}

std::expected<ReadBundle, std::string> read_config_bundle(std::string_view text)
{
    // Checked before parsing, so an oversized file costs no parsing work. Exactly 8388608 bytes
    // still pass, and the shift by 20 turns the limit into the 8 shown in the message.
    if (text.size() > CONFIG_BUNDLE_TEXT_LIMIT)
    {
        return std::unexpected(fmt::format("{}файл больше {} МБ", READ_FAILED_PREFIX, CONFIG_BUNDLE_TEXT_LIMIT >> 20));
    }
    // The JSON reader would skip the mark; a bundle is UTF-8 JSON without one.
    if (text.starts_with("\xEF\xBB\xBF"))
    {
        return std::unexpected(fmt::format("{}{}", READ_FAILED_PREFIX, BOM_TEXT));
    }
    auto parsed = rr::parse_strict_except(text, "settings");
    if (!parsed)
    {
        return std::unexpected(fmt::format("{}{}", READ_FAILED_PREFIX, parsed.error().message));
    }
    auto bundle = read_bundle(*parsed);
    if (!bundle)
    {
        return std::unexpected(fmt::format("{}{}", READ_FAILED_PREFIX, bundle.error().message));
    }
    // Comes after the record has been read, so a JSON file of another shape is refused for its
    // members, and this text is left for files that have the right shape but another kind.
    if (bundle->kind != CONFIG_BUNDLE_KIND)
    {
        return std::unexpected(std::string(NOT_A_BUNDLE_TEXT));
    }
    if (bundle->character && !plain_puid(bundle->character->puid))
    {
        return std::unexpected(std::string(BAD_PUID_TEXT));
    }
    // `bundle` is moved from here, so the steps below work on `out.bundle` only.
    ReadBundle out{.bundle = std::move(*bundle), .warnings = {}};
    // A newer format is read as far as it is understood and only warned about; an equal or older
    // version adds no warning.
    if (out.bundle.bundle_version > CONFIG_BUNDLE_VERSION)
    {
        out.warnings.push_back(fmt::format(
            "Файл создан более новой версией клиента (формат v{}); часть настроек может быть пропущена.",
            out.bundle.bundle_version));
    }
    warn_sections(out.bundle.settings, out.warnings);
    check_credentials(out.bundle, out.warnings);
    return out;
}

// Selects exactly the sections that warn_sections leaves without a warning, so the two conditions
// have to change together.
std::vector<std::string> player_section_names(const settings::SectionMap& sections)
{
    std::vector<std::string> out;
    for (const auto& [name, value] : sections)
    {
        const auto* row = settings::find_section(name);
        if (name != LOGIN_SECTION && row != nullptr && row->scope == settings::SectionScope::PerCharacter)
        {
            out.push_back(name);
        }
    }
    return out;
}

bool bundle_has_no_tiles(std::string_view text)
{
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so ends in false.
    const json value = json::parse(text, nullptr, false);
    if (!value.is_object())
    {
        return false;
    }
    const auto tiles = value.find("tiles");
    // {"tiles":{}} gives true; a missing member, null, an empty list or an object with any key
    // gives false.
    return tiles != value.end() && tiles->is_object() && tiles->empty();
}

} // namespace ruzad_ived::settings::bundles
