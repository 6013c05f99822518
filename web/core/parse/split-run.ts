// Finding a run of day words or clock times joined by "and"-words, and writing one copy of the
// line per token of the run. Shared by the Chinese and the English splitter.

export interface SplitToken {
  /** The token as it is written into its copy of the line, inherited prefix included. */
  text: string;
  start: number;
  end: number;
}

export interface TokenRun {
  tokens: SplitToken[];
  start: number;
  end: number;
}

/** The token that starts exactly at `index`, given the token before it in the run (if any). */
export type TokenReader = (text: string, index: number, previous: SplitToken | null) => SplitToken | null;

/** The end of a joiner that starts exactly at `index`, or null. */
export type JoinerReader = (text: string, index: number) => number | null;

/** A reader for a sticky pattern: the end of its match at `index`, or null. */
export function stickyEnd(re: RegExp): JoinerReader {
  return (text, index) => {
    re.lastIndex = index;
    const m = re.exec(text);
    return m === null ? null : index + m[0].length;
  };
}

/** The first run of two or more tokens, or null. */
export function findTokenRun(text: string, tokenAt: TokenReader, joinerAt: JoinerReader, allowAdjacent: boolean): TokenRun | null {
  let i = 0;
  while (i < text.length) {
    const first = tokenAt(text, i, null);
    if (first === null) {
      i++;
      continue;
    }
    const tokens = [first];
    let end = first.end;
    for (;;) {
      const joined = joinerAt(text, end);
      if (joined === null && !allowAdjacent) break;
      const next = tokenAt(text, joined ?? end, tokens[tokens.length - 1] ?? null);
      if (next === null) break;
      tokens.push(next);
      end = next.end;
    }
    if (tokens.length >= 2) return { tokens, start: first.start, end };
    i = Math.max(first.end, i + 1);
  }
  return null;
}

/** One copy of the line per token: the text before the run, the token, the text after it. */
export function expandRun(text: string, run: TokenRun, dropAfter: RegExp | null): string[] {
  let rest = text.slice(run.end);
  if (dropAfter !== null) rest = rest.replace(dropAfter, "");
  const lead = text.slice(0, run.start);
  return run.tokens.map((t) => lead + t.text + rest);
}

export function hasRepeatedToken(run: TokenRun): boolean {
  return new Set(run.tokens.map((t) => t.text)).size !== run.tokens.length;
}
