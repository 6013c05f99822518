// The frosted panes lie over the scene wall alone, so what their glass shows is the wall blurred:
// it is computed here once per picture and window size, small, and the panes stretch it over the
// window under their tint. A compositor backdrop filter would blur the window again for every
// frame the window draws, tens of milliseconds a frame where GL runs on the processor. The detail
// drawer, which slides over the list, keeps its backdrop filter.

/** The panes' glass: a blur of this deviation (CSS pixels), then this saturation. */
export const frostBlurPx = 30;
export const frostSaturation = 1.15;
/** The blurred wall is computed at this share of the window's size: the blur keeps no finer detail. */
export const frostScale = 1 / 4;
/** A window resized settles this long before the glass is computed again. */
export const frostResizeMs = 150;

export interface Placement {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Where `background-size: cover` with `background-position: center` puts an image in a box. */
export function coverPlacement(imageWidth: number, imageHeight: number, boxWidth: number, boxHeight: number): Placement {
  const scale = Math.max(boxWidth / imageWidth, boxHeight / imageHeight);
  const width = imageWidth * scale;
  const height = imageHeight * scale;
  return { x: (boxWidth - width) / 2, y: (boxHeight - height) / 2, width, height };
}

/**
 * The widths of `passes` box blurs, each odd, whose succession approximates a Gaussian blur of
 * deviation `sigma` (some boxes one size, the rest the next odd size up).
 */
export function boxWidthsForGauss(sigma: number, passes = 3): number[] {
  if (!(sigma > 0)) return [];
  const ideal = Math.sqrt((12 * sigma * sigma) / passes + 1);
  let lower = Math.floor(ideal);
  if (lower % 2 === 0) lower -= 1;
  const upper = lower + 2;
  const lowerCount = Math.round((12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4 * lower - 4));
  return Array.from({ length: passes }, (_, i) => (i < lowerCount ? lower : upper));
}

// One box pass along rows (step 4, `span` pixels a line) or columns; the image's edge pixels
// stand for whatever lies beyond it, as the wall's own edge continues past the window's.
function boxPass(from: Float32Array, to: Float32Array, lines: number, span: number, lineStride: number, step: number, radius: number): void {
  const count = 2 * radius + 1;
  for (let line = 0; line < lines; line++) {
    const base = line * lineStride;
    const last = base + (span - 1) * step;
    for (let c = 0; c < 4; c++) {
      let sum = 0;
      for (let k = -radius; k <= radius; k++) sum += from[base + Math.min(span - 1, Math.max(0, k)) * step + c] as number;
      for (let i = 0; i < span; i++) {
        to[base + i * step + c] = sum / count;
        const leaving = i - radius;
        const entering = i + radius + 1;
        const added = from[entering < span ? base + entering * step + c : last + c] as number;
        const dropped = from[leaving > 0 ? base + leaving * step + c : base + c] as number;
        sum += added - dropped;
      }
    }
  }
}

/**
 * Blurs RGBA pixels in place with a Gaussian of deviation `sigma` (in pixels, edges continued),
 * then scales their saturation as the CSS `saturate()` filter does.
 */
export function frostPixels(pixels: Uint8ClampedArray, width: number, height: number, sigma: number, saturation: number): void {
  if (width <= 0 || height <= 0 || pixels.length < width * height * 4) return;
  const a = Float32Array.from(pixels.subarray(0, width * height * 4));
  const b = new Float32Array(a.length);
  for (const boxWidth of boxWidthsForGauss(sigma)) {
    const radius = (boxWidth - 1) / 2;
    boxPass(a, b, height, width, width * 4, 4, radius);
    boxPass(b, a, width, height, 4, width * 4, radius);
  }
  // CSS saturate(): each channel moves from the pixel's luminance by the factor.
  for (let i = 0; i < width * height * 4; i += 4) {
    const r = a[i] ?? 0;
    const g = a[i + 1] ?? 0;
    const bl = a[i + 2] ?? 0;
    const grey = (1 - saturation) * (0.213 * r + 0.715 * g + 0.072 * bl);
    pixels[i] = saturation * r + grey;
    pixels[i + 1] = saturation * g + grey;
    pixels[i + 2] = saturation * bl + grey;
    pixels[i + 3] = a[i + 3] ?? 0;
  }
}

/**
 * The frosted wall for a window of `width` × `height` CSS pixels, as an image address for a
 * background; null where the page cannot draw into a canvas. Fails when the picture cannot be
 * loaded.
 */
export async function renderFrost(url: string, width: number, height: number): Promise<string | null> {
  if (typeof Image !== "function" || typeof document === "undefined") return null;
  const image = new Image();
  image.src = url;
  if (typeof image.decode !== "function") return null;
  await image.decode();
  if (image.naturalWidth === 0 || image.naturalHeight === 0) return null;
  const w = Math.max(1, Math.round(width * frostScale));
  const h = Math.max(1, Math.round(height * frostScale));
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (context === null) return null;
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  const at = coverPlacement(image.naturalWidth, image.naturalHeight, w, h);
  context.drawImage(image, at.x, at.y, at.width, at.height);
  const data = context.getImageData(0, 0, w, h);
  frostPixels(data.data, w, h, frostBlurPx * frostScale, frostSaturation);
  context.putImageData(data, 0, 0);
  return canvas.toDataURL("image/png");
}
