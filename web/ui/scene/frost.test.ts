import { describe, expect, it } from "vitest";
import { boxWidthsForGauss, coverPlacement, frostPixels } from "./frost";

describe("coverPlacement", () => {
  it.each([
    // image w, h, box w, h -> x, y, width, height
    { image: [1672, 940], box: [1000, 760], at: [-175.9, 0, 1351.8, 760] },
    { image: [1672, 940], box: [2000, 600], at: [0, -262.2, 2000, 1124.4] },
    { image: [100, 100], box: [100, 100], at: [0, 0, 100, 100] },
    { image: [50, 200], box: [300, 300], at: [0, -450, 300, 1200] },
  ])("covers a $box.0 x $box.1 box with a $image.0 x $image.1 image, centred", ({ image, box, at }) => {
    const p = coverPlacement(image[0]!, image[1]!, box[0]!, box[1]!);
    expect([p.x, p.y, p.width, p.height].map((v) => Math.round(v * 10) / 10)).toEqual(at);
  });
});

describe("boxWidthsForGauss", () => {
  it.each([1, 3.75, 7.5, 20])("three odd boxes whose variance is that of a deviation of %s", (sigma) => {
    const widths = boxWidthsForGauss(sigma);
    expect(widths).toHaveLength(3);
    for (const w of widths) expect(w % 2).toBe(1);
    // A box of width w has variance (w² − 1) / 12; the passes add up.
    const variance = widths.reduce((sum, w) => sum + (w * w - 1) / 12, 0);
    expect(Math.abs(Math.sqrt(variance) - sigma)).toBeLessThan(0.5);
  });

  it("no boxes for no blur", () => {
    expect(boxWidthsForGauss(0)).toEqual([]);
    expect(boxWidthsForGauss(Number.NaN)).toEqual([]);
  });
});

// An image of one colour per pixel index, opaque.
function image(width: number, height: number, color: (x: number, y: number) => [number, number, number]): Uint8ClampedArray {
  const pixels = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const [r, g, b] = color(x, y);
      pixels.set([r, g, b, 255], (y * width + x) * 4);
    }
  }
  return pixels;
}

// The exact blur of one row of values under a Gaussian, edges continued.
function gaussRow(values: number[], sigma: number): number[] {
  const reach = Math.ceil(sigma * 4);
  return values.map((_, i) => {
    let sum = 0;
    let weights = 0;
    for (let k = -reach; k <= reach; k++) {
      const w = Math.exp((-k * k) / (2 * sigma * sigma));
      sum += w * (values[Math.min(values.length - 1, Math.max(0, i + k))] as number);
      weights += w;
    }
    return sum / weights;
  });
}

describe("frostPixels", () => {
  it("blurs a hard edge as a Gaussian would, with the image's edges continued", () => {
    const width = 64;
    const sigma = 3.75;
    const row = Array.from({ length: width }, (_, x) => (x < 32 ? 0 : 240));
    const pixels = image(width, 3, (x) => [row[x]!, row[x]!, row[x]!]);
    frostPixels(pixels, width, 3, sigma, 1);
    const expected = gaussRow(row, sigma);
    for (let y = 0; y < 3; y++) {
      for (let x = 0; x < width; x++) expect(Math.abs(pixels[(y * width + x) * 4]! - expected[x]!)).toBeLessThanOrEqual(6);
    }
    // Continued edges: the far ends stay the colours they were, not darkened by a blank border.
    expect(pixels[0]).toBe(0);
    expect(pixels[(width - 1) * 4]).toBe(240);
  });

  it("blurs down the columns too, and keeps the image opaque", () => {
    const pixels = image(3, 40, (_, y) => (y < 20 ? [200, 100, 0] : [0, 100, 200]));
    frostPixels(pixels, 3, 40, 4, 1);
    const column = Array.from({ length: 40 }, (_, y) => pixels[(y * 3 + 1) * 4]!);
    expect(column[0]).toBe(200);
    expect(column[39]).toBe(0);
    expect(column[19]! + column[20]!).toBeGreaterThan(150);
    expect(column[19]).toBeLessThan(200);
    expect(column[20]).toBeGreaterThan(0);
    for (let i = 3; i < pixels.length; i += 4) expect(pixels[i]).toBe(255);
  });

  it.each([
    // saturation, colour in -> colour out (the CSS saturate() matrix, in sRGB values)
    { s: 1, from: [120, 80, 40], to: [120, 80, 40] },
    { s: 1.15, from: [120, 80, 40], to: [125, 79, 33] },
    { s: 1.15, from: [90, 90, 90], to: [90, 90, 90] },
    { s: 0, from: [255, 0, 0], to: [54, 54, 54] },
    { s: 1.15, from: [250, 10, 10], to: [255, 2, 2] },
  ])("saturation $s turns $from into $to", ({ s, from, to }) => {
    const pixels = image(4, 4, () => from as [number, number, number]);
    frostPixels(pixels, 4, 4, 1, s);
    expect([pixels[20], pixels[21], pixels[22]]).toEqual(to);
  });

  it("leaves a buffer too short for its size alone", () => {
    const pixels = new Uint8ClampedArray([1, 2, 3, 4]);
    frostPixels(pixels, 2, 2, 3, 1.15);
    expect([...pixels]).toEqual([1, 2, 3, 4]);
  });
});
