#pragma once

// A data folder with its vault state, for the vault's tests. The key
// derivation runs with cheap parameters; one test checks the real ones.

#include <memory>
#include <string>
#include <vector>

#include "app/vault/vault.hpp"
#include "common/log.hpp"
#include "support/sandbox.hpp"

namespace vault_test
{

inline constexpr keldmark_lib::vault::crypto::Argon2Params CHEAP_KDF{.memory_kib = 32, .passes = 1, .lanes = 4};

inline std::unique_ptr<keldmark_lib::vault::VaultState> make_state(const std::filesystem::path& root)
{
    return std::make_unique<keldmark_lib::vault::VaultState>(
        root / "vault",
        root,
        keldmark_lib::vault::VaultOptions{.kdf = CHEAP_KDF});
}

// The vault module's lines, as "LEVEL text".
inline std::vector<std::string> vault_lines(const common::log::ScopedCapture& capture)
{
    std::vector<std::string> out;
    for (const auto& record : capture.records())
    {
        if (record.target == keldmark_lib::vault::LOG_TARGET)
        {
            out.push_back(std::string(common::log::level_name(record.level)) + " " + record.text);
        }
    }
    return out;
}

} // namespace vault_test
