// Build-time tool: packs the built front end into the executable's asset
// table. Every file becomes one brotli stream (verified by decompressing it
// again), the streams go into one blob that the generated source includes with
// .incbin, and the SHA-256 of every inline script of each HTML page is written
// beside the table for the content security policy.
//
// keldmark_embed_assets --out-cpp FILE --out-blob FILE [--assets DIR] [--scripts DIR] [--file /KEY=FILE]...
//
// A --file is served at its key beside the front end's own files (the favicon,
// drawn by the build); a key the front end also has is refused.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <sodium.h>

#include "cpp_literal.hpp"

namespace fs = std::filesystem;

namespace
{

struct Entry
{
    std::string path;
    std::size_t offset = 0;
    std::size_t compressed = 0;
    std::size_t size = 0;
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "keldmark_embed_assets: %s\n", message.c_str());
    std::exit(1);
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        fail("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compress(const std::string& data, const std::string& name)
{
    std::string out(std::max<std::size_t>(BrotliEncoderMaxCompressedSize(data.size()), 64), '\0');
    std::size_t out_size = out.size();
    if (!BrotliEncoderCompress(
            BROTLI_MAX_QUALITY,
            BROTLI_DEFAULT_WINDOW,
            BROTLI_MODE_GENERIC,
            data.size(),
            reinterpret_cast<const uint8_t*>(data.data()),
            &out_size,
            reinterpret_cast<uint8_t*>(out.data())))
    {
        fail("brotli refused " + name);
    }
    out.resize(out_size);
    std::string back(data.size(), '\0');
    std::size_t back_size = back.size();
    if (BrotliDecoderDecompress(
            out.size(),
            reinterpret_cast<const uint8_t*>(out.data()),
            &back_size,
            reinterpret_cast<uint8_t*>(back.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
        back_size != data.size() || back != data)
    {
        fail("the brotli stream of " + name + " does not give the file back");
    }
    return out;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    return out;
}

// The texts of a page's inline scripts (those without a src), in document order.
std::vector<std::string> inline_scripts(const std::string& html)
{
    std::vector<std::string> scripts;
    const std::string folded = lower(html);
    std::size_t at = 0;
    while ((at = folded.find("<script", at)) != std::string::npos)
    {
        const auto tag_end = folded.find('>', at);
        if (tag_end == std::string::npos)
        {
            break;
        }
        const auto close = folded.find("</script", tag_end);
        if (close == std::string::npos)
        {
            break;
        }
        const std::string_view tag(folded.data() + at, tag_end - at);
        const bool external = tag.find(" src=") != std::string_view::npos ||
                              tag.find("\tsrc=") != std::string_view::npos ||
                              tag.find("\nsrc=") != std::string_view::npos;
        if (!external)
        {
            scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
        }
        at = close;
    }
    return scripts;
}

std::string hash_source(const std::string& text)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return std::string("'sha256-") + base64 + "'";
}

using keldmark_tools::cpp_literal;

std::vector<fs::path> files_below(const fs::path& root)
{
    std::vector<fs::path> files;
    if (!fs::is_directory(root))
    {
        fail(root.string() + " is not a folder");
    }
    for (const auto& item : fs::recursive_directory_iterator(root))
    {
        if (item.is_regular_file())
        {
            files.push_back(item.path());
        }
    }
    return files;
}

struct Table
{
    std::vector<Entry> entries;
    std::map<std::string, std::vector<std::string>> page_hashes;
};

Table pack(
    const std::optional<fs::path>& root,
    const std::map<std::string, fs::path>& extra,
    std::string& blob,
    bool hashes)
{
    Table table;
    std::map<std::string, fs::path> by_path;
    if (root)
    {
        for (const auto& file : files_below(*root))
        {
            by_path["/" + fs::relative(file, *root).generic_string()] = file;
        }
    }
    for (const auto& [key, file] : extra)
    {
        if (!by_path.emplace(key, file).second)
        {
            fail("--file " + key + " is also a file of the front end");
        }
    }
    for (const auto& [path, file] : by_path)
    {
        const auto data = read_file(file);
        const auto packed = compress(data, path);
        blob.append((16 - blob.size() % 16) % 16, '\0');
        table.entries.push_back(
            Entry{.path = path, .offset = blob.size(), .compressed = packed.size(), .size = data.size()});
        blob += packed;
        if (hashes && path.ends_with(".html"))
        {
            auto& list = table.page_hashes[path];
            for (const auto& script : inline_scripts(data))
            {
                list.push_back(hash_source(script));
            }
        }
    }
    return table;
}

std::string entries_span(std::ostringstream& out, const std::string& name, const std::vector<Entry>& entries)
{
    if (entries.empty())
    {
        return "{}";
    }
    out << "const AppAsset " << name << "[] = {\n";
    for (const auto& e : entries)
    {
        out << "    {" << cpp_literal(e.path) << ", {keldmark_asset_blob + " << e.offset << ", " << e.compressed
            << "}, " << e.size << "},\n";
    }
    out << "};\n";
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<fs::path> out_cpp;
    std::optional<fs::path> out_blob;
    std::optional<fs::path> assets;
    std::optional<fs::path> scripts;
    std::map<std::string, fs::path> extra;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string_view flag = argv[i];
        if (flag == "--file")
        {
            const std::string_view arg = argv[i + 1];
            const auto equals = arg.find('=');
            if (equals == std::string_view::npos || equals < 2 || arg.front() != '/' || equals + 1 == arg.size())
            {
                fail("--file takes /KEY=FILE, not " + std::string(arg));
            }
            if (!extra.emplace(std::string(arg.substr(0, equals)), fs::absolute(arg.substr(equals + 1))).second)
            {
                fail("--file " + std::string(arg.substr(0, equals)) + " given twice");
            }
            continue;
        }
        const fs::path value = fs::absolute(argv[i + 1]);
        if (flag == "--out-cpp")
            out_cpp = value;
        else if (flag == "--out-blob")
            out_blob = value;
        else if (flag == "--assets")
            assets = value;
        else if (flag == "--scripts")
            scripts = value;
        else
            fail("unknown option " + std::string(flag));
    }
    if (!out_cpp || !out_blob || argc % 2 == 0)
    {
        fail("usage: --out-cpp FILE --out-blob FILE [--assets DIR] [--scripts DIR] [--file /KEY=FILE]...");
    }
    if (sodium_init() < 0)
    {
        fail("libsodium does not start");
    }

    std::string blob;
    const Table served = pack(assets, extra, blob, true);
    const Table injected = pack(scripts, {}, blob, false);
    blob.push_back('\0'); // the blob's symbol exists even when nothing was packed

    std::ostringstream out;
    out << "// Generated by keldmark_embed_assets from the built front end.\n"
        << "#include \"app/assets/app_assets.hpp\"\n\n"
        << "__asm__(\".section .rodata\\n\"\n"
        << "        \".balign 16\\n\"\n"
        << "        \".global keldmark_asset_blob\\n\"\n"
        << "        \".hidden keldmark_asset_blob\\n\"\n"
        << "        \"keldmark_asset_blob:\\n\"\n"
        << "        \".incbin \\\""
        << cpp_literal(out_blob->string()).substr(1, cpp_literal(out_blob->string()).size() - 2) << "\\\"\\n\"\n"
        << "        \".previous\\n\");\n\n"
        << "extern \"C\" const unsigned char keldmark_asset_blob[];\n\n"
        << "namespace keldmark_lib::assets::app_assets {\n\nnamespace {\n\n"
        << "// " << served.entries.size() << " files, " << blob.size() << " bytes packed.\n";
    const auto entries = entries_span(out, "ENTRIES", served.entries);
    const auto script_entries = entries_span(out, "SCRIPTS", injected.entries);
    int page = 0;
    std::vector<std::pair<std::string, std::string>> pages;
    for (const auto& [path, hashes] : served.page_hashes)
    {
        const auto name = "PAGE_HASHES_" + std::to_string(page++);
        if (hashes.empty())
        {
            pages.emplace_back(path, "{}");
            continue;
        }
        out << "const std::string_view " << name << "[] = {";
        for (const auto& hash : hashes)
        {
            out << cpp_literal(hash) << ", ";
        }
        out << "};\n";
        pages.emplace_back(path, name);
    }
    std::string pages_span = "{}";
    if (!pages.empty())
    {
        out << "const PageHashes PAGES[] = {\n";
        for (const auto& [path, name] : pages)
        {
            out << "    {" << cpp_literal(path) << ", " << name << "},\n";
        }
        out << "};\n";
        pages_span = "PAGES";
    }
    out << "\n} // namespace\n\n"
        << "const AssetSet& embedded_assets()\n{\n"
        << "    static const AssetSet set{.entries = " << entries << ", .pages = " << pages_span
        << ", .global_hashes = {}, .scripts = " << script_entries << "};\n"
        << "    return set;\n}\n\n"
        << "} // namespace keldmark_lib::assets::app_assets\n";

    fs::create_directories(out_blob->parent_path());
    fs::create_directories(out_cpp->parent_path());
    {
        std::ofstream file(*out_blob, std::ios::binary | std::ios::trunc);
        file << blob;
        if (!file)
            fail("cannot write " + out_blob->string());
    }
    const std::string text = out.str();
    // Left alone when unchanged, so nothing recompiles for nothing.
    if (!fs::exists(*out_cpp) || read_file(*out_cpp) != text)
    {
        std::ofstream file(*out_cpp, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file)
            fail("cannot write " + out_cpp->string());
    }
    return 0;
}
