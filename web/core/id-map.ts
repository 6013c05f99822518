// A persistent map from ids to values that iterates and serialises exactly as a plain JSON
// object given the same assignments would: keys that are array indices first, in numeric
// order, then the others in the order they were first set (setting a key again keeps its
// place; one deleted and set again goes last). That order is what the data file holds, so a
// map read from the file and written back gives the same text.
//
// Versions share everything they did not change. The entries sit in segments of a fixed size,
// in order; an index of small buckets finds a key's place. A change copies one segment and at
// most one bucket, so changing one clock of a 50,000-entry map costs a few hundred steps
// instead of a copy of the whole map, and the JSON text of every untouched segment is kept.

import { KeptText, PieceText, type Piece } from "./piece-text";
import { runAtOnce, type Slices } from "./slices";

const segmentSize = 256;
/** Average keys per index bucket before the index grows. */
const bucketLoad = 32;
const minBuckets = 16;

const hole: unique symbol = Symbol("hole");
type Slot<T> = T | typeof hole;

interface Segment<T> {
  /** Keys of the slots, in order; a deleted slot keeps its key but holds `hole`. */
  keys: string[];
  values: Slot<T>[];
  /** The JSON text of the live entries ("k":v joined by commas), once asked for. */
  kept: KeptText | undefined;
}

/** Where a key lives: its segment's number times the segment size, plus its slot. */
type Bucket = Map<string, number>;

interface IntEntry<T> {
  key: string;
  num: number;
  value: T;
}

/** Whether a key is an array index, which a JSON object lists before every other key. */
function isArrayIndex(key: string): boolean {
  const first = key.charCodeAt(0);
  if (!(first >= 48 && first <= 57) || key.length > 10) return false;
  if (first === 48) return key.length === 1;
  for (let i = 1; i < key.length; i++) {
    const c = key.charCodeAt(i);
    if (c < 48 || c > 57) return false;
  }
  return Number(key) <= 4_294_967_294;
}

function hashOf(key: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < key.length; i++) {
    h ^= key.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return h >>> 0;
}

function bucketCountFor(size: number): number {
  let n = minBuckets;
  while (n * bucketLoad < size) n *= 4;
  return n;
}

function entryText(key: string, value: unknown): string | undefined {
  const text = JSON.stringify(value);
  return text === undefined ? undefined : `${JSON.stringify(key)}:${text}`;
}

function segmentPiece<T>(segment: Segment<T>): KeptText {
  if (segment.kept === undefined) {
    const parts: string[] = [];
    for (let i = 0; i < segment.keys.length; i++) {
      const value = segment.values[i]!;
      if (value === hole) continue;
      const text = entryText(segment.keys[i]!, value);
      if (text !== undefined) parts.push(text);
    }
    segment.kept = new KeptText(parts.join(","));
  }
  return segment.kept;
}

/** The index of the first entry whose number is not below `num`. */
function intPosition<T>(ints: readonly IntEntry<T>[], num: number): number {
  let lo = 0;
  let hi = ints.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (ints[mid]!.num < num) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function sameValueText(a: unknown, b: unknown): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

type MapParts<T> = [segments: readonly Segment<T>[], buckets: readonly (Bucket | undefined)[], ints: readonly IntEntry<T>[], size: number];

let makeMap: <T>(...parts: MapParts<T>) => IdMap<T>;

export class IdMap<T> {
  static {
    makeMap = (...parts) => new IdMap(...parts);
  }

  private constructor(
    private readonly segments: readonly Segment<T>[],
    private readonly buckets: readonly (Bucket | undefined)[],
    private readonly ints: readonly IntEntry<T>[],
    /** The number of entries. */
    readonly size: number,
  ) {}

  private static readonly emptyMap = new IdMap<never>([], new Array<undefined>(minBuckets).fill(undefined), [], 0);

  static empty<T>(): IdMap<T> {
    return IdMap.emptyMap as IdMap<T>;
  }

  /** An editor over an empty map whose index is sized for about `expected` entries from the start. */
  static builder<T>(expected: number): IdMapEditor<T> {
    return new IdMapEditor<T>([], new Array<undefined>(bucketCountFor(expected)).fill(undefined), [], 0);
  }

  /** A map holding the entries as successive assignments would leave a plain object. */
  static from<T>(entries: Iterable<readonly [string, T]>): IdMap<T> {
    const list = Array.isArray(entries) ? (entries as readonly (readonly [string, T])[]) : [...entries];
    const editor = IdMap.builder<T>(list.length);
    for (const [key, value] of list) editor.set(key, value);
    return editor.done();
  }

  /** The entries of a plain object, in its own order. */
  static fromObject<T>(object: Readonly<Record<string, T>>): IdMap<T> {
    return IdMap.from(Object.keys(object).map((key) => [key, object[key]!] as const));
  }

  get(key: string): T | undefined {
    return lookup(this.segments, this.buckets, this.ints, key);
  }

  has(key: string): boolean {
    return this.get(key) !== undefined;
  }

  /**
   * Whether the map holds exactly these keys, in the order that setting them one after the
   * other on an empty map would give.
   */
  hasKeysInOrder(keys: readonly string[]): boolean {
    if (keys.length !== this.size) return false;
    const indices: number[] = [];
    const slot = new Cursor(this.segments);
    for (const key of keys) {
      if (isArrayIndex(key)) {
        indices.push(Number(key));
        continue;
      }
      slot.skipHoles();
      if (slot.done() || slot.key() !== key) return false;
      slot.advance();
    }
    slot.skipHoles();
    if (!slot.done() || indices.length !== this.ints.length) return false;
    indices.sort((a, b) => a - b);
    return indices.every((num, i) => this.ints[i]!.num === num);
  }

  /** A version with one entry set. */
  set(key: string, value: T): IdMap<T> {
    const editor = this.edit();
    editor.set(key, value);
    return editor.done();
  }

  /** A version without the key. */
  delete(key: string): IdMap<T> {
    if (!this.has(key)) return this;
    const editor = this.edit();
    editor.delete(key);
    return editor.done();
  }

  /** Starts a batch of changes; `done` answers the new version and leaves this one as it was. */
  edit(): IdMapEditor<T> {
    return new IdMapEditor(this.segments, this.buckets, this.ints, this.size);
  }

  *entries(): IterableIterator<[string, T]> {
    for (const e of this.ints) yield [e.key, e.value];
    for (const segment of this.segments) {
      for (let i = 0; i < segment.keys.length; i++) {
        const value = segment.values[i]!;
        if (value !== hole) yield [segment.keys[i]!, value];
      }
    }
  }

  *keys(): IterableIterator<string> {
    for (const [key] of this.entries()) yield key;
  }

  /** The plain object this map stands for, without a prototype, in the map's order. */
  toJSON(): Record<string, T> {
    const object = Object.create(null) as Record<string, T>;
    for (const [key, value] of this.entries()) object[key] = value;
    return object;
  }

  /**
   * Appends the map's JSON text to `out` in pieces, from the kept text of every untouched
   * segment: joined, exactly `JSON.stringify(this.toJSON())`.
   */
  writeJson(out: Piece[]): void {
    runAtOnce(this.writingJson(out));
  }

  /** `writeJson`, pausing after every segment whose text had to be made. */
  *writingJson(out: Piece[]): Slices<void> {
    out.push("{");
    let first = true;
    const put = (piece: Piece): void => {
      if (!first) out.push(",");
      out.push(piece);
      first = false;
    };
    for (const e of this.ints) {
      const text = entryText(e.key, e.value);
      if (text !== undefined) put(text);
    }
    for (const segment of this.segments) {
      const made = segment.kept === undefined;
      const piece = segmentPiece(segment);
      if (piece.length !== 0) put(piece);
      if (made) yield;
    }
    out.push("}");
  }

  /** Exactly `JSON.stringify(this.toJSON())`. */
  jsonText(): string {
    const out: Piece[] = [];
    this.writeJson(out);
    return new PieceText(out).text();
  }

  /**
   * Whether the two maps have the same JSON text, decided without writing it: shared segments
   * are passed over whole, and only values that are not the same object are serialised.
   */
  static sameText<T>(a: IdMap<T>, b: IdMap<T>): boolean {
    if (a === b) return true;
    if (a.size !== b.size || a.ints.length !== b.ints.length) return false;
    for (let i = 0; i < a.ints.length; i++) {
      if (a.ints[i]!.key !== b.ints[i]!.key || !sameValueText(a.ints[i]!.value, b.ints[i]!.value)) return false;
    }
    const x = new Cursor(a.segments);
    const y = new Cursor(b.segments);
    for (;;) {
      x.skipHoles();
      y.skipHoles();
      if (x.atSegmentStart() && y.atSegmentStart() && x.segment() !== undefined && x.segment() === y.segment()) {
        x.nextSegment();
        y.nextSegment();
        continue;
      }
      const done = x.done();
      if (done || y.done()) return done && y.done();
      if (x.key() !== y.key() || !sameValueText(x.value(), y.value())) return false;
      x.advance();
      y.advance();
    }
  }
}

/** A walk over the slots of a list of segments. */
class Cursor<T> {
  private s = 0;
  private i = 0;
  constructor(private readonly segments: readonly Segment<T>[]) {}
  segment(): Segment<T> | undefined {
    return this.segments[this.s];
  }
  atSegmentStart(): boolean {
    return this.i === 0;
  }
  nextSegment(): void {
    this.s++;
    this.i = 0;
  }
  /** Moves to the next live slot, or past the end. */
  skipHoles(): void {
    for (;;) {
      const segment = this.segments[this.s];
      if (segment === undefined) return;
      if (this.i >= segment.keys.length) {
        this.nextSegment();
        continue;
      }
      if (segment.values[this.i] !== hole) return;
      this.i++;
    }
  }
  done(): boolean {
    return this.s >= this.segments.length;
  }
  key(): string {
    return this.segments[this.s]!.keys[this.i]!;
  }
  value(): T {
    return this.segments[this.s]!.values[this.i] as T;
  }
  advance(): void {
    this.i++;
  }
}

function lookup<T>(
  segments: readonly Segment<T>[],
  buckets: readonly (Bucket | undefined)[],
  ints: readonly IntEntry<T>[],
  key: string,
): T | undefined {
  if (isArrayIndex(key)) {
    const num = Number(key);
    const e = ints[intPosition(ints, num)];
    return e !== undefined && e.num === num ? e.value : undefined;
  }
  const at = buckets[hashOf(key) & (buckets.length - 1)]?.get(key);
  if (at === undefined) return undefined;
  const value = segments[Math.floor(at / segmentSize)]!.values[at % segmentSize]!;
  return value === hole ? undefined : value;
}

/**
 * A batch of changes over one version. Segments, buckets and the index-key list are copied the
 * first time the batch touches them and changed in place after that; the version it started
 * from never sees a change. Unusable after `done`.
 */
export class IdMapEditor<T> {
  private segments: Segment<T>[];
  private buckets: (Bucket | undefined)[];
  private ints: IntEntry<T>[];
  private readonly ownSegments = new Set<number>();
  private readonly ownBuckets = new Set<number>();
  private ownInts = false;
  private finished = false;

  constructor(
    segments: readonly Segment<T>[],
    buckets: readonly (Bucket | undefined)[],
    ints: readonly IntEntry<T>[],
    private size: number,
  ) {
    // Only the arrays of pointers are copied here, a few hundred entries at most for the data
    // sets this holds; what they point at is copied on first change.
    this.segments = [...segments];
    this.buckets = [...buckets];
    this.ints = ints as IntEntry<T>[];
  }

  private check(): void {
    if (this.finished) throw new Error("IdMapEditor used after done()");
  }

  get(key: string): T | undefined {
    this.check();
    return lookup(this.segments, this.buckets, this.ints, key);
  }

  has(key: string): boolean {
    return this.get(key) !== undefined;
  }

  private ownSegment(s: number): Segment<T> {
    const segment = this.segments[s]!;
    if (this.ownSegments.has(s)) {
      segment.kept = undefined;
      return segment;
    }
    const copy: Segment<T> = { keys: [...segment.keys], values: [...segment.values], kept: undefined };
    this.segments[s] = copy;
    this.ownSegments.add(s);
    return copy;
  }

  private ownBucket(b: number): Bucket {
    let bucket = this.buckets[b];
    if (bucket === undefined || !this.ownBuckets.has(b)) {
      bucket = new Map(bucket);
      this.buckets[b] = bucket;
      this.ownBuckets.add(b);
    }
    return bucket;
  }

  private ownIntList(): IntEntry<T>[] {
    if (!this.ownInts) {
      this.ints = [...this.ints];
      this.ownInts = true;
    }
    return this.ints;
  }

  set(key: string, value: T): void {
    this.check();
    if (isArrayIndex(key)) {
      const num = Number(key);
      const ints = this.ownIntList();
      const p = intPosition(ints, num);
      if (ints[p] !== undefined && ints[p].num === num) {
        ints[p] = { key, num, value };
      } else {
        ints.splice(p, 0, { key, num, value });
        this.size++;
      }
      return;
    }
    const b = hashOf(key) & (this.buckets.length - 1);
    const at = this.buckets[b]?.get(key);
    if (at !== undefined) {
      this.ownSegment(Math.floor(at / segmentSize)).values[at % segmentSize] = value;
      return;
    }
    let s = this.segments.length - 1;
    let segment: Segment<T>;
    if (s < 0 || this.segments[s]!.keys.length >= segmentSize) {
      segment = { keys: [], values: [], kept: undefined };
      this.segments.push(segment);
      s++;
      this.ownSegments.add(s);
    } else {
      segment = this.ownSegment(s);
    }
    segment.keys.push(key);
    segment.values.push(value);
    this.ownBucket(b).set(key, s * segmentSize + segment.keys.length - 1);
    this.size++;
    if (this.size > this.buckets.length * bucketLoad) this.reindex();
  }

  delete(key: string): void {
    this.check();
    if (isArrayIndex(key)) {
      const num = Number(key);
      const p = intPosition(this.ints, num);
      if (this.ints[p] === undefined || this.ints[p].num !== num) return;
      this.ownIntList().splice(p, 1);
      this.size--;
      return;
    }
    const b = hashOf(key) & (this.buckets.length - 1);
    const at = this.buckets[b]?.get(key);
    if (at === undefined) return;
    this.ownSegment(Math.floor(at / segmentSize)).values[at % segmentSize] = hole;
    this.ownBucket(b).delete(key);
    this.size--;
  }

  /** A larger index, built anew; its buckets are this batch's own. */
  private reindex(): void {
    const buckets: (Bucket | undefined)[] = new Array<undefined>(bucketCountFor(this.size)).fill(undefined);
    const mask = buckets.length - 1;
    this.segments.forEach((segment, s) => {
      segment.keys.forEach((key, i) => {
        if (segment.values[i] === hole) return;
        const b = hashOf(key) & mask;
        (buckets[b] ??= new Map()).set(key, s * segmentSize + i);
      });
    });
    this.buckets = buckets;
    this.ownBuckets.clear();
    buckets.forEach((bucket, b) => bucket !== undefined && this.ownBuckets.add(b));
  }

  done(): IdMap<T> {
    this.check();
    this.finished = true;
    return makeMap(this.segments, this.buckets, this.ints, this.size);
  }
}
