#pragma once

// The character-config bundle: the file in which one character's settings
// (and, when asked, its identity and login data) leave the client and come
// back. The writer stamps and prints a bundle; the reader takes the text of a
// file the user picked, refuses it with one Russian text or returns it with
// the Russian warnings of what will not be carried over, having dropped the
// login data that must not be taken over. Also the test of a mine knowledge
// bundle with nothing to push.
//
// Thread: any; pure functions.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/settings/proxy.hpp"
#include "ruzad_ived/settings/settings.hpp"

namespace ruzad_ived::settings::bundles
{

inline constexpr std::string_view CONFIG_BUNDLE_KIND = "keldmark.character-config";
inline constexpr std::uint32_t CONFIG_BUNDLE_VERSION = 3;

// The longest bundle text the reader takes; a picked file is at most 8 MiB.
inline constexpr std::size_t CONFIG_BUNDLE_TEXT_LIMIT = std::size_t{8} << 20;

// A character id is a few digits; a longer one is refused as damage (the same
// bound as the engine's character key).
inline constexpr std::size_t MAX_PUID_BYTES = 64;

inline constexpr std::string_view READ_FAILED_PREFIX = "не удалось прочитать файл: ";
inline constexpr std::string_view NOT_A_BUNDLE_TEXT = "это не файл настроек персонажа Keldmark";
inline constexpr std::string_view BAD_PUID_TEXT = "файл повреждён: некорректный идентификатор персонажа";
inline constexpr std::string_view WRITE_FAILED_PREFIX = "сериализация настроек: ";

struct BundleCharacter
{
    std::string nick;
    // The character's `VazidOdez` value: ASCII letters and digits.
    std::string puid;
    // The login data lies in the vault behind the master password.
    bool secure = false;

    bool operator==(const BundleCharacter&) const = default;
};

// Login data; every member is a secret and never reaches a log line.
struct BundleCredentials
{
    std::optional<std::string> password;
    std::optional<std::string> flash_password;
    std::optional<settings::proxy::ProxyConfig> proxy;

    [[nodiscard]] bool empty() const
    {
        return !password && !flash_password && !proxy;
    }

    bool operator==(const BundleCredentials&) const = default;
};

struct ConfigBundle
{
    std::string kind = std::string(CONFIG_BUNDLE_KIND);
    std::uint32_t bundle_version = CONFIG_BUNDLE_VERSION;
    std::string app_version;
    // Whole seconds since 1970-01-01 UTC.
    std::uint64_t exported_at = 0;
    std::optional<BundleCharacter> character;
    settings::SectionMap settings;
    std::optional<BundleCredentials> credentials;

    bool operator==(const ConfigBundle&) const = default;
};

// Whole seconds since 1970-01-01 UTC; 0 for a moment before it.
[[nodiscard]] std::uint64_t unix_seconds(std::chrono::system_clock::time_point moment);

// A new bundle of the plugins of `root` (the rest of the root is dropped),
// stamped with this client's kind, format version, `app_version` and `now`.
[[nodiscard]] ConfigBundle make_config_bundle(
    std::optional<BundleCharacter> character,
    settings::SettingsRoot root,
    std::optional<BundleCredentials> credentials,
    std::string_view app_version,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The bundle's text: two-space indented JSON, members in their fixed order,
// sections and their keys in byte order, non-ASCII text as it is, no line
// break at the end. "сериализация настроек: " and the fault when a text is no
// UTF-8.
[[nodiscard]] std::expected<std::string, std::string> write_config_bundle(const ConfigBundle& bundle);

struct ReadBundle
{
    ConfigBundle bundle;
    // What will not be carried over, in the order it was found.
    std::vector<std::string> warnings;
};

// The bundle of a picked file's text, or the one refusal. Sections the
// applying commands will skip stay in `settings` with a warning; login data of
// a bundle without a character or of a secure character, and a proxy that
// fails its check, are dropped with a warning. A fault's description names
// the member, never a value.
[[nodiscard]] std::expected<ReadBundle, std::string> read_config_bundle(std::string_view text);

// The names of the per-character sections among `sections`, in byte order.
[[nodiscard]] std::vector<std::string> player_section_names(const settings::SectionMap& sections);

// True only for a JSON object whose member "tiles" is an empty object.
[[nodiscard]] bool bundle_has_no_tiles(std::string_view text);

} // namespace ruzad_ived::settings::bundles
