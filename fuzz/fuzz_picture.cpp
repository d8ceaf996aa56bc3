// Arbitrary bytes as a picture file: loading never crashes nor allocates beyond
// the picture limit, and a loaded picture written out as a BMP loads back equal.
#include <cstdint>

#include "FuzzApplication.h"
#include "FuzzSupport.h"
#include "render/BmpWriter.h"
#include "render/Pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzApplication();
    static FuzzFile input("vemo-fuzz-picture");
    static FuzzFile rewritten("vemo-fuzz-picture-rewritten");
    input.write(data, size);

    QImage picture = loadBmpPicture(QString::fromStdString(input.path()));
    if (picture.isNull()) return 0;
    require(1ll * picture.width() * picture.height() <= kMaxPicturePixels, "picture above the limit");
    require(picture.format() == QImage::Format_RGB32, "picture not in 32-bit form");

    QByteArray bytes = encodeBmp(picture, 32);
    require(!bytes.isEmpty(), "a loaded picture does not encode");
    rewritten.write(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
    QImage again = loadBmpPicture(QString::fromStdString(rewritten.path()));
    require(again == picture, "the picture changed through a write and a load");
    return 0;
}
