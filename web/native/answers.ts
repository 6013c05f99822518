// Field readers shared by the wrappers: each takes one field of a native answer and gives a
// value of the expected type or the caller's fallback, never the raw field.

import { isPlainObject } from "../core/shape";

export function strict(value: unknown): boolean {
  return value === true;
}

export function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

export function numberOr<T>(value: unknown, fallback: T): number | T {
  return typeof value === "number" ? value : fallback;
}

/** The answer's own error text when it has one, else the caller's. */
export function nativeErrorOr(answer: unknown, fallback: string): string {
  const error = isPlainObject(answer) ? answer.error : undefined;
  return typeof error === "string" && error.length > 0 ? error : fallback;
}
