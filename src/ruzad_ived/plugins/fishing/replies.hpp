#pragma once

// Readers of the two fishing requests' replies: the dialog (act=1), which
// lists the baits, the inventory mass and an optional captcha, and the cast
// (act=2), whose reply is the catch. They take the map action's outcome in
// the form below, which the engine fills from its own.
//
// Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ruzad_ived/plugins/fishing/fishing.hpp"

namespace ruzad_ived::plugins::fishing::replies
{

// The outcome of one map action request.
struct FishAjaxReply
{
    struct Answered
    {
        std::vector<std::string> lines{}; // the reply's messages
        std::string payload{};            // the text after the map fields; may be empty
        std::uint16_t cooldown_secs = 0;
    };

    struct Refused
    {
        std::optional<std::string> message{};
    };

    struct Reloaded
    {};

    struct Unavailable
    {};

    struct Wait
    {
        std::uint16_t secs = 0;
        std::string message{};
    };

    struct Unrecognized
    {};

    struct Failed
    {
        std::string message{};
    };

    std::variant<Answered, Refused, Reloaded, Unavailable, Wait, Unrecognized, Failed> kind;
};

struct OfferedBait
{
    std::string name{};
    std::uint32_t id = 0;
    std::uint32_t count = 0; // pieces carried

    friend bool operator==(const OfferedBait&, const OfferedBait&) = default;
};

struct FishingDialog
{
    std::optional<std::string> captcha_id{}; // none for "00000"
    std::string cast_code{};
    double mass = 0.0;
    double mass_max = 0.0;
    std::vector<OfferedBait> baits{}; // in the reply's order

    friend bool operator==(const FishingDialog&, const FishingDialog&) = default;
};

// A game's request to wait, with its message (may be empty).
struct WaitAsked
{
    std::uint16_t secs = 0;
    std::string message{};

    friend bool operator==(const WaitAsked&, const WaitAsked&) = default;
};

struct DialogReply
{
    struct Error
    {
        std::string text{};
        friend bool operator==(const Error&, const Error&) = default;
    };

    std::variant<FishingDialog, RetryCause, WaitAsked, Error> kind{};

    friend bool operator==(const DialogReply&, const DialogReply&) = default;
};

struct CastReply
{
    struct Caught
    {
        std::string text{}; // tags removed
        std::uint16_t cooldown_secs = 0;
        friend bool operator==(const Caught&, const Caught&) = default;
    };

    struct RodRefused
    {
        std::uint16_t secs = 0;
        friend bool operator==(const RodRefused&, const RodRefused&) = default;
    };

    std::variant<Caught, RodRefused, RetryCause, WaitAsked, FishingStopReason> kind;

    friend bool operator==(const CastReply&, const CastReply&) = default;
};

// Limits on a dialog payload: its size and the number of offered baits.
inline constexpr std::size_t MAX_DIALOG_PAYLOAD_BYTES = 64 * 1024;
inline constexpr std::size_t MAX_OFFERED_BAITS = 256;

// The dialog array [1, captcha, code, mass, massMax, [[id, name, count], ...]];
// the error is the reader's own text ("fish payload is not an array", ...).
[[nodiscard]] std::variant<FishingDialog, std::string> parse_dialog_payload(std::string_view payload);

// The dialog request's outcome as the driver takes it; a parse error is an
// Error "разбор диалога рыбалки: " + the reader's text.
[[nodiscard]] DialogReply read_dialog_reply(const FishAjaxReply& reply);

// The cast's outcome as the driver takes it.
[[nodiscard]] CastReply read_cast_reply(const FishAjaxReply& reply);

} // namespace ruzad_ived::plugins::fishing::replies
