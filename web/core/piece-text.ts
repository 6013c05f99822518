// A long text held as the pieces it was put together from, readable as one string or as its
// UTF-8 bytes. The data file is written as bytes, and encoding its whole text on every save
// would cost about 10 ns a character on the page's thread (the text is 16-bit as soon as one
// character lies outside Latin-1): 170 ms for a 17 MB file. Its kept pieces, the segments of
// its lists and maps, are shared by every version that did not change them, so each keeps its
// bytes once made, and a save after a small change encodes the few pieces it made anew and
// copies the rest.

import { runAtOnce, type Slices } from "./slices";

/**
 * A piece kept between versions of a text. Its text never changes. Once its bytes are made they
 * are all it keeps: a text of mostly ASCII held twice, as a 16-bit string beside its UTF-8, costs
 * three times the file's size in memory, and only the save reads a kept piece often. The text
 * is decoded again on the rare read that needs it.
 */
export class KeptText {
  /** The text's length in UTF-16 code units. */
  readonly length: number;
  private plain: string | undefined;
  private encoded: Uint8Array | undefined;

  constructor(text: string) {
    this.plain = text;
    this.length = text.length;
  }

  get text(): string {
    return this.plain ?? decoder.decode(this.encoded);
  }

  /** Whether its bytes have been made. */
  get hasBytes(): boolean {
    return this.encoded !== undefined;
  }

  get bytes(): Uint8Array {
    if (this.encoded === undefined) {
      this.encoded = encoder.encode(this.plain);
      this.plain = undefined;
    }
    return this.encoded;
  }
}

export type Piece = string | KeptText;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

const textOf = (piece: Piece): string => (typeof piece === "string" ? piece : piece.text);

const bytesOf = (piece: Piece): Uint8Array => (typeof piece === "string" ? encoder.encode(piece) : piece.bytes);

export class PieceText {
  /** The text's length in UTF-16 code units, as a string's `length`. */
  readonly length: number;
  private joined: string | undefined;
  private encoded: Uint8Array | undefined;

  constructor(private readonly pieces: readonly Piece[]) {
    let length = 0;
    for (const piece of pieces) length += piece.length;
    this.length = length;
  }

  /** The whole text, joined once. */
  text(): string {
    this.joined ??= this.pieces.map(textOf).join("");
    return this.joined;
  }

  /** The UTF-8 bytes of the text: `new TextEncoder().encode(this.text())`, made once. */
  utf8(): Uint8Array {
    return this.encoded ?? runAtOnce(this.encoding());
  }

  /** `utf8`, pausing after every kept piece whose bytes had to be made. */
  *encoding(): Slices<Uint8Array> {
    if (this.encoded !== undefined) return this.encoded;
    const parts: Uint8Array[] = [];
    let size = 0;
    for (const piece of this.pieces) {
      const made = typeof piece !== "string" && !piece.hasBytes;
      const bytes = bytesOf(piece);
      parts.push(bytes);
      size += bytes.length;
      if (made) yield;
    }
    const out = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
    this.encoded = out;
    return out;
  }
}
