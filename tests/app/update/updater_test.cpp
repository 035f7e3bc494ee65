// The client's own updater against an https stand-in for the update host:
// which endpoints a source asks, the manifest's answer, and the package that
// replaces the executable only when its minisign signature verifies with the
// built-in key.
#include "app/update/updater.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "app/commands/dispatch_fixture.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/update/minisign.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"
#include "support/update_server.hpp"

namespace updater_test
{

namespace
{

namespace up = keldmark_lib::update::updater;
namespace minisign = keldmark_lib::update::minisign;
namespace managed = keldmark_lib::commands::managed;
using keldmark_lib::commands::dispatcher::Dispatcher;
using test_support::Answer;

// Tests sign exactly these bytes, so a package counts as genuine only when it is served byte for
// byte as written here.
const std::string PACKAGE = "#!/bin/sh\necho keldmark 1.2.0\n";

// Each test owns a sandbox, an https server and a signing key, and reaches the updater by command
// name through a Dispatcher. Answers are compared as text that starts with "ok: " or "error: ",
// which is how a caller of the command would see them.
class Updates : public ::testing::Test
{
protected:
    // The mode matters as much as the content: the install test later expects 0755 on whatever
    // file has taken this one's place.
    void SetUp() override
    {
        box.write("install/keldmark", "old executable");
        std::filesystem::permissions(box.path("install/keldmark"), std::filesystem::perms(0755));
    }

    // The version is fixed at 1.1.9, so a manifest with 1.2.0 is newer and one with 1.1.9 is not.
    // The platform has to match the key used in platform_entry, and the CA file is the server's
    // own, since its certificate is not one the system would know.
    std::unique_ptr<Dispatcher> dispatcher(std::vector<std::string> endpoints, const std::string& pubkey)
    {
        return with_updater(up::make_updater(up::UpdaterConfig{
            .endpoints = std::move(endpoints),
            .pubkey = pubkey,
            .platform = "linux-x86_64",
            .current_version = "1.1.9",
            .install_target = box.path("install/keldmark"),
            .ca_file = server.ca_file().string(),
        }));
    }

    // A null updater is allowed and stands for a client built without one. Engine and vault are
    // null too, so tests using this fixture must keep to commands that need neither.
    std::unique_ptr<Dispatcher> with_updater(std::shared_ptr<up::Updater> updater)
    {
        return std::make_unique<Dispatcher>(managed::ManagedState{
            .engine = nullptr,
            .vault = nullptr,
            .app = {.data_folder = box.path("config"), .build_tray = {}, .launch = {}, .updater = updater},
        });
    }

    // One endpoint means that only the primary source has something to ask.
    std::unique_ptr<Dispatcher> primary_only()
    {
        return dispatcher({server.url("/latest.json")}, key.pubkey_setting());
    }

    // Without notes the key is left out altogether, not set to null, so the caller can test how an
    // absent field is answered.
    static std::string manifest(const std::string& version, const nlohmann::json& platforms, bool notes = false)
    {
        nlohmann::json out = {{"version", version}, {"pub_date", "2026-12-01T00:00:00Z"}, {"platforms", platforms}};
        if (notes)
        {
            out["notes"] = "Исправления";
        }
        return out.dump();
    }

    // The signature is passed on as it is. Checking for an update does not verify it, so a test
    // that stops at update_check can give any text.
    nlohmann::json platform_entry(const std::string& signature)
    {
        return {{"linux-x86_64", {{"url", server.url("/keldmark-1.2.0")}, {"signature", signature}}}};
    }

    // Handles are counted per Dispatcher: the first update found through a new one gets rid 1, the
    // next one rid 2.
    std::string call(Dispatcher& d, const std::string& name, nlohmann::json args = nlohmann::json::object())
    {
        return dispatch_fixture::call(d, name, std::move(args));
    }

    // The sandbox has to stay first, because the server and the key take their folders from it,
    // and members are built in the order of declaration and destroyed in reverse.
    test_support::Sandbox box;
    test_support::UpdateServer server{box.path("tls")};
    test_support::SigningKey key{box.path("keys")};
};

// The primary source asks the first endpoint and the mirror asks what follows it, so a list of one
// leaves the mirror without any.
TEST_F(Updates, each_source_asks_its_own_endpoints_and_refuses_what_it_cannot_ask)
{
    // The manifest offers the running version, so reaching it gives "ok: null", which can't be
    // confused with the fetch error that /missing.json leads to.
    server.set("/latest.json", Answer{.body = manifest("1.1.9", nlohmann::json::object())});

    struct Case
    {
        std::vector<std::string> endpoints;
        std::string source;
        std::string answer;
    };

    // Nothing needs to listen on port 9, as the expected error is about the scheme and not about a
    // connection. In the two mirror cases that start with /missing.json, the answer comes from the
    // second endpoint. An unknown source is refused as a bad argument, although the endpoint given
    // with it works.
    const Case cases[] = {
        {{server.url("/latest.json")}, "mirror", "error: Updater does not have any endpoints set."},
        {{}, "primary", "error: Updater does not have any endpoints set."},
        {{}, "mirror", "error: Updater does not have any endpoints set."},
        {{"http://127.0.0.1:9/latest.json"},
         "primary",
         "error: The configured updater endpoint must use a secure protocol like `https`."},
        {{server.url("/missing.json"), "http://127.0.0.1:9/latest.json"},
         "mirror",
         "error: The configured updater endpoint must use a secure protocol like `https`."},
        {{server.url("/missing.json"), server.url("/latest.json")}, "mirror", "ok: null"},
        {{server.url("/missing.json")}, "primary", "error: Could not fetch a valid release JSON from the remote"},
        {{server.url("/latest.json")},
         "sideways",
         "error: invalid args `source` for command `update_check`: "
         "unknown variant `sideways`, expected `primary` or `mirror`"},
    };
    for (const auto& c : cases)
    {
        // Endpoints are fixed when the updater is made, so each case needs a dispatcher of its
        // own.
        auto d = dispatcher(c.endpoints, key.pubkey_setting());
        EXPECT_EQ(call(*d, "update_check", {{"source", c.source}}), c.answer) << c.source << " " << c.endpoints.size();
    }
}

TEST_F(Updates, a_deeply_nested_manifest_is_refused_and_the_client_goes_on)
{
    // A reader that called itself once per bracket could exhaust the stack at this depth and take
    // the process down, so the refusal has to come from counting levels.
    const std::size_t depth = 200000;
    const std::string deep = R"({"version":"9.0.0","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    const auto read = up::read_manifest(deep);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "the release JSON: JSON nested deeper than 127 levels");

    // Through the command the exact reason is replaced by the general fetch error, while
    // read_manifest above names the limit.
    server.set("/latest.json", Answer{.body = deep});
    auto d = primary_only();
    EXPECT_EQ(
        call(*d, "update_check", {{"source", "primary"}}),
        "error: Could not fetch a valid release JSON from the remote");
    // Nesting as deep as the limit is still a manifest.
    const std::string at_limit = R"({"version":"9.0.0","x":)" + std::string(126, '[') + std::string(126, ']') + "}";
    // The outer object is a level too: 1 + 126 arrays = 127, the deepest text that is read. One
    // more pair of brackets would be refused.
    EXPECT_TRUE(up::read_manifest(at_limit));
}

// The manifest's own URL is https, so the check succeeds and hands out rid 1. The redirect only
// shows up when the package is fetched, which is why the scheme has to be tested again at each
// hop.
TEST_F(Updates, a_package_redirected_to_plain_http_is_refused_before_the_hop)
{
    test_support::TestServer plain;
    // The plain server would give the genuine package, and the manifest carries its valid
    // signature. The signature check could not stop this install, so the error must come from the
    // scheme.
    plain.on("GET", "/keldmark-1.2.0", test_support::Reply{.status = 200, .headers = {}, .body = PACKAGE});
    server.redirect("/keldmark-1.2.0", plain.base_url() + "/keldmark-1.2.0");
    server.set("/latest.json", Answer{.body = manifest("1.2.0", platform_entry(key.signature_of(PACKAGE)))});
    auto d = primary_only();
    ASSERT_TRUE(call(*d, "update_check", {{"source", "primary"}}).starts_with(R"(ok: {"rid":1,)"));
    EXPECT_EQ(
        call(*d, "plugin:updater|download_and_install", {{"rid", 1}}),
        "error: The configured updater endpoint must use a secure protocol like `https`.");
    EXPECT_TRUE(plain.requests().empty()) << "the plain http hop is never sent";
    EXPECT_EQ(box.read("install/keldmark"), "old executable");
}

TEST_F(Updates, the_running_version_or_an_older_one_or_no_content_is_no_update)
{
    struct Case
    {
        Answer answer;
    };

    // A leading v is accepted, and 1.1.9-beta.1 is older than 1.1.9 because a pre-release comes
    // before its release. The platforms are empty on purpose: a version that is not newer answers
    // null even with no package for this platform. Status 204 has no body to parse at all.
    const Case cases[] = {
        {Answer{.body = manifest("1.1.9", nlohmann::json::object())}},
        {Answer{.body = manifest("v1.1.8", nlohmann::json::object())}},
        {Answer{.body = manifest("1.1.9-beta.1", nlohmann::json::object())}},
        {Answer{.status = 204, .body = {}}},
    };
    // One dispatcher serves all cases, so a manifest remembered from an earlier check would show
    // up as a wrong answer.
    auto d = primary_only();
    for (const auto& c : cases)
    {
        server.set("/latest.json", c.answer);
        EXPECT_EQ(call(*d, "update_check", {{"source", "primary"}}), "ok: null") << c.answer.body;
    }
}

TEST_F(Updates, a_newer_version_is_described_in_order_with_a_null_body_when_it_has_no_notes)
{
    const auto text = manifest("1.2.0", platform_entry("sig"));
    server.set("/latest.json", Answer{.body = text});
    auto d = primary_only();
    const auto answer = call(*d, "update_check", {{"source", "primary"}});
    // The expected text is joined by hand because the order of keys is part of the test. A
    // nlohmann::json object sorts its keys, so parsing the whole answer would lose that order.
    // Only rawJson goes through parse and dump, which gives the sorted form.
    EXPECT_EQ(
        answer,
        R"(ok: {"rid":1,"currentVersion":"1.1.9","version":"1.2.0","body":null,"rawJson":)" +
            nlohmann::json::parse(text).dump() + "}");
    server.set("/latest.json", Answer{.body = manifest("1.2.0", platform_entry("sig"), true)});
    const auto with_notes = call(*d, "update_check", {{"source", "primary"}});
    // The second check on the same dispatcher gets a new handle and does not reuse rid 1.
    EXPECT_NE(with_notes.find(R"("rid":2)"), std::string::npos) << with_notes;
    EXPECT_NE(with_notes.find(R"("body":"Исправления")"), std::string::npos) << with_notes;
}

TEST_F(Updates, a_package_replaces_the_executable_only_when_it_verifies_with_the_built_in_key)
{
    test_support::SigningKey other{box.path("other-keys")};
    // Index 3 is the b of "/bin/sh"; flipping its lowest bit turns 0x62 into 0x63, a c. The length
    // stays the same, so a size check alone would not notice.
    auto flipped = PACKAGE;
    flipped[3] = static_cast<char>(flipped[3] ^ 1);

    struct Case
    {
        const char* label;
        std::string served;
        std::string signature;
        bool installs;
    };

    // The good package has to come last. The cases before it expect "old executable" on disk, and
    // that text is gone once an install succeeds.
    const Case cases[] = {
        {"a flipped byte", flipped, key.signature_of(PACKAGE), false},
        {"another key", PACKAGE, other.signature_of(PACKAGE), false},
        {"no signature at all", PACKAGE, "", false},
        {"a good one", PACKAGE, key.signature_of(PACKAGE), true},
    };
    for (const auto& c : cases)
    {
        server.set("/keldmark-1.2.0", Answer{.body = c.served, .content_type = "application/octet-stream"});
        server.set("/latest.json", Answer{.body = manifest("1.2.0", platform_entry(c.signature))});
        // A new dispatcher starts its handles again, which lets each case use rid 1.
        auto d = primary_only();
        const auto checked = call(*d, "update_check", {{"source", "primary"}});
        // A bad or empty signature does not stop the check itself; it is the download that has to
        // refuse it. ASSERT is used because without a handle the next call would test nothing.
        ASSERT_TRUE(checked.starts_with(R"(ok: {"rid":1,)")) << c.label << ": " << checked;
        const auto installed = call(*d, "plugin:updater|download_and_install", {{"rid", 1}});
        if (c.installs)
        {
            EXPECT_EQ(installed, "ok: null") << c.label;
            EXPECT_EQ(box.read("install/keldmark"), PACKAGE);
            // The mask keeps the nine permission bits for owner, group and others, so set-id and
            // sticky bits play no part in the comparison.
            EXPECT_EQ(
                std::filesystem::status(box.path("install/keldmark")).permissions() & std::filesystem::perms::all,
                std::filesystem::perms(0755))
                << "the executable stays executable";
        }
        else
        {
            EXPECT_TRUE(installed.starts_with("error: ")) << c.label << ": " << installed;
            EXPECT_EQ(box.read("install/keldmark"), "old executable") << c.label << ": nothing is installed";
            // The handle survives the failed download, but the rejected bytes are not kept under
            // it: a separate install finds no package to put in place.
            EXPECT_EQ(call(*d, "plugin:updater|install", {{"rid", 1}}), "error: the update has not been downloaded")
                << c.label;
        }
    }
    // Counted after the failed and the successful installs together. The iterator skips "." and
    // "..", so one entry means just the executable.
    size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(box.path("install")))
    {
        (void)entry;
        ++left;
    }
    EXPECT_EQ(left, 1u) << "no temporary file is left beside the executable";
}

// The errors follow from what is missing: the updater itself, then its endpoints, then the handle.
TEST_F(Updates, the_facility_calls_need_the_updater_and_a_known_handle)
{
    auto none = with_updater(nullptr);
    EXPECT_EQ(call(*none, "plugin:updater|download", {{"rid", 1}}), "error: plugin updater not found");
    EXPECT_EQ(call(*none, "update_check", {{"source", "primary"}}), "error: plugin updater not found");
    // An updater without endpoints is still an updater, so the answers differ from those of a
    // missing one.
    auto unaddressed = dispatcher({}, key.pubkey_setting());
    EXPECT_EQ(call(*unaddressed, "plugin:updater|check"), "error: Updater does not have any endpoints set.");
    EXPECT_EQ(call(*unaddressed, "plugin:updater|download", {{"rid", 1}}), "error: no pending update 1");
    auto d = primary_only();
    // No check has run on this dispatcher, so no handle exists yet. Handle -1 below fails earlier,
    // while the arguments are read, and so the error names the argument.
    EXPECT_EQ(call(*d, "plugin:updater|download", {{"rid", 7}}), "error: no pending update 7");
    EXPECT_EQ(
        call(*d, "plugin:updater|install", {{"rid", -1}}),
        "error: invalid args `rid` for command `plugin:updater|install`: expected an unsigned 32-bit number");
    EXPECT_EQ(call(*d, "plugin:process|restart"), "error: this host cannot restart the client");
}

// Environment variables belong to the whole process, so both are unset again by the end, or later
// tests that call build_config would see them.
TEST(UpdateConfig, the_variables_point_the_updater_elsewhere_and_an_empty_list_leaves_no_endpoints)
{
    ::setenv(std::string(up::ENDPOINTS_VARIABLE).c_str(), "https://127.0.0.1:1/a.json  https://127.0.0.1:2/b.json", 1);
    ::setenv(std::string(up::CA_FILE_VARIABLE).c_str(), "/tmp/ca.pem", 1);
    const auto pointed = up::build_config();
    // Two blanks separate the addresses, and no empty endpoint may come out of the gap between
    // them.
    EXPECT_EQ(
        pointed.endpoints,
        (std::vector<std::string>{"https://127.0.0.1:1/a.json", "https://127.0.0.1:2/b.json"}));
    EXPECT_EQ(pointed.ca_file, "/tmp/ca.pem");
    // This pins the client's own version, so it has to change together with the one build_config
    // reports.
    EXPECT_EQ(pointed.current_version, "1.1.9");
    ::setenv(std::string(up::ENDPOINTS_VARIABLE).c_str(), "", 1);
    ::unsetenv(std::string(up::CA_FILE_VARIABLE).c_str());
    // The endpoints variable is set but empty, which means no endpoints at all. The CA variable is
    // unset, which gives nullopt and not an empty path.
    const auto emptied = up::build_config();
    EXPECT_TRUE(emptied.endpoints.empty());
    EXPECT_EQ(emptied.ca_file, std::nullopt);
    ASSERT_NE(up::make_updater(emptied), nullptr) << "a build without endpoints still answers";
    // Making the updater succeeds with an empty list; the error comes only when it is asked to
    // check.
    EXPECT_EQ(up::make_updater(emptied)->check(emptied.endpoints), std::unexpected(std::string(up::NO_ENDPOINTS_TEXT)));
    ::unsetenv(std::string(up::ENDPOINTS_VARIABLE).c_str());
}

// The rules are those of semantic versioning, with a leading v allowed on top.
TEST(UpdateVersions, order_as_release_versions_do)
{
    struct Case
    {
        const char* a;
        const char* b;
        // The sign of the comparison, or nullopt when the first text is not a version and no order
        // exists.
        std::optional<int> order;
    };

    // Parts compare as numbers, so 1.1.10 is above 1.1.9 and beta.2 below beta.10. Build metadata
    // after + does not count, and a numeric pre-release part ranks below a word, so alpha is above
    // 1. Refused are a missing or non-numeric part, a leading zero, an empty pre-release and a
    // number too large for 64 bits.
    const Case cases[] = {
        {"1.2.0", "1.1.9", 1},
        {"1.1.10", "1.1.9", 1},
        {"v1.1.9", "1.1.9", 0},
        {"1.1.9+build.7", "1.1.9", 0},
        {"1.2.0-beta.1", "1.2.0", -1},
        {"1.2.0-beta.2", "1.2.0-beta.10", -1},
        {"1.2.0-alpha", "1.2.0-1", 1},
        {"2.0.0", "10.0.0", -1},
        {"1.2", "1.1.9", std::nullopt},
        {"1.2.x", "1.1.9", std::nullopt},
        {"01.2.0", "1.1.9", std::nullopt},
        {"1.2.0-", "1.1.9", std::nullopt},
        {"99999999999999999999.0.0", "1.1.9", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto got = up::compare_versions(c.a, c.b);
        if (!c.order)
        {
            EXPECT_FALSE(got.has_value()) << c.a;
            // The checks below read c.order, which is empty for these cases.
            continue;
        }
        ASSERT_TRUE(got.has_value()) << c.a;
        // Only the sign is compared, so the test does not depend on how large a difference is
        // returned.
        EXPECT_EQ(*got < 0 ? -1 : (*got > 0 ? 1 : 0), *c.order) << c.a << " vs " << c.b;
    }
}

// The signature file's text from the Base64 a manifest carries.
std::optional<std::string> minisign_file_of(const std::string& base64_text)
{
    // Base64 turns four characters into at most three bytes, so a buffer as long as the input is
    // always enough. The real length is known only after decoding.
    std::string out(base64_text.size(), '\0');
    std::size_t length = 0;
    // With no characters to ignore and no end pointer, libsodium fails on a blank, a line break or
    // anything left after the Base64, so the whole text must be valid.
    if (sodium_base642bin(
            reinterpret_cast<unsigned char*>(out.data()),
            out.size(),
            base64_text.data(),
            base64_text.size(),
            nullptr,
            &length,
            nullptr,
            sodium_base64_VARIANT_ORIGINAL) != 0)
    {
        return std::nullopt;
    }
    // Cuts off the zero bytes that the decoder did not fill.
    out.resize(length);
    return out;
}

TEST(UpdateSignatures, the_key_and_signature_forms_that_are_read_and_those_refused)
{
    test_support::Sandbox box;
    test_support::SigningKey key{box.path("keys")};
    const auto key_file = box.read("keys/update.pub");
    // Drops the comment line, leaving the bare Base64 key. Setting, whole file and bare line are
    // the three forms accepted below.
    const auto key_line = key_file.substr(key_file.find('\n') + 1);
    EXPECT_TRUE(minisign::read_public_key(key.pubkey_setting()).has_value());
    EXPECT_TRUE(minisign::read_public_key(key_file).has_value());
    EXPECT_TRUE(minisign::read_public_key(key_line).has_value());
    EXPECT_FALSE(minisign::read_public_key("not base64 at all!").has_value());
    EXPECT_FALSE(minisign::read_public_key(std::string(minisign::MAX_TEXT + 1, 'A')).has_value());

    const auto signature = key.signature_of("content");
    auto read = minisign::read_signature(signature);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->trusted_comment, "keldmark test release");
    const auto public_key = *minisign::read_public_key(key.pubkey_setting());
    EXPECT_TRUE(minisign::verify(public_key, *read, "content").has_value());

    // Only the comment changes, so the signature over the content still holds. The failure must
    // come from the second signature, which covers the comment.
    auto tampered_comment = *read;
    tampered_comment.trusted_comment = "keldmark test release, edited";
    EXPECT_EQ(
        minisign::verify(public_key, tampered_comment, "content").error(),
        "the trusted comment's signature does not verify");

    // minisign signs every byte of the comment's line: trailing blanks and
    // tabs, a blank comment, and comments up to the longest it signs.
    for (const std::string& comment :
         {std::string("ends in a blank "),
          std::string("ends in a tab\t"),
          std::string(" "),
          std::string("\t"),
          std::string(2811, 'c'),
          std::string(minisign::MAX_TRUSTED_COMMENT - 1, 'c') + " "})
    {
        const auto signed_text = key.signature_of("content", comment);
        auto signed_read = minisign::read_signature(signed_text);
        ASSERT_TRUE(signed_read.has_value()) << comment.size() << ": " << signed_read.error();
        // An exact comparison, since a reader that trimmed blanks would change the signed bytes
        // and make a genuine file fail.
        EXPECT_EQ(signed_read->trusted_comment, comment);
        EXPECT_TRUE(minisign::verify(public_key, *signed_read, "content").has_value()) << comment.size();
        // The same file with CRLF line ends: only the final CR goes.
        std::string file_form;
        const auto file_text = minisign_file_of(signed_text);
        ASSERT_TRUE(file_text);
        for (const char c : *file_text)
        {
            file_form += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        // Here the signature is given as the file's own text and not as Base64, and both forms
        // have to be read.
        auto crlf = minisign::read_signature(file_form);
        ASSERT_TRUE(crlf.has_value()) << crlf.error();
        EXPECT_EQ(crlf->trusted_comment, comment);
    }
    {
        auto file_form = *minisign_file_of(key.signature_of("content"));
        // The search starts with the line break because the first line's "untrusted comment: "
        // also contains "trusted comment: ". The position found is just after the prefix.
        const auto at = file_form.find("\ntrusted comment: ") + std::string_view("\ntrusted comment: ").size();
        // The inserted text alone fills the limit, and the comment already there pushes it over.
        // The refusal comes from reading, before any key is involved.
        file_form.insert(at, std::string(minisign::MAX_TRUSTED_COMMENT, 'c'));
        EXPECT_EQ(minisign::read_signature(file_form).error(), "the trusted comment is too long");
    }

    // The legacy form signs the raw bytes; only the prehashed one counts.
    std::string text;
    // Signing left its files in the key folder. The order of listing is not fixed, but any of them
    // will do, as only the algorithm mark is changed below.
    for (const auto& entry : std::filesystem::directory_iterator(box.path("keys")))
    {
        if (entry.path().extension() == ".minisig")
        {
            text = box.read("keys/" + entry.path().filename().string());
        }
    }
    ASSERT_FALSE(text.empty());
    auto lines = text;
    // The second line holds the Base64 of the algorithm mark, the key id and the signature.
    const auto second = lines.find('\n') + 1;
    auto legacy_line = std::string(lines.substr(second, lines.find('\n', second) - second));
    // Each Base64 letter carries six bits, so this one letter turns the second byte from 0x44 (D)
    // into 0x64 (d) and leaves the bytes after it alone.
    legacy_line[1] = 'W'; // "RU..." is "ED", "RW..." is "Ed"
    lines.replace(second, legacy_line.size(), legacy_line);
    EXPECT_EQ(minisign::read_signature(lines).error(), "the signature is not a prehashed Ed25519 signature");
}

} // namespace

} // namespace updater_test
