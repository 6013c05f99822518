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
