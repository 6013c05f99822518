// The page's typed view of the host: commands, events and the framework plug-ins it grants.
// The host injects `window.__MIRELO__`; everything here goes through one transport so that
// tests (and the wrappers' tests) can put a fake in its place.

import { textTable } from "./locale";

/**
 * What the host injects; rejections carry the command's error text itself (a string).
 *
 * `bulk` sends a large text the way it is: a key of `args` whose text (or its UTF-8 bytes, as a
 * Uint8Array) goes as the call's body instead of inside a JSON message, or null for a call with
 * no such text whose answer may be a large text. A transport without a bulk lane sends the same
 * arguments as a message, bytes as the text they encode.
 */
export interface MireloTransport {
  invoke(cmd: string, args: object, bulk?: string | null): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(id: number): void;
}

/** The events the host sends to the page: three of the application's, one of the updater plug-in. */
export type AppEventName = "menu" | "notif-action" | "sync-remote" | "updater://download";

const texts = textTable({
  zh: { noBridge: "原生接口不可用" },
  en: { noBridge: "The native interface isn’t available" },
});

let override: MireloTransport | null = null;

/** Replaces the transport (tests); null goes back to the injected one. Answers the previous override. */
export function setTransport(transport: MireloTransport | null): MireloTransport | null {
  const previous = override;
  override = transport;
  return previous;
}

function injected(): MireloTransport | null {
  const value = (globalThis as { __MIRELO__?: unknown }).__MIRELO__;
  if (typeof value !== "object" || value === null) return null;
  const t = value as Partial<MireloTransport>;
  return typeof t.invoke === "function" && typeof t.listen === "function" && typeof t.unlisten === "function"
    ? (t as MireloTransport)
    : null;
}

function transport(): MireloTransport | null {
  return override ?? injected();
}

/**
 * Sends one command. The answer is not checked here: the native wrappers check every shape.
 * A missing host rejects like a native failure, with a text, so callers handle one kind of error.
 */
export function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  const t = transport();
  if (t === null) return Promise.reject(texts().noBridge);
  try {
    return t.invoke(cmd, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * Sends one command whose text argument `bulk` (or, with null, whose answer) may be many
 * megabytes: the data file, a backup, a sync inbox. It crosses to the host once, as the text it
 * is, and never blocks the host's window while it does.
 */
export function invokeBulk<T = unknown>(cmd: string, args: object, bulk: string | null): Promise<T> {
  const t = transport();
  if (t === null) return Promise.reject(texts().noBridge);
  try {
    return t.invoke(cmd, args, bulk) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * Registers a handler for a host event and answers the function that removes it; calling that
 * function again does nothing. Without a host nothing is registered and the remover is inert.
 */
export function listen(event: AppEventName, handler: (payload: unknown) => void): () => void {
  const t = transport();
  if (t === null) return () => {};
  const id = t.listen(event, handler);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    t.unlisten(id);
  };
}

export type DialogKind = "info" | "warning" | "error";

export interface MessageDialogOptions {
  title?: string | null;
  kind?: DialogKind;
  /** Defaults to OK and Cancel when a cancel label is given, else OK alone. */
  buttons?: "ok" | "okCancel";
  okLabel?: string | null;
  cancelLabel?: string | null;
}

/** Shows the framework's message dialog; true only when the user pressed OK. */
export async function messageDialog(message: string, options: MessageDialogOptions = {}): Promise<boolean> {
  const cancelLabel = options.cancelLabel ?? null;
  const answer = await invoke("plugin:dialog|message", {
    message,
    title: options.title ?? null,
    kind: options.kind ?? "info",
    buttons: options.buttons ?? (cancelLabel === null ? "ok" : "okCancel"),
    okLabel: options.okLabel ?? null,
    cancelLabel,
  });
  return answer === true;
}

/** The running version; the empty text when the answer is not a text (unknown version). */
export async function appVersion(): Promise<string> {
  const answer = await invoke("plugin:app|version");
  return typeof answer === "string" ? answer : "";
}
