// The shell's smaller readers of outside bytes: a custom sound cue decoded
// from memory (the file the player chose), a vault key in hexadecimal, the
// web view runtime's version text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/shell/startup_checks.hpp"
#include "app/sound/sound.hpp"
#include "app/vault/vault.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)keldmark_lib::sound::decode_bytes(bytes);
    (void)keldmark_lib::vault::parse_vault_key_hex(bytes);
    (void)keldmark_lib::shell::startup_checks::parse_runtime_version(bytes);
    return 0;
}
