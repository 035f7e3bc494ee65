#pragma once

// The gift and transfer calls of the inventory page ("presentform(",
// "transferform("), read as script literals, and the re-finding of a stack
// after part of it was sent. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruzad_ived::plugins::inventory::transfer
{

inline constexpr std::size_t TRANSFER_ARGS = 9;

struct TransferForm
{
    // ASCII digits, not "0".
    std::string uid;
    std::string name;
    std::string code;
    std::string wcs;
    std::string wms;
    std::string value;
    std::string wmas;
    // Transfers only.
    std::optional<std::string> transfer_price;
    // Gifts only.
    std::optional<std::string> wid;
    // Not 0.
    std::uint32_t max = 0;
    bool gift = false;
    bool operator==(const TransferForm&) const = default;
};

// The literal arguments after a call's "(": quoted ones with backslash
// escapes, others trimmed. None when the text ends inside a quote.
[[nodiscard]] std::optional<std::vector<std::string>> parse_call_arguments(std::string_view after_paren);

// Every valid call of the kind, in page order; invalid ones are skipped.
[[nodiscard]] std::vector<TransferForm> parse_transfer_forms(std::string_view page, bool gifts);

// After `sent` of `used` went, the one form that now carries the rest of the
// stack; none when the stack is gone, unchanged, or ambiguous.
[[nodiscard]] std::optional<TransferForm> refind_transfer_form(
    const TransferForm& used,
    const std::vector<TransferForm>& after,
    std::uint32_t sent);

} // namespace ruzad_ived::plugins::inventory::transfer
