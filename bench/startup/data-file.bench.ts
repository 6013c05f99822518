// How to run (from web/): npx vitest bench --run ../bench/startup
//
// The build of the 10,000-task data file that bench/startup/run.sh and bench/ui/run.sh start the
// application with (data-file.ts), from the state.

import { bench, describe } from "vitest";
import { buildStoreDocument } from "../../web/core/backup";
import { benchSync, buildBenchState } from "./data-file";

const now = Date.now();
const state = buildBenchState(10_000, 40, now);
const sync = benchSync(state, now);

describe("start-up data file", () => {
  bench("document of 10,000 tasks and 50,000 occurrences", () => {
    buildStoreDocument(state, sync, now);
  });
});
