// One queue for every step that reads the data and writes it back: a step starts only after
// the one queued before it has settled, so each step starts from what the previous one saved.

export type SerialQueue = <T>(task: () => Promise<T> | T) => Promise<T>;

export function createSerialQueue(): SerialQueue {
  // The tail swallows failures: a failed step never blocks the ones queued after it.
  let queueTail: Promise<unknown> = Promise.resolve();
  return <T>(task: () => Promise<T> | T): Promise<T> => {
    // Called without arguments, not handed the settled value of the step before.
    const run = queueTail.then(() => task());
    queueTail = run.catch(() => undefined);
    return run;
  };
}
