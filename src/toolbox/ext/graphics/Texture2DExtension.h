#pragma once
// Pixel operations on CPU-side textures: copies, turns, mirrors, grey, squares, resampling,
// watermarks, overlays, tints and a PNG encoding that always gives bytes for a readable
// texture. Pixels are stored bottom row first (index x + y * width), 8 bits a channel, so
// results saturate at 0 and 1.
//
// With createNew false an operation changes the texture in place and returns it; with true
// it writes into a new texture (same filter mode, wrap mode and colour space) and leaves the
// given one unchanged. A null texture gives null and an error line.
#include <cstdint>
#include <vector>

#include "engine/render/Texture.h"

namespace chimney {

enum class ERotation : int32_t { Left = 0, Right = 1, HalfCircle = 2 };
// The orientation a camera reports for its image.
enum class EOrientation : int32_t {
    Up = 0, Down = 1, Left = 2, Right = 3, UpMirrored = 4, DownMirrored = 5, LeftMirrored = 6, RightMirrored = 7
};

namespace Texture2DExtension {

using hearth::Texture2DPtr;

// A new texture of the same size, filter mode and pixels.
Texture2DPtr Copy(const Texture2DPtr& texture);
// HalfCircle: a half turn. Left: a quarter turn counter-clockwise; Right: clockwise. A
// quarter turn of a non-square texture swaps its width and height, so the picture stays whole.
Texture2DPtr Rotate(const Texture2DPtr& texture, ERotation rotation, bool createNew = false);
Texture2DPtr FlipHorizontal(const Texture2DPtr& texture, bool createNew = false);
Texture2DPtr FlipVertical(const Texture2DPtr& texture, bool createNew = false);
// Turns a camera image upright. An orientation outside the enumeration leaves the texture
// as it is (null with createNew).
Texture2DPtr CorrectIOSRotate(const Texture2DPtr& texture, EOrientation orientation, bool createNew = false);
// A readable, uncompressed copy. Hearth's 2D textures always keep their pixels on the CPU,
// so this is the same as Copy.
Texture2DPtr Decompress(const Texture2DPtr& texture);
Texture2DPtr ConvertTextureToGrayscale(const Texture2DPtr& texture, bool createNew = false);
// The centred square of side min(width, height).
Texture2DPtr MakeSquare(const Texture2DPtr& texture, bool createNew = false);
// Nearest-pixel resampling to the target size (sizes below 1 count as 1, with a warning).
Texture2DPtr ScaleTexture(const Texture2DPtr& texture, int targetWidth, int targetHeight, bool createNew = false);
// Each pixel becomes a scale x scale block (a scale below 1 counts as 1).
Texture2DPtr ScalePixelizeTexture(const Texture2DPtr& texture, int scale, bool createNew = false);
// Adds the watermark (its alpha halved) onto the top-right corner region of its size; the
// part of a watermark larger than the texture is left out.
Texture2DPtr AddWatermark(const Texture2DPtr& texture, const Texture2DPtr& watermark, bool createNew = false);
// Blends the overlay over the texture by the overlay's alpha (alpha included); an overlay of
// another size is resampled to the texture's size first.
Texture2DPtr AddOverlay(const Texture2DPtr& texture, const Texture2DPtr& overlay, bool createNew = false);
// Every pixel multiplied channel by channel by color.
Texture2DPtr MultipleColor(const Texture2DPtr& texture, const hearth::Color& color, bool createNew = false);
// PNG bytes; when encoding gives nothing it logs "Try to decompress then encode" and encodes
// a Decompress copy instead. Empty for a null texture.
std::vector<uint8_t> EncodeToPNGWithDecompress(const Texture2DPtr& texture);

}  // namespace Texture2DExtension
}  // namespace chimney
