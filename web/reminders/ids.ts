// Notification ids are derived from their content: a reminder's id carries its occurrence and
// fire time, a digest's id its day and a hash of its text. Whenever what should ring changes,
// the wanted id changes too, so reconciling is a set difference of ids.

/** Every notification this application schedules begins with this; others are never touched. */
export const ownNotifPrefix = "mrl.";

/** The `occId` of every digest request and the single planned id of a date-only occurrence. */
export const dayDigestId = "day-digest";

const digestPrefix = `${ownNotifPrefix}${dayDigestId}.`;

/** Whole milliseconds as plain decimal digits: no exponent, however large. */
export function msDigits(ms: number): string {
  // A reconcile writes an id for every wanted reminder; converting two small halves is several
  // times faster than converting a 13-digit time in one go.
  if (ms >= 1e7 && ms <= Number.MAX_SAFE_INTEGER && Number.isInteger(ms)) {
    const high = Math.floor(ms / 1e7);
    return String(high) + String(ms - high * 1e7).padStart(7, "0");
  }
  if (Number.isSafeInteger(ms)) return String(ms);
  return Number.isFinite(ms) ? BigInt(Math.round(ms)).toString() : String(ms);
}

/** The desktop plans one notification per occurrence, so the index is always 0 in practice. */
export function notifRequestId(occId: string, fireAt: number, index = 0): string {
  return `${ownNotifPrefix}${occId}.${msDigits(fireAt)}.${index}`;
}

export function isOwnNotifId(id: string): boolean {
  return id.startsWith(ownNotifPrefix);
}

export function isDigestNotifId(id: string): boolean {
  return id.startsWith(digestPrefix);
}

/**
 * djb2 with XOR over code points (an astral character counts once), kept unsigned 32-bit and
 * written in lower-case base 36. Other devices compute the same ids, so the arithmetic must not
 * drift: Math.imul keeps the multiplication exact modulo 2^32.
 */
export function digestHash(text: string): string {
  let h = 5381;
  for (const ch of text) {
    h = (Math.imul(h, 33) ^ (ch.codePointAt(0) as number)) >>> 0;
  }
  return h.toString(36);
}

export function digestNotifId(at: number, title: string, body: string): string {
  return `${digestPrefix}${msDigits(at)}.${digestHash(`${title}\n${body}`)}`;
}

const decimal = /^-?\d+$/;

/**
 * The fire time written into an own id, or null when the id has none we can read. Occurrence
 * ids may contain dots, so a reminder's time is read from the end ("….{fireAt}.{index}").
 */
export function notifIdFireAt(id: string): number | null {
  if (!isOwnNotifId(id)) return null;
  let digits: string | undefined;
  if (isDigestNotifId(id)) {
    digits = id.slice(digestPrefix.length).split(".")[0];
  } else {
    const parts = id.slice(ownNotifPrefix.length).split(".");
    if (parts.length < 3 || !decimal.test(parts[parts.length - 1] as string)) return null;
    digits = parts[parts.length - 2];
  }
  return digits !== undefined && decimal.test(digits) ? Number(digits) : null;
}

/** Whether id is a reminder id "mrl.{occId}.{fireAt}.{index}" of exactly this occurrence. */
export function isNotifIdOf(id: string, occId: string): boolean {
  const prefix = `${ownNotifPrefix}${occId}.`;
  if (!id.startsWith(prefix)) return false;
  const rest = id.slice(prefix.length).split(".");
  return rest.length === 2 && rest.every((part) => decimal.test(part));
}
