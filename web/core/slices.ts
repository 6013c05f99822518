// Work that can be cut into slices: a generator that yields between pieces of it and returns
// its result. Run at once, or a slice at a time with the page taking its turn in between.

export type Slices<T> = Generator<void, T, void>;

/** How a long piece of work shares the page: how long one slice may hold it, and the turn. */
export interface Slicer {
  /** A steady clock in milliseconds. */
  elapsed(): number;
  budgetMs: number;
  /** Resolves after the page has had its turn. */
  pause(): Promise<void>;
}

/** Runs the work to its end without a pause. */
export function runAtOnce<T>(work: Slices<T>): T {
  for (;;) {
    const next = work.next();
    if (next.done === true) return next.value;
  }
}

/** Runs the work, pausing whenever a slice has held the page for the slicer's budget. */
export async function runSliced<T>(work: Slices<T>, slicer: Slicer): Promise<T> {
  let start = slicer.elapsed();
  for (;;) {
    const next = work.next();
    if (next.done === true) return next.value;
    if (slicer.elapsed() - start >= slicer.budgetMs) {
      await slicer.pause();
      start = slicer.elapsed();
    }
  }
}

/** Exactly `JSON.stringify(items)` for a list of plain records, a few hundred records at a time. */
export function* jsonArrayText(items: readonly object[], perPiece = 500): Slices<string> {
  const pieces: string[] = [];
  for (let i = 0; i < items.length; i += perPiece) {
    pieces.push(JSON.stringify(items.slice(i, i + perPiece)).slice(1, -1));
    yield;
  }
  return `[${pieces.join(",")}]`;
}
