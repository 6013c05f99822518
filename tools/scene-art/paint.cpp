// Paints the eight window backgrounds (four seasons, day and night) as calm landscapes: a layered
// sky with clouds or stars, the sun or the moon, two ranges of distant hills, near hills with
// trees mirrored in a still lake, a grassy bank in front, and blossom, leaves, fireflies or snow
// by season. Everything is computed from fixed seeds, so a run gives the same pictures.
//
//   paint <output folder>   writes spring.webp … winter-dark.webp

#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Paints each scene into a float RGB canvas from back to front and then encodes it as WebP.
// Variation comes from a hash of integer coordinates and a seed, with no generator state, so a
// value does not depend on how many were drawn before it. Two noise functions build ridges, clouds
// and textures on that hash, and a palette per season supplies the colours. The order inside
// paint() matters: the lake reads back pixels already painted above it, so it must follow the sky,
// hills and shore trees and precede the bank. Colours may leave the range 0 to 1 on the way and
// are clamped only when written.
struct Rgb {
  float r, g, b;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
// Channel by channel, which tints one colour by another; the night palette uses it for moonlight.
Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
// t is not clamped here: outside 0 to 1 the result runs past the two colours, so callers limit it
// where that could happen.
Rgb mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
float clamp01(float v) { return std::clamp(v, 0.0F, 1.0F); }
// Eases from 0 at e0 to 1 at e1 with a flat start and end: smooth(0, 1, 0.25) is 0.0625 * 2.5,
// about 0.16. The two edges must differ, or the division is by zero.
float smooth(float e0, float e1, float x) {
  const float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Works in unsigned numbers, where overflow wraps by definition, so negative coordinates are fine
// too. Changing any constant changes every picture.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393U + static_cast<std::uint32_t>(y) * 668265263U +
                    seed * 2246822519U;
  h = (h ^ (h >> 13)) * 1274126177U;
  return h ^ (h >> 16);
}
// Keeps 24 bits because a float holds every integer of that size exactly. The largest result is
// 16777215 / 16777216, so the range is 0 up to but not including 1.
float rand01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  return static_cast<float>(hash(x, y, seed) & 0xFFFFFF) / 16777216.0F;
}

// Blends the random values of the four surrounding grid points. The eased weights ux and uy
// flatten the slope at the grid lines, which would otherwise show as creases.
float value_noise(float x, float y, std::uint32_t seed) {
  // floor, not a plain cast: for x = -0.25 it gives cell -1 and fraction 0.75, while truncation
  // would give cell 0 and a negative fraction.
  const auto xi = static_cast<std::int32_t>(std::floor(x));
  const auto yi = static_cast<std::int32_t>(std::floor(y));
  const float fx = x - static_cast<float>(xi);
  const float fy = y - static_cast<float>(yi);
  const float ux = fx * fx * (3 - 2 * fx);
  const float uy = fy * fy * (3 - 2 * fy);
  const float a = rand01(xi, yi, seed), b = rand01(xi + 1, yi, seed);
  const float c = rand01(xi, yi + 1, seed), d = rand01(xi + 1, yi + 1, seed);
  return (a + (b - a) * ux) + ((c + (d - c) * ux) - (a + (b - a) * ux)) * uy;
}

// Adds layers of noise, each about twice as fine and half as strong as the last. Dividing by the
// summed strengths (0.96875 for five layers) keeps the result between 0 and 1. At least one octave
// is needed, or this is 0 / 0.
float fbm(float x, float y, std::uint32_t seed, int octaves = 5) {
  float sum = 0, amp = 0.5F, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += value_noise(x, y, seed + static_cast<std::uint32_t>(i) * 101U) * amp;
    norm += amp;
    // Slightly more than 2, so that the grid lines of successive layers do not fall on each other.
    x *= 2.03F;
    y *= 2.03F;
    amp *= 0.5F;
  }
  return sum / norm;
}

enum class Season { Spring, Summer, Autumn, Winter };

// The season tables fill this by position, so the order of the fields is part of their meaning: a
// field added or moved before evergreen shifts the colours in all four.
struct Palette {
  Rgb sky_top, sky_horizon, glow, far_hill, mid_hill, near_hill, bank, foliage, foliage_light, trunk,
      particle;
  // The tables stop at particle, so the seasons share this default.
  Rgb evergreen{0.19F, 0.35F, 0.27F};
};

Palette day_palette(Season s) {
  switch (s) {
    case Season::Spring:
      return {{0.50F, 0.69F, 0.88F}, {0.99F, 0.87F, 0.84F}, {1.0F, 0.93F, 0.80F},  {0.69F, 0.70F, 0.84F},
              {0.55F, 0.64F, 0.70F}, {0.50F, 0.66F, 0.42F}, {0.42F, 0.60F, 0.34F}, {0.95F, 0.70F, 0.78F},
              {1.0F, 0.86F, 0.90F},  {0.36F, 0.27F, 0.24F}, {1.0F, 0.84F, 0.89F}};
    case Season::Summer:
      return {{0.26F, 0.55F, 0.88F}, {0.84F, 0.93F, 0.97F}, {1.0F, 0.97F, 0.86F},  {0.56F, 0.68F, 0.82F},
              {0.36F, 0.55F, 0.58F}, {0.27F, 0.50F, 0.30F}, {0.30F, 0.52F, 0.26F}, {0.18F, 0.42F, 0.22F},
              {0.40F, 0.62F, 0.30F}, {0.30F, 0.22F, 0.17F}, {1.0F, 1.0F, 1.0F}};
    case Season::Autumn:
      return {{0.42F, 0.58F, 0.80F}, {0.99F, 0.82F, 0.60F}, {1.0F, 0.88F, 0.65F},  {0.70F, 0.62F, 0.70F},
              {0.58F, 0.50F, 0.50F}, {0.66F, 0.48F, 0.26F}, {0.56F, 0.44F, 0.24F}, {0.84F, 0.40F, 0.16F},
              {0.97F, 0.66F, 0.28F}, {0.30F, 0.21F, 0.16F}, {0.93F, 0.52F, 0.20F}};
    case Season::Winter:
      // In winter foliage_light is nearly white because paint_tree lays it on the conifers as
      // snow.
      return {{0.60F, 0.71F, 0.84F}, {0.93F, 0.93F, 0.96F}, {1.0F, 0.96F, 0.92F},  {0.76F, 0.80F, 0.88F},
              {0.70F, 0.76F, 0.84F}, {0.88F, 0.91F, 0.95F}, {0.92F, 0.94F, 0.97F}, {0.16F, 0.30F, 0.28F},
              {0.95F, 0.97F, 1.0F},  {0.25F, 0.20F, 0.18F}, {1.0F, 1.0F, 1.0F}};
  }
  // Reached only by a value outside the enum; the colours are then black, apart from the default
  // evergreen.
  return {};
}

// Night: the same land under the moon, the sky deep blue with a touch of the season.
Palette night_palette(Season s) {
  Palette p = day_palette(s);
  const Rgb moonlight{0.20F, 0.25F, 0.42F};
  // Multiplying darkens and cools: the spring bank (0.42, 0.60, 0.34) becomes about (0.08, 0.15,
  // 0.14). Sky, glow and particle are left out of the list because they are replaced below or, for
  // winter's snow, kept at their day value.
  for (Rgb* c : {&p.far_hill, &p.mid_hill, &p.near_hill, &p.bank, &p.foliage, &p.foliage_light, &p.trunk,
                 &p.evergreen})
    *c = *c * moonlight;
  p.sky_top = {0.03F, 0.05F, 0.13F};
  // About two thirds fixed night blue and one third the day horizon at a quarter of its strength,
  // which lets the season's hue through faintly.
  p.sky_horizon = mix({0.16F, 0.19F, 0.34F}, day_palette(s).sky_horizon * 0.25F, 0.35F);
  p.glow = {0.80F, 0.84F, 0.95F};
  if (s == Season::Summer) p.particle = {1.0F, 0.92F, 0.55F};
  if (s == Season::Spring) p.particle = {0.85F, 0.72F, 0.82F};
  if (s == Season::Autumn) p.particle = {0.60F, 0.40F, 0.28F};
  return p;
}

// Pixels are stored row by row and start black. The three ways in treat the border differently:
// at() does not check, get() repeats the edge pixel, and blend() ignores what lies outside.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}
  int w() const { return w_; }
  int h() const { return h_; }
  // The caller must stay inside the canvas. Direct writes go through here, and the loops that do
  // so keep to its size.
  Rgb& at(int x, int y) {
    return px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
  }
  Rgb get(int x, int y) const {
    x = std::clamp(x, 0, w_ - 1);
    y = std::clamp(y, 0, h_ - 1);
    return px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
  }
  // Dropping outside pixels lets discs, trees and ridges hang over the border without clipping of
  // their own.
  void blend(int x, int y, Rgb c, float a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
    Rgb& p = at(x, y);
    p = mix(p, c, clamp01(a));
  }
  // A soft disc; `soft` is the width of its edge in pixels.
  void disc(float cx, float cy, float r, Rgb c, float a, float soft = 1.2F) {
    // The box reaches a pixel beyond the soft edge because the casts cut off fractions; blend()
    // discards the surplus.
    for (int y = static_cast<int>(cy - r - soft - 1); y <= static_cast<int>(cy + r + soft + 1); ++y) {
      for (int x = static_cast<int>(cx - r - soft - 1); x <= static_cast<int>(cx + r + soft + 1); ++x) {
        // Measured from the pixel's centre. At distance r the opacity is half of `a`, as the edge
        // spreads evenly to both sides of the radius. `soft` must be above zero.
        const float d = std::hypot(static_cast<float>(x) + 0.5F - cx, static_cast<float>(y) + 0.5F - cy);
        blend(x, y, c, a * (1 - smooth(r - soft * 0.5F, r + soft * 0.5F, d)));
      }
    }
  }

 private:
  int w_, h_;
  std::vector<Rgb> px_;
};

struct Scene {
  Season season;
  bool night;
  // Each element adds its own offset to this, so stars, clouds, ridges and leaves do not share a
  // pattern.
  std::uint32_t seed;
};

void paint_sky(Canvas& c, const Palette& p, const Scene& s, float horizon, float sun_x, float sun_y) {
  // Goes slightly past the horizon so that the soft edges painted there later have sky beneath
  // them.
  for (int y = 0; y < static_cast<int>(horizon) + 2; ++y) {
    // The exponent holds the upper colour longer: halfway down, t is about 0.39. On the last rows
    // t passes 1, hence the clamp below.
    const float t = std::pow(static_cast<float>(y) / horizon, 1.35F);
    for (int x = 0; x < c.w(); ++x) {
      Rgb col = mix(p.sky_top, p.sky_horizon, clamp01(t));
      // Distance as a share of the picture's width; stretching the vertical part by 1.3 makes the
      // glow wider than it is tall.
      const float d = std::hypot(static_cast<float>(x) - sun_x, (static_cast<float>(y) - sun_y) * 1.3F) /
                      static_cast<float>(c.w());
      col = col + p.glow * (std::exp(-d * (s.night ? 9.0F : 5.5F)) * (s.night ? 0.18F : 0.35F));
      // Clouds: long soft bands, thinner towards the horizon.
      const float fx = static_cast<float>(x) / 340.0F, fy = static_cast<float>(y) / 95.0F;
      // One noise shifts the x position at which the other is read, which bends the bands.
      // Dividing y by 95 and x by 340 is what makes them long and flat.
      const float n = fbm(fx + fbm(fx * 0.5F, fy, s.seed + 7) * 1.5F, fy, s.seed + 11);
      const float cover = smooth(0.52F, 0.78F, n) * (1 - smooth(0.55F, 1.0F, t)) * 0.75F;
      const Rgb cloud = s.night ? mix(p.sky_horizon, Rgb{0.35F, 0.38F, 0.55F}, 0.5F)
                                : mix(Rgb{1, 1, 1}, p.sky_horizon, 0.25F);
      col = mix(col, cloud + p.glow * 0.05F, cover * (s.night ? 0.45F : 0.85F));
      c.at(x, y) = col;
    }
  }
  if (s.night) {
    for (int i = 0; i < 900; ++i) {
      const float x = rand01(i, 1, s.seed) * static_cast<float>(c.w());
      // The exponent crowds the stars towards the top, and the factor 0.85 keeps them clear of the
      // horizon.
      const float y = std::pow(rand01(i, 2, s.seed), 1.6F) * horizon * 0.85F;
      // The sixth power keeps most stars tiny: a draw of 0.5 adds only 0.025 pixels to the radius,
      // and one near 1 adds about 1.6.
      const float size = 0.5F + std::pow(rand01(i, 3, s.seed), 6.0F) * 1.6F;
      const float bright = (0.35F + 0.65F * rand01(i, 4, s.seed)) * (1 - y / horizon);
      c.disc(x, y, size, {0.95F, 0.96F, 1.0F}, bright, 1.0F);
    }
    // Painted after the stars, so that it covers those behind it.
    c.disc(sun_x, sun_y, 30, {0.97F, 0.96F, 0.90F}, 1.0F, 2.0F);
    // A faint, very soft disc in the sky's colour, set up and to the right: it shades that side of
    // the moon instead of cutting a crescent.
    c.disc(sun_x + 12, sun_y - 7, 26, mix(p.sky_top, p.sky_horizon, 0.3F), 0.18F, 14.0F);
  } else {
    c.disc(sun_x, sun_y, 36, mix(p.glow, Rgb{1, 1, 1}, 0.6F), 0.95F, 3.0F);
  }
}

// A range of hills whose ridge wanders around `base` by up to `amp` pixels.
void paint_range(Canvas& c, Rgb colour, Rgb haze, float base, float amp, float scale, float horizon,
                 std::uint32_t seed, float shade) {
  for (int x = 0; x < c.w(); ++x) {
    // With y held at 0.5 the noise is read along a line, which gives one ridge height per column.
    const float n = fbm(static_cast<float>(x) / scale, 0.5F, seed, 6);
    // Rows count downwards, so larger noise means a higher hill. The ridge lies between base +
    // 0.35 * amp and base - 0.65 * amp.
    const float ridge = base - (n - 0.35F) * amp;
    for (int y = std::max(0, static_cast<int>(ridge) - 1); y < static_cast<int>(horizon) + 2; ++y) {
      // 0 at the ridge and close to 1 at the horizon; the added 1 avoids dividing by zero when the
      // two meet.
      const float depth = clamp01((static_cast<float>(y) - ridge) / (horizon - ridge + 1));
      const float texture =
          fbm(static_cast<float>(x) / 60.0F, static_cast<float>(y) / 30.0F, seed + 5, 4) - 0.5F;
      Rgb col = mix(colour, haze, depth * 0.45F) * (1 + texture * shade);
      // The opacity is the part of the pixel below the ridge. For a ridge at 300.25, row 300 gets
      // 0.75 and row 299 nothing, so the outline is not jagged.
      c.blend(x, y, col, clamp01(static_cast<float>(y) + 1 - ridge));
    }
  }
}

void paint_tree(Canvas& c, const Palette& p, const Scene& s, float x, float base, float height, int index) {
  // `index` chooses the kind of tree as well as its random draws. The two foreground trees use 100
  // and 101, with remainders 0 and 1, so they are broadleaved except in winter.
  const bool conifer = s.season == Season::Winter || (index % 4 == 3);
  const Rgb dark = p.foliage * 0.78F;
  if (conifer) {
    const Rgb needles = s.season == Season::Winter ? p.foliage : p.evergreen;
    const float w = height * 0.34F;
    for (int y = static_cast<int>(base - height); y <= static_cast<int>(base); ++y) {
      const float t = (static_cast<float>(y) - (base - height)) / height;  // 0 at the tip
      // A sawtooth that runs a little over three times from tip to base. The outline widens within
      // each tier and then jumps back in, which gives the stepped shape.
      const float tier = std::fmod(t * 3.2F, 1.0F);
      const float half = w * (0.25F + 0.75F * t) * (0.55F + 0.45F * tier);
      for (int xx = static_cast<int>(x - half - 2); xx <= static_cast<int>(x + half + 2); ++xx) {
        // Signed distance to the outline, negative inside, so the blend below fades over 1.6
        // pixels around the edge.
        const float d = std::abs(static_cast<float>(xx) + 0.5F - x) - half;
        const float side = (static_cast<float>(xx) - x) / (half + 1);
        Rgb col = mix(needles, needles * 0.75F, clamp01(0.5F + side * 0.5F));
        // Snow lies on the top 22% of each tier, fading from 0.9 at its upper edge to 0.1 at the
        // lower.
        if (s.season == Season::Winter && tier < 0.22F)
          col = mix(col, p.foliage_light, 0.8F * (1 - tier / 0.22F) + 0.1F);
        c.blend(xx, y, col, 1 - smooth(-0.8F, 0.8F, d));
      }
    }
    return;
  }
  const float trunk_w = std::max(1.0F, height * 0.035F);
  // The trunk rises to half the height while the crown's oval starts at 0.40, so the crown,
  // painted afterwards, hides its upper end.
  for (int y = static_cast<int>(base - height * 0.5F); y <= static_cast<int>(base); ++y) {
    for (int xx = static_cast<int>(x - trunk_w); xx <= static_cast<int>(x + trunk_w); ++xx)
      c.blend(xx, y, p.trunk, 0.95F);
  }
  // The crown: many small dabs inside an oval, lit from the upper left, darker underneath.
  const float rx = height * 0.30F, ry = height * 0.26F;
  const float cy = base - height * 0.66F;
  // More dabs for taller trees: 54 at a height of 40.
  const int dabs = 18 + static_cast<int>(height * 0.9F);
  for (int k = 0; k < dabs; ++k) {
    const float a = rand01(index, k, s.seed + 31) * 6.2832F;
    // The square root spreads the dabs evenly over the oval; a plain draw would crowd them at the
    // centre.
    const float d = std::sqrt(rand01(index, k, s.seed + 37));
    const float ox = std::cos(a) * d * rx, oy = std::sin(a) * d * ry;
    // Left and up are negative offsets, and both raise the light. The random part shifts it by up
    // to 0.175 either way so that neighbouring dabs differ.
    const float light = clamp01(0.55F - (ox / rx) * 0.35F - (oy / ry) * 0.45F +
                                (rand01(index, k, s.seed + 43) - 0.5F) * 0.35F);
    const float rr = height * (0.05F + 0.05F * rand01(index, k, s.seed + 41));
    c.disc(x + ox, cy + oy, rr, mix(dark, p.foliage_light, light), 0.9F, 1.4F);
  }
}

void paint(Canvas& c, const Scene& s) {
  const Palette p = s.night ? night_palette(s.season) : day_palette(s.season);
  const float W = static_cast<float>(c.w()), H = static_cast<float>(c.h());
  const float horizon = H * 0.66F;
  const float sun_x = W * (s.night ? 0.72F : 0.64F), sun_y = H * (s.night ? 0.20F : 0.30F);
  paint_sky(c, p, s, horizon, sun_x, sun_y);
  paint_range(c, p.far_hill, p.sky_horizon, H * 0.50F, H * 0.26F, 420, horizon, s.seed + 100, 0.05F);
  paint_range(c, p.mid_hill, p.sky_horizon, H * 0.58F, H * 0.16F, 260, horizon, s.seed + 200, 0.08F);

  // Near hills on both sides of the lake, with trees along their crests.
  std::vector<float> top(static_cast<std::size_t>(c.w()));
  for (int x = 0; x < c.w(); ++x) {
    const float u = static_cast<float>(x) / W;
    // Two bell-shaped rises near the left and right edges. In the middle they add up to about 0.3%
    // of the height, which leaves the lake open there.
    const float bump = 0.15F * std::exp(-std::pow((u - 0.06F) / 0.22F, 2.0F)) +
                       0.11F * std::exp(-std::pow((u - 0.97F) / 0.18F, 2.0F));
    top[static_cast<std::size_t>(x)] =
        horizon - H * bump * (0.85F + 0.3F * fbm(u * 9, 1.5F, s.seed + 300, 4));
    for (int y = static_cast<int>(top[static_cast<std::size_t>(x)]) - 1; y < static_cast<int>(horizon) + 1;
         ++y) {
      const float grain =
          fbm(static_cast<float>(x) / 40.0F, static_cast<float>(y) / 18.0F, s.seed + 301, 4) - 0.5F;
      c.blend(x, y, p.near_hill * (1 + grain * 0.18F),
              clamp01(static_cast<float>(y) + 1 - top[static_cast<std::size_t>(x)]));
    }
  }
  int index = 0;
  // Trees stand 13 to 35 pixels apart. The step is drawn from the position itself, so it advances
  // even where a tree is skipped.
  for (float x = 6; x < W; x += 13 + 22 * rand01(static_cast<int>(x), 9, s.seed)) {
    const float rise = horizon - top[static_cast<std::size_t>(x)];
    // Leaves the low shore in the middle bare. `index` does not advance here, so every fourth tree
    // actually planted is a conifer.
    if (rise < H * 0.035F) continue;
    const float height = 26 + rise * 0.55F * (0.6F + 0.6F * rand01(index, 3, s.seed));
    // The foot is set at least 4 pixels below the crest so that the tree stands in the hill and
    // not on its outline.
    paint_tree(c, p, s, x, top[static_cast<std::size_t>(x)] + 4 + rise * 0.15F * rand01(index, 4, s.seed),
               height, index);
    ++index;
  }

  // The lake mirrors everything above it, broken by slow ripples.
  for (int y = static_cast<int>(horizon); y < c.h(); ++y) {
    const float depth = (static_cast<float>(y) - horizon) / (H - horizon);
    for (int x = 0; x < c.w(); ++x) {
      // Sideways shift in pixels, up to 1.5 at the far shore and 8.5 at the front, so the mirror
      // image breaks up more towards the viewer.
      const float ripple =
          std::sin(static_cast<float>(y) * 0.9F +
                   fbm(static_cast<float>(x) / 90.0F, static_cast<float>(y) / 6.0F, s.seed + 400, 3) * 9) *
          (1.5F + depth * 7);
      // Reads the row as far above the horizon as this one is below: with the horizon at 621.06,
      // row 700 mirrors row 542. A shift past the side is safe only because get() clamps.
      const Rgb mirrored = c.get(static_cast<int>(static_cast<float>(x) + ripple),
                                 static_cast<int>(2 * horizon - static_cast<float>(y)));
      const Rgb water = s.night ? Rgb{0.05F, 0.07F, 0.15F} : mix(p.sky_top, p.mid_hill, 0.3F);
      Rgb col = mix(mirrored * 0.86F, water, 0.18F + depth * 0.3F);
      // A path of light below the sun or moon, widening from 30 to 90 pixels towards the viewer.
      // The threshold on noise stretched sideways breaks it into short flat streaks.
      const float glint =
          std::exp(-std::pow((static_cast<float>(x) - sun_x) / (30 + depth * 60), 2.0F)) *
          smooth(0.62F, 0.9F,
                 value_noise(static_cast<float>(x) / 7.0F, static_cast<float>(y) / 1.6F, s.seed + 401));
      col = col + p.glow * (glint * (s.night ? 0.35F : 0.45F));
      c.at(x, y) = col;
    }
  }
  // A thin bright line where the water meets the far shore.
  for (int x = 0; x < c.w(); ++x) c.blend(x, static_cast<int>(horizon), p.glow, 0.12F);

  // The grassy bank in front, with two trees close by on the left.
  for (int x = 0; x < c.w(); ++x) {
    const float u = static_cast<float>(x) / W;
    // The bank is about 10% of the height taller at the left edge, which puts ground under the two
    // foreground trees.
    const float bank = H * (0.93F - 0.10F * std::exp(-std::pow(u / 0.28F, 2.0F))) -
                       fbm(u * 6, 3.5F, s.seed + 500, 5) * H * 0.05F;
    // Painted after the lake, so the bank covers the water and is not mirrored in it.
    for (int y = static_cast<int>(bank) - 1; y < c.h(); ++y) {
      const float grain =
          fbm(static_cast<float>(x) / 25.0F, static_cast<float>(y) / 12.0F, s.seed + 501, 4) - 0.5F;
      c.blend(x, y, p.bank * (0.92F + grain * 0.25F), clamp01(static_cast<float>(y) + 1 - bank));
    }
  }
  paint_tree(c, p, s, W * 0.07F, H * 0.86F, H * 0.34F, 100);
  paint_tree(c, p, s, W * 0.15F, H * 0.89F, H * 0.24F, 101);

  // What drifts in the air: blossom, fireflies, falling leaves, snow.
  const int count = s.season == Season::Winter   ? 700
                    : s.season == Season::Spring ? 160
                    : s.season == Season::Autumn ? 70
                                                 : (s.night ? 60 : 0);
  for (int i = 0; i < count; ++i) {
    const float x = rand01(i, 21, s.seed) * W, y = rand01(i, 22, s.seed) * H;
    // Cubing keeps most snowflakes near the smallest size, with a few large ones up to 3 pixels.
    const float size = s.season == Season::Winter ? 0.8F + 2.2F * std::pow(rand01(i, 23, s.seed), 3.0F)
                                                  : 1.4F + 2.0F * rand01(i, 23, s.seed);
    // Summer only gets here at night, as its daytime count is 0. Heights are squeezed to 40% of
    // their distance from the horizon, so the fireflies stay near the shore; each is a faint halo
    // under a small bright core.
    if (s.season == Season::Summer) {
      c.disc(x, horizon + (y - horizon) * 0.4F, 7, p.particle, 0.10F, 7);
      c.disc(x, horizon + (y - horizon) * 0.4F, 1.3F, p.particle, 0.9F);
      continue;
    }
    c.disc(x, y, size, p.particle, s.season == Season::Winter ? 0.85F : 0.8F, 1.2F);
    // A second, smaller dab beside the first makes petals and leaves less round; snow stays a
    // plain disc.
    if (s.season != Season::Winter)
      c.disc(x + size * 0.8F, y + size * 0.3F, size * 0.7F, p.particle * 0.9F, 0.6F, 1.0F);
  }

  // Paper grain and a soft vignette, so the picture reads as painted rather than rendered.
  for (int y = 0; y < c.h(); ++y) {
    for (int x = 0; x < c.w(); ++x) {
      const float u = static_cast<float>(x) / W - 0.5F, v = static_cast<float>(y) / H - 0.5F;
      // The centre keeps its brightness; in a corner u² + v² is 0.5, so the factor falls to 0.78.
      const float vignette = 1 - 0.22F * (u * u + v * v) * 2;
      const float grain = (rand01(x, y, s.seed + 900) - 0.5F) * 0.025F;
      Rgb& px = c.at(x, y);
      // Grain can push a channel below 0 or above 1; write_webp clamps it.
      px = px * vignette + Rgb{grain, grain, grain};
    }
  }
}

bool write_webp(const Canvas& c, const std::string& path) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.w()) * static_cast<std::size_t>(c.h()) * 3);
  for (int y = 0; y < c.h(); ++y) {
    for (int x = 0; x < c.w(); ++x) {
      const Rgb p = c.get(x, y);
      const std::size_t i =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(c.w()) + static_cast<std::size_t>(x)) * 3;
      // Clamped before the cast because added glow and grain can pass 1, and a value above 255
      // would wrap round to a dark one.
      rgb[i] = static_cast<std::uint8_t>(std::lround(clamp01(p.r) * 255));
      rgb[i + 1] = static_cast<std::uint8_t>(std::lround(clamp01(p.g) * 255));
      rgb[i + 2] = static_cast<std::uint8_t>(std::lround(clamp01(p.b) * 255));
    }
  }
  std::uint8_t* out = nullptr;
  // Lossy encoding at quality 80. The row stride is exactly three bytes per pixel, as `rgb` has no
  // padding. The library allocates `out`, which must go back through WebPFree, and returns 0 on
  // failure.
  const std::size_t size = WebPEncodeRGB(rgb.data(), c.w(), c.h(), c.w() * 3, 80.0F, &out);
  if (size == 0) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // The null test comes first so that fwrite never sees a failed open; a short write counts as
  // failure, and the buffer is released either way.
  const bool ok = f != nullptr && std::fwrite(out, 1, size, f) == size;
  if (f != nullptr) std::fclose(f);
  WebPFree(out);
  return ok;
}

}  // namespace

// Returns 2 for a wrong call, 1 at the first picture that cannot be written and 0 when all are
// done. The output folder has to exist, since nothing here creates it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: paint <output folder>\n");
    return 2;
  }
  const struct {
    const char* name;
    Season season;
  } seasons[] = {{"spring", Season::Spring},
                 {"summer", Season::Summer},
                 {"autumn", Season::Autumn},
                 {"winter", Season::Winter}};
  // Counts up once per picture, so reordering or inserting a season changes every picture after
  // it.
  std::uint32_t seed = 1;
  for (const auto& s : seasons) {
    for (bool night : {false, true}) {
      // The winter pictures are one row shorter, as the window's layout expects.
      Canvas canvas(1672, s.season == Season::Winter ? 940 : 941);
      // The factor keeps scenes apart: spring's day uses 7919 and its night 15838, while the
      // offsets added within one scene stay below 1000, so no two scenes share a seed.
      paint(canvas, {s.season, night, seed++ * 7919U});
      const std::string path = std::string(argv[1]) + "/" + s.name + (night ? "-dark" : "") + ".webp";
      if (!write_webp(canvas, path)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
      }
      std::printf("%s\n", path.c_str());
    }
  }
  return 0;
}
