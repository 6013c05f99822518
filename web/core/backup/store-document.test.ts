import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { makeOccurrence, makeTask, type Occurrence } from "../model";
import { changeState, changeSync, randomData, seeded, type Rand } from "../test-states";
import { runSliced } from "../slices";
import { buildingStoreDocument, buildStoreDocument, sameStoreContent, storeDocumentText, type StoreContent } from "./store-document";
import type { SyncState } from "./sync-section";

// The data file's text by its definition: the document object in compact JSON.
function plainDocument({ state, sync }: StoreContent, exportedAt: number): string {
  return JSON.stringify({
    schemaVersion: 2,
    exportedAt,
    deviceName: "Mac",
    tasks: state.tasks.map(makeTask),
    occurrences: state.occurrences.map(makeOccurrence),
    kv: state.kv.map((e) => ({ key: e.key, value: e.value })),
    sync,
  });
}

// Whether the bytes are exactly the UTF-8 of the text (a deep compare of megabytes would crawl).
const isUtf8Of = (bytes: Uint8Array, text: string): boolean => Buffer.from(bytes).equals(Buffer.from(text, "utf8"));

/** A content and the versions that successive changes of records, settings and clocks make of it. */
function history(rand: Rand, size: number, steps: number): StoreContent[] {
  const versions: StoreContent[] = [randomData(rand, size)];
  for (let i = 0; i < steps; i++) {
    const { state, sync } = versions.at(-1)!;
    const next = rand() < 0.6 ? { state: changeState(rand, state), sync } : { state, sync: changeSync(rand, sync, state) };
    versions.push(rand() < 0.15 ? versions.at(-1)! : next);
  }
  return versions;
}

describe("the data file's text", () => {
  it("is the document's compact JSON, byte for byte, through long runs of changes on large states", () => {
    fc.assert(
      fc.property(fc.integer(), fc.integer({ min: 0, max: 1500 }), (seed, size) => {
        const versions = history(seeded(seed), size, 30);
        for (const v of versions) expect(buildStoreDocument(v.state, v.sync, 7)).toBe(plainDocument(v, 7));
        // Older versions again, after their kept segments were replaced by newer ones.
        for (const v of versions.slice(0, 5)) expect(buildStoreDocument(v.state, v.sync, 8)).toBe(plainDocument(v, 8));
        // The bytes written to disk, most of them kept with pieces that earlier versions encoded.
        for (const v of [...versions, ...versions.slice(0, 5)]) expect(isUtf8Of(storeDocumentText(v.state, v.sync, 7).utf8(), plainDocument(v, 7))).toBe(true);
        // The texts again, now read back from the bytes the kept pieces hold instead.
        for (const v of versions.slice(-5)) expect(buildStoreDocument(v.state, v.sync, 7)).toBe(plainDocument(v, 7));
      }),
      { numRuns: 8 },
    );
  });

  it.each([
    ["keys in another order", (s: SyncState) => Object.fromEntries(Object.entries(s).reverse())],
    ["a key more", (s: SyncState) => ({ ...s, extra: 1 })],
    ["a key less", (s: SyncState) => ({ ...s, seeded: undefined })],
  ] as const)("a sync section with %s is written as JSON.stringify writes it", (_name, odd) => {
    const content = randomData(seeded(9), 20);
    const oddContent = { ...content, sync: odd(content.sync) as unknown as SyncState };
    expect(buildStoreDocument(oddContent.state, oddContent.sync, 1)).toBe(plainDocument(oddContent, 1));
    expect(sameStoreContent(content, oddContent)).toBe(plainDocument(content, 1) === plainDocument(oddContent, 1));
  });

  it.each([
    ["its flags in the other order", (o: Occurrence) => ({ ...o, isNote: true, reminderCancelled: false })],
    ["its keys reversed", (o: Occurrence) => Object.fromEntries(Object.entries({ ...o, isNote: false }).reverse())],
    ["a key more", (o: Occurrence) => ({ ...o, colour: "red" })],
    ["a key left undefined", (o: Occurrence) => ({ ...o, reminderCancelled: undefined })],
  ] as const)("an occurrence held with %s is written in its canonical form", (_name, odd) => {
    const content = randomData(seeded(4), 30);
    const state = { ...content.state, occurrences: content.state.occurrences.map((o) => odd(o) as unknown as Occurrence) };
    expect(buildStoreDocument(state, content.sync, 1)).toBe(plainDocument({ state, sync: content.sync }, 1));
  });

  it("grows by one record at a time without losing a byte", () => {
    const rand = seeded(3);
    let content = randomData(rand, 5);
    for (let i = 0; i < 700; i++) {
      content = { ...content, state: changeState(rand, content.state) };
      const text = storeDocumentText(content.state, content.sync, 1);
      expect(text.text()).toBe(plainDocument(content, 1));
      expect(isUtf8Of(text.utf8(), plainDocument(content, 1))).toBe(true);
      expect(text.length).toBe(plainDocument(content, 1).length);
    }
  });
});

describe("the data file's text built in slices", () => {
  it("is the same text, also when other versions are built while it pauses", async () => {
    const versions = history(seeded(11), 1200, 12);
    let pauses = 0;
    let other = 0;
    const slicer = {
      elapsed: () => 0,
      budgetMs: 0,
      // Each turn of the page builds another version at once, over the same kept pieces.
      pause: async () => {
        pauses++;
        const v = versions[other++ % versions.length]!;
        buildStoreDocument(v.state, v.sync, 9);
      },
    };
    for (const v of [...versions, ...versions.slice(0, 4)]) {
      const text = await runSliced(buildingStoreDocument(v.state, v.sync, 7), slicer);
      expect(isUtf8Of(await runSliced(text.encoding(), slicer), plainDocument(v, 7))).toBe(true);
      expect(text.text()).toBe(plainDocument(v, 7));
    }
    expect(pauses).toBeGreaterThan(versions.length);
  });
});

describe("sameStoreContent", () => {
  it("decides exactly as comparing the texts would, for every pair of versions", () => {
    // Pairs of different objects with the same text: the cases where identity alone cannot decide.
    let equalButNew = 0;
    fc.assert(
      fc.property(fc.integer(), fc.integer({ min: 0, max: 60 }), (seed, size) => {
        const versions = history(seeded(seed), size, 14);
        const texts = versions.map((v) => plainDocument(v, 0));
        for (let i = 0; i < versions.length; i++) {
          for (let j = 0; j < versions.length; j++) {
            const want = texts[i] === texts[j];
            if (want && versions[i] !== versions[j]) equalButNew++;
            expect(sameStoreContent(versions[i]!, versions[j]!)).toBe(want);
          }
        }
      }),
      { numRuns: 200 },
    );
    expect(equalButNew).toBeGreaterThan(100);
  });
});
