// A stand-in for the injected host, for tests of anything that sends commands or listens to
// events: answers are set per command, every call is recorded, events can be emitted.

import { setTransport, type MireloTransport } from "./framework";

type Answer = { kind: "value"; value: unknown } | { kind: "reject"; reason: unknown };

export interface FakeHost extends MireloTransport {
  /** Every call; `bulk` only for calls that named the bulk lane. */
  readonly calls: Array<{ cmd: string; args: object; bulk?: string | null }>;
  /** Answers every later call of the command with the value. */
  answer(cmd: string, value: unknown): void;
  /** Rejects every later call of the command with the reason (native errors are texts). */
  reject(cmd: string, reason: unknown): void;
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  /** Puts the previous transport back. */
  uninstall(): void;
}

export function installFakeHost(): FakeHost {
  const answers = new Map<string, Answer>();
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  const calls: Array<{ cmd: string; args: object; bulk?: string | null }> = [];
  let nextId = 1;
  const host: FakeHost = {
    calls,
    answer: (cmd, value) => void answers.set(cmd, { kind: "value", value }),
    reject: (cmd, reason) => void answers.set(cmd, { kind: "reject", reason }),
    invoke(cmd, args, bulk) {
      calls.push(bulk === undefined ? { cmd, args } : { cmd, args, bulk });
      const a = answers.get(cmd);
      if (a === undefined) return Promise.reject(`command ${cmd} not found`);
      return a.kind === "value" ? Promise.resolve(a.value) : Promise.reject(a.reason);
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    unlisten(id) {
      listeners.delete(id);
    },
    emit(event, payload) {
      for (const l of [...listeners.values()]) if (l.event === event) l.handler(payload);
    },
    listenerCount: (event) => [...listeners.values()].filter((l) => l.event === event).length,
    uninstall: () => void setTransport(previous),
  };
  const previous = setTransport(host);
  return host;
}
