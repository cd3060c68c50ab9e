// Fuzz target for the vector picture reader: whatever the bytes, the picture is read or
// refused with a German message, a refused one keeps what it held, and a read one draws.

#include "FuzzCheck.h"

#include "vcl/Graphics.h"

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TVectorPicture picture;
    try {
        picture.LoadFromData(bytes);
    } catch (const EInvalidGraphic& error) {
        const std::string message = error.what();
        FUZZ_CHECK(message.starts_with("Vektorbild fehlerhaft: "));
        FUZZ_CHECK(picture.Width() == 0 && picture.Height() == 0);
        return 0;
    }
    FUZZ_CHECK(picture.Width() > 0 && picture.Height() > 0);
    // Drawn whole and zoomed in, on a small surface.
    QImage image(32, 16, QImage::Format_RGB32);
    QPainter painter(&image);
    picture.Draw(painter, TView{}, image.rect());
    picture.Draw(painter, TView{8, picture.Width() / 2, picture.Height() / 2}, image.rect());
    return 0;
}
