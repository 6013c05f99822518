// The brand's star glyph, in the accent colour and slightly turned.

export function BrandStar({ size = 20 }: { size?: number }) {
  return (
    <span className="brand-star" aria-hidden="true" style={{ fontSize: size }}>
      ✦
    </span>
  );
}
