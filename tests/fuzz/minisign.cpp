// The minisign readers over a manifest's signature text and the key setting:
// the same bytes as a public key and as a signature, and a signature that
// reads checked against a key of its own id, so every check runs.

#include "app/update/minisign.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace minisign = keldmark_lib::update::minisign;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)minisign::read_public_key(bytes);
    if (auto signature = minisign::read_signature(bytes))
    {
        minisign::PublicKey key;
        key.key_id = signature->key_id;
        (void)minisign::verify(key, *signature, bytes);
    }
    return 0;
}
