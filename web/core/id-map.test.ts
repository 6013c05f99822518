import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { IdMap } from "./id-map";

// Keys a record id may be: ordinary ids, array indices (listed first by a JSON object), numbers
// that are not array indices, and names an ordinary object would inherit.
const specialKeys = ["0", "7", "10", "4294967294", "4294967295", "01", "-1", "1.5", "__proto__", "constructor", "toString", ""];
const keyArb = fc.oneof(
  { weight: 6, arbitrary: fc.integer({ min: 0, max: 1500 }).map((n) => `id-${n}`) },
  { weight: 1, arbitrary: fc.constantFrom(...specialKeys) },
  { weight: 1, arbitrary: fc.integer({ min: 0, max: 40 }).map(String) },
);
type Op = { kind: "set"; key: string; value: { v: number } } | { kind: "delete"; key: string };
const opArb: fc.Arbitrary<Op> = fc.oneof(
  {
    weight: 4,
    arbitrary: fc.record({ kind: fc.constant("set" as const), key: keyArb, value: fc.integer({ min: 0, max: 9 }).map((v) => ({ v })) }),
  },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant("delete" as const), key: keyArb }) },
);
/** Batches of changes; the first is large enough to fill several segments. */
const batchesArb = fc.tuple(fc.array(opArb, { minLength: 600, maxLength: 1500 }), fc.array(fc.array(opArb, { maxLength: 40 }), { maxLength: 8 }));

type Plain = Record<string, { v: number }>;

function applyPlain(object: Plain, ops: readonly Op[]): Plain {
  const next = Object.create(null) as Plain;
  for (const key of Object.keys(object)) next[key] = object[key]!;
  for (const op of ops) {
    if (op.kind === "set") next[op.key] = op.value;
    else delete next[op.key];
  }
  return next;
}

function applyMap(map: IdMap<{ v: number }>, ops: readonly Op[]): IdMap<{ v: number }> {
  const editor = map.edit();
  for (const op of ops) {
    if (op.kind === "set") editor.set(op.key, op.value);
    else editor.delete(op.key);
  }
  return editor.done();
}

describe("IdMap", () => {
  it("reads, iterates and serialises as a plain object given the same changes, and old versions never change", () => {
    fc.assert(
      fc.property(batchesArb, ([first, rest]) => {
        const versions: [IdMap<{ v: number }>, Plain][] = [[IdMap.empty(), Object.create(null) as Plain]];
        for (const ops of [first, ...rest]) {
          const [map, plain] = versions.at(-1)!;
          versions.push([applyMap(map, ops), applyPlain(plain, ops)]);
        }
        for (const [map, plain] of versions) {
          const text = JSON.stringify(plain);
          expect(map.jsonText()).toBe(text);
          expect(JSON.stringify(map)).toBe(text);
          expect([...map.keys()]).toEqual(Object.keys(plain));
          expect(map.size).toBe(Object.keys(plain).length);
          for (const key of specialKeys) expect(map.get(key)).toBe(Object.hasOwn(plain, key) ? plain[key] : undefined);
        }
        // Whether the keys, set in their order on an empty map, give exactly this map's keys.
        for (const [map] of versions) {
          const own = [...map.keys()];
          for (const keys of [own, [...own].reverse(), own.slice(1), [...own, own[0] ?? "x"], [...own.filter((k) => /^\d+$/.test(k)).reverse(), ...own.filter((k) => !/^\d+$/.test(k))]]) {
            const built = [...IdMap.from(keys.map((k) => [k, 0] as const)).keys()];
            expect(map.hasKeysInOrder(keys)).toBe(keys.length === map.size && JSON.stringify(built) === JSON.stringify(own));
          }
        }
        // The text comparison without serialising decides as comparing the texts does.
        for (const [a] of versions) {
          for (const [b] of versions) expect(IdMap.sameText(a, b)).toBe(a.jsonText() === b.jsonText());
        }
      }),
      { numRuns: 40 },
    );
  });

  it.each([
    ["equal values in new objects", (m: IdMap<{ v: number }>) => m.set("id-3", { v: 3 }), true],
    ["one value changed", (m: IdMap<{ v: number }>) => m.set("id-3", { v: 4 }), false],
    ["a key deleted and set again moves it last", (m: IdMap<{ v: number }>) => m.delete("id-3").set("id-3", { v: 3 }), false],
    ["a key deleted", (m: IdMap<{ v: number }>) => m.delete("id-700"), false],
    ["a deleted key and a new one in its place", (m: IdMap<{ v: number }>) => m.delete("id-999").set("new", { v: 999 }), false],
    ["rebuilt from the same entries", (m: IdMap<{ v: number }>) => IdMap.from([...m.entries()].map(([k, v]) => [k, { ...v }] as const)), true],
  ] as const)("sameText: %s", (_name, change, same) => {
    const map = IdMap.from(Array.from({ length: 1000 }, (_, i) => [`id-${i}`, { v: i }] as const));
    expect(IdMap.sameText(map, change(map))).toBe(same);
  });

  it("finds every key while its index grows in one batch and across versions", () => {
    const plain = Object.create(null) as Record<string, number>;
    const editor = IdMap.empty<number>().edit();
    for (let i = 0; i < 9000; i++) {
      editor.set(`k${i}`, i);
      plain[`k${i}`] = i;
    }
    let map = editor.done();
    for (let i = 0; i < 9000; i += 3) {
      map = map.delete(`k${i}`);
      delete plain[`k${i}`];
    }
    map = map.set("k0", -1);
    plain["k0"] = -1;
    expect(map.jsonText()).toBe(JSON.stringify(plain));
    for (let i = 0; i < 9000; i++) expect(map.get(`k${i}`)).toBe(plain[`k${i}`]);
  });

  it("refuses to be used after done, so a published version cannot change", () => {
    const editor = IdMap.empty<number>().edit();
    editor.set("a", 1);
    const map = editor.done();
    expect(() => editor.set("b", 2)).toThrow();
    expect(map.toJSON()).toEqual({ a: 1 });
  });
});
