// Build-time tool: writes the application icon, drawn larger than the window's
// 32 × 32, as the PNG the front end serves as "/favicon.png".
//
// keldmark_make_favicon --out FILE [--size PIXELS]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <png.h>

#include "app/assets/icon_art.hpp"

namespace
{

// Ends the process with exit code 1 and does not return, so main needs no else branch after a
// failed check.
[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "keldmark_make_favicon: %s\n", message.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    int size = 128;
    // Takes flag and value in pairs; the bound i + 1 < argc keeps argv[i + 1] a real argument. A
    // flag given twice keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string_view flag = argv[i];
        if (flag == "--out")
            out = argv[i + 1];
        else if (flag == "--size")
            size = std::atoi(argv[i + 1]);
        else
            fail("unknown option " + std::string(flag));
    }
    // The program name plus whole pairs makes argc odd. With "--out a.png --size" argc is 4: the
    // loop stops before the lone flag, and this test catches it.
    if (out.empty() || argc % 2 == 0)
    {
        fail("usage: --out FILE [--size PIXELS]");
    }
    const auto pixels = keldmark_lib::assets::icon_art::draw(size);
    if (pixels.empty())
    {
        fail("size must be 1 to " + std::to_string(keldmark_lib::assets::icon_art::MAX_SIZE));
    }
    // Made absolute first because a bare file name has an empty parent path, which
    // create_directories cannot create.
    std::filesystem::create_directories(std::filesystem::absolute(out).parent_path());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    // The zero row stride tells libpng that the rows are packed: at size 128 it reads 128 * 128 *
    // 4 = 65536 bytes from pixels. A return of 0 means failure, with the reason in image.message.
    if (png_image_write_to_file(&image, out.c_str(), 0, pixels.data(), 0, nullptr) == 0)
    {
        fail("cannot write " + out + ": " + image.message);
    }
    return 0;
}
