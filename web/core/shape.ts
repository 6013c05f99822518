// The shape checks every reader of outside data starts from: the data file, a backup, a custom
// rule, a native answer. A key counts only when the object holds it itself, so "constructor" or
// "__proto__" in outside JSON never reads through to the prototype.

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function hasOwn(obj: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(obj, key);
}

/** The object's own value under `key`; undefined when the key is missing or inherited. */
export function ownValue(obj: object, key: string): unknown {
  return hasOwn(obj, key) ? (obj as Record<string, unknown>)[key] : undefined;
}

export function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((item) => typeof item === "string");
}

/**
 * Whether the object's enumerable keys are exactly `keys` in their order, where any of those
 * after the first `required` may be missing. A record read from JSON that passes, and whose
 * values are those its reader would give, can be kept as it is instead of copied. Walks the keys
 * without making a list of them: JSON objects of one shape share their key order.
 */
export function keysFollow(value: object, keys: readonly string[], required: number = keys.length): boolean {
  let at = 0;
  for (const key in value) {
    while (at >= required && at < keys.length && keys[at] !== key) at++;
    if (keys[at] !== key) return false;
    at++;
  }
  return at >= required;
}
