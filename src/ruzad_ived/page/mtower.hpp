#pragma once

// The outer object of the magic tower's ajax replies, the tower's offer
// that its "r" member carries, and the replies that carry a waiting time.
// Pure.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/ajax.hpp"

namespace ruzad_ived::page::mtower
{

struct Ba
{
    std::optional<std::string> mtower;

    friend bool operator==(const Ba&, const Ba&) = default;
};

// The longest envelope read; the tower's answers are a few kilobytes. Its
// arrays and objects nest at most `json_limits::MAX_JSON_DEPTH` deep.
inline constexpr std::size_t MAX_ENVELOPE_BYTES = std::size_t{1} << 20;

// Members in this order (the order of the array form).
struct Envelope
{
    // The offered effects; null when missing.
    nlohmann::json r;
    std::optional<Ba> ba;
    // A purchase outcome: "SUCCESS" or a failure, then the message.
    std::vector<std::string> ar;
    std::optional<std::string> error;

    friend bool operator==(const Envelope&, const Envelope&) = default;
};

// The reader's message with the line and column where it stopped.
struct EnvelopeError
{
    std::string message;

    friend bool operator==(const EnvelopeError&, const EnvelopeError&) = default;
};

struct TimeLeftReply
{
    // The first non-empty entry of "m".
    std::optional<std::string> message;
    // The string members of "a".
    std::unordered_map<std::string, std::string> fields;
    // "s"."timeLeft" in seconds; 0 when missing.
    std::uint32_t time_left = 0;

    friend bool operator==(const TimeLeftReply&, const TimeLeftReply&) = default;
};

// The error of the castle building replies.
struct CastleReplyError
{
    // The reply is no valid JSON, or the tower object does not read; the
    // reader's message.
    struct Json
    {
        std::string message;
        friend bool operator==(const Json&, const Json&) = default;
    };

    struct TowerType
    {
        std::string text;
        friend bool operator==(const TowerType&, const TowerType&) = default;
    };

    struct EffectId
    {
        std::string text;
        friend bool operator==(const EffectId&, const EffectId&) = default;
    };

    struct EffectPrice
    {
        std::string text;
        friend bool operator==(const EffectPrice&, const EffectPrice&) = default;
    };

    std::variant<Json, TowerType, EffectId, EffectPrice> kind;

    // "castle ajax is not valid JSON: ...", "mtower tower type `…` is not a
    // number", "mtower effect id `…` is not a number", "mtower effect price
    // `…` is not a number".
    [[nodiscard]] std::string text() const;

    friend bool operator==(const CastleReplyError&, const CastleReplyError&) = default;
};

// The game answered without a tower object; its "error" text (empty when it
// gave none).
struct NoOffer
{
    std::string text;
    friend bool operator==(const NoOffer&, const NoOffer&) = default;
};

using MtowerOfferError = std::variant<CastleReplyError, NoOffer>;

struct MtowerOffer
{
    // The access code a purchase must carry.
    std::string vcode;
    // (effect id, price), by id ascending.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> effects;
    std::uint8_t tower_type = 0;

    friend bool operator==(const MtowerOffer&, const MtowerOffer&) = default;
};

// Strict: an object or array, a repeated "r", "ba", "ar", "error" (or
// "mtower" inside "ba") and a value of the wrong type are errors, and only
// white space may follow. Other members are skipped.
[[nodiscard]] std::expected<Envelope, EnvelopeError> parse_mtower_envelope(std::string_view text);

// The tower object of a castle reply: "vcode" and "type" texts, and
// "effects" mapping effect ids to {"price": text} or [text]. Nothing of an
// offer that fails to read is returned.
[[nodiscard]] std::expected<MtowerOffer, MtowerOfferError> parse_mtower_offer(std::string_view bytes);

// A purchase answer's verdict: the game's message on "SUCCESS" (empty when
// it gave none); else "сервер вернул ошибку «…»" for an "error" text, or
// the unconfirmed-purchase text.
[[nodiscard]] std::expected<std::string, std::string> check_purchase_reply(const Envelope& envelope);

// Fails only where `ajax_reply_error` fails; members that are missing or
// malformed give empty values.
[[nodiscard]] std::expected<TimeLeftReply, ajax::AjaxReplyError> parse_time_left_reply(std::string_view bytes);

} // namespace ruzad_ived::page::mtower
