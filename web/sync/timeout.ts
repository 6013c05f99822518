// A bound on every wait for the sync engine: a server that answers slowly must not hold the
// serial queue, and with it every user action, for longer than this.

import { textTable } from "../locale";

export const syncTimeoutMs = 15_000;

export type SyncStep = "upload" | "peek" | "ack" | "status";

export const syncTimeoutTexts = textTable({
  zh: {
    upload: "上传",
    peek: "读收件箱",
    ack: "确认收件箱",
    status: "读同步状态",
    timedOut: (step: string, n: number) => `${step}超时（${n} 秒没有返回）`,
  },
  en: {
    upload: "Uploading",
    peek: "Reading the inbox",
    ack: "Confirming the inbox",
    status: "Reading the sync status",
    timedOut: (step: string, n: number) => `${step} timed out (no response in ${n} seconds)`,
  },
});

export function timeoutText(step: SyncStep): string {
  const t = syncTimeoutTexts();
  return t.timedOut(t[step], syncTimeoutMs / 1000);
}

export class SyncTimeoutError extends Error {
  readonly code = "sync_timeout";
}

export interface TimerPort {
  setTimeout(handler: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
}

/** The global timers, looked up at each call so that fake timers installed later are used. */
export const globalTimers: TimerPort = {
  setTimeout: (handler, ms) => globalThis.setTimeout(handler, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id as ReturnType<typeof setTimeout>),
};

/**
 * Settles as `promise` does when it settles within `ms`; otherwise fails after `ms` with
 * `message`. The waited-for call is not cancelled: its late answer is dropped.
 */
export function withTimeout<T>(promise: Promise<T>, ms: number, message: string, timers: TimerPort = globalTimers): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = timers.setTimeout(() => reject(new SyncTimeoutError(message)), ms);
    promise.then(
      (value) => {
        timers.clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        timers.clearTimeout(timer);
        reject(error);
      },
    );
  });
}
