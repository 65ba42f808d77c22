// Feeds arbitrary bytes to DrawMetaResource as a placeable metafile
// resource, drawn onto a small colour bitmap and a small monochrome one:
// every input must be drawn or refused, never crash, hang or touch memory
// it does not own.
#include "OmbCom.h"

#include "Resources.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

namespace {

struct Target {
    HDC dc;
    HBITMAP bitmap;
};

Target Make(int width, int height, UINT bits)
{
    Target t{CreateCompatibleDC(nullptr), CreateBitmap(width, height, 1, bits, nullptr)};
    SelectObject(t.dc, t.bitmap);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QGuiApplication* app = [] {
        static int argc = 1;
        static char name[] = "fuzz_metafile";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static const Target colour = Make(64, 64, 32);
    static const Target mono = Make(40, 24, 1);
    const ResourceEntry entries[] = {{"METAFILE", 1, data, size}};
    CResourceRegistration registration(entries, 1);
    DrawMetaResource(nullptr, colour.dc, 1, 1, 63, 63, 1, 1);
    DrawMetaResource(nullptr, mono.dc, 0, 0, 39, 23, 1, 0);
    return 0;
}
