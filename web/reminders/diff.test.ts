import { describe, expect, it } from "vitest";
import { diffRequests } from "./diff";
import { desiredRequests } from "./desired";
import { at, dateOnlyOcc, occ, state, task } from "./test-fixtures";

const T = at(8);
const s = state([task("t1"), task("t2")], [occ("o1", "t1", at(10)), occ("o2", "t1", at(11)), dateOnlyOcc("o3", "t2", 1)]);
const wanted = desiredRequests(s, T);
const [r1, r2, digest] = wanted.map((r) => r.id) as [string, string, string];

describe("diffRequests", () => {
  it("adds what is wanted and not pending, removes own ids nobody wants, in their orders", () => {
    const pending = ["mrl.x.1.0", "calendar.42", r2, "mrl.day-digest.1.old", "mrl.o1.999.0"];
    expect(diffRequests(wanted, pending, T)).toEqual({
      add: [wanted[0], wanted[2]],
      remove: ["mrl.x.1.0", "mrl.day-digest.1.old", "mrl.o1.999.0"],
    });
  });

  it("never removes an id without the own prefix", () => {
    expect(diffRequests([], ["other", "mrlx.1.0", "MRL.o.1.0", ""], T).remove).toEqual([]);
  });

  it("changes nothing when run again after scheduling", () => {
    const first = diffRequests(wanted, ["mrl.x.1.0"], T);
    expect(first.add.map((r) => r.id)).toEqual([r1, r2, digest]);
    expect(diffRequests(wanted, [r1, r2, digest], T)).toEqual({ add: [], remove: [] });
  });

  // A reminder due within the last second is no longer wanted, being too close to schedule,
  // yet it is about to ring: a reconcile in that second must not cancel it.
  it.each([
    ["reminder due in 1000 ms", `mrl.o1.${T + 1000}.0`, false],
    ["reminder due in 1 ms", `mrl.o1.${T + 1}.0`, false],
    ["reminder due now", `mrl.o1.${T}.0`, false],
    ["digest due in 500 ms", `mrl.day-digest.${T + 500}.abc`, false],
    ["reminder due in 1001 ms", `mrl.o1.${T + 1001}.0`, true],
    ["reminder that was due 1 ms ago", `mrl.o1.${T - 1}.0`, true],
    ["own id without a readable time", "mrl.o1.soon.0", true],
  ])("%s: removed %s", (_name, id, removed) => {
    expect(diffRequests([], [id], T).remove).toEqual(removed ? [id] : []);
  });

  it("keeps a reminder pending through a reconcile in its last second", () => {
    const planned = desiredRequests(s, at(9, 59));
    const pending = planned.map((r) => r.id);
    const lastSecond = at(10) - 400;
    expect(desiredRequests(s, lastSecond).map((r) => r.id)).not.toContain(r1);
    expect(diffRequests(desiredRequests(s, lastSecond), pending, lastSecond)).toEqual({ add: [], remove: [] });
  });
});
