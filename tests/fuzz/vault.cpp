// The vault file: its age envelope under a fixed passphrase, and the
// snapshot layout inside. Envelopes that ask for real scrypt work are cut
// down to the lowest work factor so that the fuzzer keeps its pace.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/vault/age.hpp"
#include "app/vault/snapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace vault = keldmark_lib::vault;
    std::string file(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view STANZA = "-> scrypt ";
    if (const auto stanza = file.find(STANZA); stanza != std::string::npos)
    {
        const auto line_end = file.find('\n', stanza);
        const auto last_blank = file.rfind(' ', line_end);
        if (last_blank != std::string::npos && last_blank > stanza + STANZA.size() - 1)
        {
            const std::string_view factor = std::string_view(file).substr(last_blank + 1, line_end - last_blank - 1);
            if (factor.size() > 1 || (factor.size() == 1 && factor[0] > '2'))
            {
                file.replace(last_blank + 1, factor.size(), "1");
            }
        }
    }
    constexpr std::string_view PASSPHRASE = "fuzz";
    (void)vault::age::decrypt(
        std::span(reinterpret_cast<const std::uint8_t*>(PASSPHRASE.data()), PASSPHRASE.size()),
        file);
    if (const auto snapshot = vault::snapshot::deserialize(std::span(data, size)))
    {
        (void)vault::snapshot::serialize(*snapshot);
    }
    return 0;
}
