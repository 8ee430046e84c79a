/*
 * Decodes PNG bytes with libpng's simplified reader into a JUCE ARGB image. libpng first reads the
 * header to learn the size, and empty or oversized pictures are refused. The pixels are then
 * decoded whole as 8-bit RGBA into a temporary buffer and copied row by row. Any failure after the
 * header read frees the png_image and gives a null image.
 */
#include "PngDecoder.h"

#include <png.h>

#include <limits>
#include <vector>

juce::Image decodePng (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    const auto width = (size_t) png.width, height = (size_t) png.height;

    // Capping width keeps a row of four bytes per pixel within an int. Dividing maxPngPixels by
    // width, rather than multiplying, cannot overflow: a picture 8192 wide may have at most 8192
    // rows.
    if (width == 0 || height == 0 || width > (size_t) std::numeric_limits<int>::max() / 4
        || height > maxPngPixels / width)
    {
        png_image_free (&png);
        return {};
    }

    png.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels (PNG_IMAGE_SIZE (png));

    if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    juce::Image image (juce::Image::ARGB, (int) width, (int) height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (size_t y = 0; y < height; ++y)
    {
        const auto* source = pixels.data() + y * width * 4;
        auto* line = bitmap.getLinePointer ((int) y);

        for (size_t x = 0; x < width; ++x, source += 4)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (line + x * (size_t) bitmap.pixelStride);
            // libpng gives straight RGBA, and JUCE ARGB pixels are premultiplied, so alpha is set
            // from source[3] and then premultiplied.
            pixel->setARGB (source[3], source[0], source[1], source[2]);
            pixel->premultiply();
        }
    }

    return image;
}
