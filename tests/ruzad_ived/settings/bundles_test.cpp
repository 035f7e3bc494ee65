/*
 * Checks the text form of a character's settings: a bundle is built from settings, an optional
 * character and optional credentials, written as JSON, and read back with checks. Bad input either
 * refuses the file with an error or yields a bundle with warnings, from which unusable login data
 * has been dropped. Sections to be skipped stay in the bundle, and player_section_names picks out
 * the ones that apply. The last test covers a separate question, whether a mine bundle's tiles
 * object is empty.
 */
#include "ruzad_ived/settings/bundles.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bundles_test
{

namespace
{

namespace b = ruzad_ived::settings::bundles;
namespace proxy = ruzad_ived::settings::proxy;
using nlohmann::json;
using nlohmann::ordered_json;

std::chrono::system_clock::time_point at_seconds(std::int64_t seconds)
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

ruzad_ived::settings::SettingsRoot root_of(const json& plugins)
{
    ruzad_ived::settings::SettingsRoot root;
    // A bare {} argument arrives as a null value, not an object, and so becomes an empty section
    // map.
    root.plugins =
        plugins.is_object() ? plugins.get<ruzad_ived::settings::SectionMap>() : ruzad_ived::settings::SectionMap{};
    // This member lies outside the plugins; the exact text expected for an empty root shows that
    // it does not reach the bundle.
    root.extra["other"] = 1;
    return root;
}

std::vector<std::string> member_names(const std::string& text)
{
    std::vector<std::string> out;
    // The ordered type keeps the order of the text; plain json would sort the names and hide a
    // wrong order.
    const auto parsed = ordered_json::parse(text);
    for (const auto& [name, value] : parsed.items())
    {
        out.push_back(name);
    }
    return out;
}

std::string written(const b::ConfigBundle& bundle)
{
    auto text = b::write_config_bundle(bundle);
    // A non-fatal check is used because ASSERT_TRUE needs a function returning void; on failure
    // the caller goes on with an empty text.
    EXPECT_TRUE(text) << text.error();
    return text.value_or("");
}

// ---- Making and writing -----------------------------------------------------

TEST(ConfigBundleWriter, stamps_kind_version_and_seconds)
{
    const auto bundle = b::make_config_bundle(std::nullopt, root_of({}), std::nullopt, "1.1.9", at_seconds(1704067200));
    EXPECT_EQ(bundle.kind, "keldmark.character-config");
    EXPECT_EQ(bundle.bundle_version, 3u);
    EXPECT_EQ(bundle.app_version, "1.1.9");
    EXPECT_EQ(bundle.exported_at, 1704067200u);
    // Times before the epoch clamp to 0 instead of wrapping to a huge unsigned number.
    EXPECT_EQ(b::unix_seconds(at_seconds(-5)), 0u);
    // Part seconds are cut off, so 1999 ms gives 1.
    EXPECT_EQ(b::unix_seconds(at_seconds(0) + std::chrono::milliseconds(1999)), 1u);
}

TEST(ConfigBundleWriter, a_shared_bundle_has_five_members_and_an_empty_root_writes_empty_settings)
{
    const auto text = written(b::make_config_bundle(std::nullopt, root_of({}), std::nullopt, "1.1.9", at_seconds(7)));
    EXPECT_EQ(
        member_names(text),
        (std::vector<std::string>{"kind", "bundleVersion", "appVersion", "exportedAt", "settings"}));
    // The whole text is compared, which fixes the two-space indent, the compact empty object and
    // the missing final newline.
    EXPECT_EQ(
        text,
        "{\n  \"kind\": \"keldmark.character-config\",\n  \"bundleVersion\": 3,\n  \"appVersion\": \"1.1.9\",\n"
        "  \"exportedAt\": 7,\n  \"settings\": {}\n}");
}

TEST(ConfigBundleWriter, puts_character_between_time_and_settings_and_orders_sections_bytewise)
{
    // The sections and the keys z and a are listed out of order, so the positions compared below
    // come from sorting.
    const auto bundle = b::make_config_bundle(
        b::BundleCharacter{.nick = "Ёжик", .puid = "777", .secure = false},
        root_of({{"movement", {{"z", 1}, {"a", 2}}}, {"battle", json::object()}, {"doctor", json::array()}}),
        std::nullopt,
        "1.1.9",
        at_seconds(1));
    const auto text = written(bundle);
    EXPECT_EQ(
        member_names(text),
        (std::vector<std::string>{"kind", "bundleVersion", "appVersion", "exportedAt", "character", "settings"}));
    EXPECT_NE(text.find("\"nick\": \"Ёжик\""), std::string::npos) << text;
    EXPECT_LT(text.find("\"battle\""), text.find("\"doctor\""));
    EXPECT_LT(text.find("\"doctor\""), text.find("\"movement\""));
    EXPECT_LT(text.find("\"a\": 2"), text.find("\"z\": 1"));
    EXPECT_FALSE(text.ends_with('\n'));
}

TEST(ConfigBundleWriter, writes_credentials_without_absent_members)
{
    b::BundleCredentials credentials{
        .password = "pw",
        .flash_password = std::nullopt,
        .proxy =
            proxy::ProxyConfig{
                .enabled = true,
                .scheme = proxy::ProxyScheme::Http,
                .host = "h",
                .port = 8080,
                .username = std::nullopt,
                .password = std::nullopt},
    };
    const auto text = written(b::make_config_bundle(
        b::BundleCharacter{.nick = "n", .puid = "1", .secure = false},
        root_of({}),
        credentials,
        "v",
        at_seconds(1)));
    const auto value = ordered_json::parse(text);
    // Parsing with the ordered type makes this a check of the writer's member order as well as of
    // the left-out optionals.
    EXPECT_EQ(
        value["credentials"].dump(),
        R"({"password":"pw","proxy":{"enabled":true,"scheme":"http","host":"h","port":8080}})");
    EXPECT_EQ(text.find("null"), std::string::npos);
}

TEST(ConfigBundleWriter, escapes_only_quotes_backslashes_and_controls_and_fails_on_broken_utf8)
{
    // The slash and the Cyrillic letter stay as they are, and byte 1, which has no short escape,
    // takes the four-digit form.
    const auto text = written(b::make_config_bundle(
        std::nullopt,
        root_of({{"notes", {{"text", "\"\\\n\x01/ы"}}}}),
        std::nullopt,
        "v",
        at_seconds(1)));
    EXPECT_NE(text.find(R"("text": "\"\\\n\u0001/ы")"), std::string::npos) << text;

    // The byte 0xFF cannot occur in UTF-8. Building the bundle does not check for it; the failure
    // comes from writing, as an error value and not an exception.
    const auto broken = b::write_config_bundle(b::make_config_bundle(
        std::nullopt,
        root_of({{"notes", {{"text", "\xff"}}}}),
        std::nullopt,
        "v",
        at_seconds(1)));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("сериализация настроек: ")) << broken.error();
}

// ---- Reading ------------------------------------------------------------------

json base_bundle()
{
    // Each inner pair starts with a string, so the library builds an object from the list and not
    // an array of arrays.
    return {
        {"kind", "keldmark.character-config"},
        {"bundleVersion", 3},
        {"appVersion", "1.1.9"},
        {"exportedAt", 1},
        {"settings", json::object()},
    };
}

json with_character(json bundle, bool secure = false)
{
    bundle["character"] = {{"nick", "Ник"}, {"puid", "ab1"}, {"secure", secure}};
    return bundle;
}

TEST(ConfigBundleReader, round_trips_what_the_writer_wrote)
{
    // The character must not be secure here: the reader drops login data from a secure one and
    // warns, so the two bundles would differ.
    const auto bundle = b::make_config_bundle(
        b::BundleCharacter{.nick = "Ник", .puid = "A1b2", .secure = false},
        root_of({{"battle", {{"x", 1}}}}),
        b::BundleCredentials{.password = "pw", .flash_password = "fp", .proxy = std::nullopt},
        "1.1.9",
        at_seconds(1704067200));
    const auto read = b::read_config_bundle(written(bundle));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->bundle, bundle);
    EXPECT_TRUE(read->warnings.empty());
}

TEST(ConfigBundleReader, refuses_unreadable_texts_with_the_reader_prefix)
{
    struct Case
    {
        std::string text;
        const char* names; // a part of the description, or ""
    };

    auto text_of = [](json value) {
        return value.dump();
    };
    json no_secure = base_bundle();
    no_secure["character"] = {{"nick", "n"}, {"puid", "p"}};
    json fraction = base_bundle();
    // 3.0 is dumped with its fraction, so the reader sees a floating-point number and refuses it
    // although it equals 3.
    fraction["bundleVersion"] = 3.0;
    json negative = base_bundle();
    negative["exportedAt"] = -1;
    json bad_scheme = with_character(base_bundle());
    bad_scheme["credentials"] = {{"proxy", {{"enabled", true}, {"scheme", "socks4"}, {"host", "h"}, {"port", 1}}}};
    json big_port = with_character(base_bundle());
    // 65536 is one past what a 16-bit port can hold, so the whole file is refused and not just the
    // proxy.
    big_port["credentials"] = {{"proxy", {{"enabled", true}, {"scheme", "http"}, {"host", "h"}, {"port", 65536}}}};
    json settings_list = base_bundle();
    settings_list["settings"] = json::array();
    // The cases with repeated fields are raw text because a json object cannot hold the same key
    // twice.
    const Case cases[] = {
        {"", ""},
        {"not json", ""},
        {"[]", ""},
        {text_of(base_bundle()) + " {}", ""},
        {R"({"kind":"keldmark.character-config","kind":"x","bundleVersion":3,"appVersion":"","exportedAt":1,"settings":{}})",
         "duplicate field `kind`"},
        {R"({"kind":"k","bundleVersion":3,"appVersion":"","exportedAt":1,"settings":{},"character":{"nick":"a","nick":"b","puid":"p","secure":false}})",
         "duplicate field `nick`"},
        {text_of(no_secure), "missing field `secure`"},
        {text_of(fraction), "bundleVersion"},
        {text_of(negative), "exportedAt"},
        {text_of(bad_scheme), "proxy"},
        {text_of(big_port), "65535"},
        {text_of(settings_list), "settings"},
        {R"({"kind":"k","bundleVersion":3,"appVersion":"","exportedAt":1})", "missing field `settings`"},
        {"\xEF\xBB\xBF" + text_of(base_bundle()), "byte-order mark"},
    };
    for (const auto& c : cases)
    {
        const auto read = b::read_config_bundle(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_TRUE(read.error().starts_with("не удалось прочитать файл: ")) << c.text << " -> " << read.error();
        EXPECT_NE(read.error().find(c.names), std::string::npos) << c.text << " -> " << read.error();
        // Error texts may name a field but must not repeat its value, so the scheme from the file
        // must not show up in them.
        EXPECT_EQ(read.error().find("socks4"), std::string::npos) << "a value is quoted: " << read.error();
    }
}

TEST(ConfigBundleReader, keeps_the_last_of_a_repeated_section_and_white_space_around_the_document)
{
    // Inside settings a repeated name is allowed and the later one replaces the earlier whole: a
    // is gone, not merged with b. The bundle's own fields are stricter, a repeated kind being
    // refused. The unknown comment member is passed over without a warning.
    const auto read = b::read_config_bundle(
        " \r\n\t{\"kind\":\"keldmark.character-config\",\"bundleVersion\":3,\"appVersion\":\"\",\"exportedAt\":1,"
        "\"settings\":{\"battle\":{\"a\":1,\"a\":2},\"battle\":{\"b\":3}},\"comment\":\"x\"} \n");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(json(read->bundle.settings).dump(), R"({"battle":{"b":3}})");
    EXPECT_TRUE(read->warnings.empty());
}

TEST(ConfigBundleReader, refuses_another_kind_and_bad_identifiers)
{
    json other = base_bundle();
    other["kind"] = "keldmark.mine-tiles";
    EXPECT_EQ(b::read_config_bundle(other.dump()).error(), "это не файл настроек персонажа Keldmark");
    // The limit itself is allowed: an identifier of just this length is read, and the same with
    // one more digit is refused below.
    const std::string longest(b::MAX_PUID_BYTES, '1');
    EXPECT_TRUE(b::read_config_bundle([&] {
        json bundle = with_character(base_bundle());
        bundle["character"]["puid"] = longest;
        return bundle.dump();
    }()));
    // Of the characters tried, only ASCII letters and digits are accepted; a dash, an underscore,
    // a space and a Cyrillic letter are refused, as is an empty identifier.
    for (const std::string& puid :
         {std::string(),
          std::string("ab-1"),
          std::string("a_b"),
          std::string("ы1"),
          std::string("a b"),
          longest + "1",
          std::string(10000, 'a')})
    {
        json bundle = with_character(base_bundle());
        bundle["character"]["puid"] = puid;
        const auto read = b::read_config_bundle(bundle.dump());
        ASSERT_FALSE(read) << puid;
        EXPECT_EQ(read.error(), "файл повреждён: некорректный идентификатор персонажа") << puid;
    }
    // Unlike the identifier, the nick may be empty.
    json empty_nick = with_character(base_bundle());
    empty_nick["character"]["nick"] = "";
    EXPECT_TRUE(b::read_config_bundle(empty_nick.dump()));
}

TEST(ConfigBundleReader, warns_of_sections_it_will_skip_in_name_order)
{
    struct Case
    {
        json settings;
        std::vector<std::string> warnings;
        std::vector<std::string> applied;
    };

    // Names are compared with case, so Movement is unknown while movement applies. A section's
    // value is not looked at: the number 1 passes as well as an object. The client-wide names and
    // the unknown ones get different texts.
    const Case cases[] = {
        {{{"zzz", json::object()}, {"client", json::object()}, {"battle", json::object()}},
         {"Раздел «client» относится ко всему клиенту, а не к персонажу — будет пропущен.",
          "Неизвестный раздел «zzz» — будет пропущен."},
         {"battle"}},
        {{{"autorelogin", json::object()}}, {}, {"autorelogin"}},
        {{{"Movement", 1}, {"movement", 1}}, {"Неизвестный раздел «Movement» — будет пропущен."}, {"movement"}},
        {{{"login", 1}, {"loot_prices", 1}, {"clan_wars", 1}},
         {"Раздел «clan_wars» относится ко всему клиенту, а не к персонажу — будет пропущен.",
          "Раздел «login» относится ко всему клиенту, а не к персонажу — будет пропущен.",
          "Раздел «loot_prices» относится ко всему клиенту, а не к персонажу — будет пропущен."},
         {}},
    };
    for (const auto& c : cases)
    {
        json bundle = base_bundle();
        bundle["settings"] = c.settings;
        const auto read = b::read_config_bundle(bundle.dump());
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->warnings, c.warnings) << c.settings.dump();
        EXPECT_EQ(b::player_section_names(read->bundle.settings), c.applied) << c.settings.dump();
        EXPECT_EQ(read->bundle.settings.size(), c.settings.size()) << "the reader removes no section";
    }
}

TEST(ConfigBundleReader, warns_of_a_newer_format_and_reads_on)
{
    json bundle = base_bundle();
    bundle["bundleVersion"] = 4;
    const auto read = b::read_config_bundle(bundle.dump());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(
        read->warnings,
        std::vector<std::string>{
            "Файл создан более новой версией клиента (формат v4); часть настроек может быть пропущена."});
}

TEST(ConfigBundleReader, drops_login_data_it_must_not_take_over)
{
    const json good_proxy = {{"enabled", true}, {"scheme", "socks5"}, {"host", "h"}, {"port", 1}, {"prompted", true}};
    // Port 0 fits the number type, so the file is read and the proxy check then rejects it.
    const json port_zero = {{"enabled", true}, {"scheme", "socks5"}, {"host", "h"}, {"port", 0}};
    const std::string bad_proxy = "Прокси из файла некорректен (proxy port must be 1..=65535) — будет пропущен.";

    struct Case
    {
        const char* name;
        bool character;
        bool secure;
        json credentials;
        std::vector<std::string> warnings;
        std::optional<std::string> kept; // the credentials written back, or none
    };

    // Without a character, a credentials object draws the warning even when empty; with one, an
    // empty object, null or null members count as no login data. A bad proxy is removed alone, so
    // the password beside it survives, and if nothing remains the credentials go too.
    const Case cases[] = {
        {"shared bundle, empty object",
         false,
         false,
         json::object(),
         {"Файл без персонажа содержит данные входа — они будут пропущены."},
         std::nullopt},
        {"secure character, proxy only",
         true,
         true,
         {{"proxy", good_proxy}},
         {"Файл помечен как защищённый мастер-паролем, но содержит пароль — он будет пропущен."},
         std::nullopt},
        {"bad proxy beside a password",
         true,
         false,
         {{"password", "pw"}, {"proxy", port_zero}},
         {bad_proxy},
         R"({"password":"pw"})"},
        {"bad proxy alone", true, false, {{"proxy", port_zero}}, {bad_proxy}, std::nullopt},
        {"empty object", true, false, json::object(), {}, std::nullopt},
        {"null", true, false, nullptr, {}, std::nullopt},
        {"null members",
         true,
         false,
         {{"password", nullptr}, {"flashPassword", nullptr}, {"proxy", nullptr}},
         {},
         std::nullopt},
        {"good proxy, unknown member skipped",
         true,
         false,
         {{"proxy", good_proxy}},
         {},
         R"({"proxy":{"enabled":true,"scheme":"socks5","host":"h","port":1}})"},
    };
    for (const auto& c : cases)
    {
        // The secure flag has an effect only when there is a character to carry it.
        json bundle = c.character ? with_character(base_bundle(), c.secure) : base_bundle();
        bundle["credentials"] = c.credentials;
        const auto read = b::read_config_bundle(bundle.dump());
        ASSERT_TRUE(read) << c.name << ": " << read.error();
        EXPECT_EQ(read->warnings, c.warnings) << c.name;
        if (c.kept)
        {
            ASSERT_TRUE(read->bundle.credentials) << c.name;
            const auto text = written(read->bundle);
            // Both sides go through plain json, which sorts the keys, so only members and values
            // are compared here, not their order.
            EXPECT_EQ(json::parse(text)["credentials"].dump(), json::parse(*c.kept).dump()) << c.name;
        }
        else
        {
            EXPECT_FALSE(read->bundle.credentials) << c.name;
        }
    }
}

TEST(ConfigBundleReader, refuses_a_text_past_its_limit_before_parsing)
{
    // Blank text would fail to parse anyway; the size message proves that the length is tested
    // first. One byte over the limit is the smallest refusal.
    std::string text(b::CONFIG_BUNDLE_TEXT_LIMIT + 1, ' ');
    const auto read = b::read_config_bundle(text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "не удалось прочитать файл: файл больше 8 МБ");
    // The brackets balance, so it is the depth of 200 that the error reports.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const auto nested = b::read_config_bundle(deep);
    ASSERT_FALSE(nested);
    EXPECT_NE(nested.error().find("recursion limit"), std::string::npos) << nested.error();
}

// ---- A mine bundle with nothing to push ----------------------------------------

TEST(MineBundleTest, has_no_tiles_only_for_an_object_with_an_empty_tiles_object)
{
    struct Case
    {
        const char* text;
        bool empty;
    };

    // Only a parsed object whose tiles member is an empty object counts. Broken text, a missing
    // member, an empty list and an object wrapped in a list give false, so a doubtful file is not
    // taken for one with nothing to push.
    const Case cases[] = {
        {R"({"tiles": {}})", true},
        {R"({"kind":"keldmark.mine-tiles","version":2,"tiles":{}})", true},
        {R"({"tiles": []})", false},
        {R"({})", false},
        {"", false},
        {"{", false},
        {R"([{"tiles": {}}])", false},
        {R"({"tiles": {"1:1:1:1": {}}})", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(b::bundle_has_no_tiles(c.text), c.empty) << c.text;
    }
}

} // namespace

} // namespace bundles_test
