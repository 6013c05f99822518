export declare const iconNames: readonly string[];
export interface GeneratedGlyph {
  viewBox: string;
  markup: string;
}
export declare function glyphOf(name: string, svgText: string): GeneratedGlyph;
export declare function tableSource(glyphs: readonly (GeneratedGlyph & { name: string })[]): string;
