#include "data/PngDecoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{
juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::Image sample()
{
    juce::Image image (juce::Image::ARGB, 7, 5, true);
    image.setPixelAt (0, 0, juce::Colour (0xff102030));
    image.setPixelAt (6, 4, juce::Colour (0x80ff8000));
    image.setPixelAt (3, 2, juce::Colour (0x20ffffff));
    return image;
}

// The PNG with its header's width and height replaced (and its checksum made right again).
juce::MemoryBlock withSize (juce::MemoryBlock png, juce::uint32 width, juce::uint32 height)
{
    auto* bytes = static_cast<unsigned char*> (png.getData());
    const auto put = [&] (size_t at, juce::uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + (size_t) i] = (unsigned char) (v >> (24 - 8 * i));
    };

    put (16, width);  // IHDR data starts after the signature, length and type
    put (20, height);
    put (29, (juce::uint32) crc32 (0, bytes + 12, 17));
    return png;
}
} // namespace

TEST (PngDecoder, ReadsWhatJuceWritesAndNothingDamaged)
{
    const auto png = pngOf (sample());
    const auto decoded = decodePng (png.getData(), png.getSize());
    juce::MemoryInputStream in (png, false);
    const auto byJuce = juce::PNGImageFormat().decodeImage (in); // whole data: JUCE's reader copes
    ASSERT_TRUE (decoded.isValid());
    ASSERT_EQ (decoded.getBounds(), byJuce.getBounds());

    for (int y = 0; y < byJuce.getHeight(); ++y)
        for (int x = 0; x < byJuce.getWidth(); ++x)
            EXPECT_EQ (decoded.getPixelAt (x, y), byJuce.getPixelAt (x, y)) << x << ", " << y;

    // Cut anywhere before the end marker, a bit flipped in the pixel data, not a PNG, nothing,
    // or a header claiming a picture too large to make: a null image, never a crash.
    for (size_t length = 0; length + 16 < png.getSize(); length += 3)
        EXPECT_FALSE (decodePng (png.getData(), length).isValid()) << length;

    auto flipped = png;
    static_cast<char*> (flipped.getData())[png.getSize() - 20] ^= 0x5a;
    EXPECT_FALSE (decodePng (flipped.getData(), flipped.getSize()).isValid());

    const juce::String text ("not a picture at all");
    EXPECT_FALSE (decodePng (text.toRawUTF8(), text.getNumBytesAsUTF8()).isValid());
    EXPECT_FALSE (decodePng (nullptr, 0).isValid());

    const auto huge = withSize (png, 100000, 100000);
    EXPECT_FALSE (decodePng (huge.getData(), huge.getSize()).isValid());
}
