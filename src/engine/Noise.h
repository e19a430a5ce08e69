#pragma once
// Gradient noise: Perlin's improved noise in 2D, scaled into 0..1 (0.5 on every whole-number
// point, smooth in between, repeating every 256 units). Any finite input is safe: coordinates
// are wrapped into one period before they are split into cell and fraction, so huge ones (a
// hundred octaves of doubling frequency) neither overflow nor lose the lattice. Non-finite
// input reads 0.5.
namespace hearth::Noise {

float Perlin(float x, float y);

}  // namespace hearth::Noise
