// Which season the window shows: by the local month, turned round by six months for users in
// the southern hemisphere. The desktop gives no latitude, so the time zone stands in for it.

export type Season = "spring" | "summer" | "autumn" | "winter";

export type SceneLocation = { lat: number } | { timeZone: string };

export const southernTimeZones: readonly string[] = [
  "Pacific/Auckland",
  "Pacific/Chatham",
  "America/Sao_Paulo",
  "America/Buenos_Aires",
  "America/Cordoba",
  "America/Mendoza",
  "America/Santiago",
  "America/Montevideo",
  "America/Asuncion",
  "America/Lima",
  "Africa/Johannesburg",
  "Africa/Maputo",
  "Africa/Windhoek",
  "Africa/Nairobi",
  "Indian/Mauritius",
  "Asia/Jakarta",
];

export const southernZonePrefixes: readonly string[] = ["Australia/", "America/Argentina/"];

export function isSouthernHemisphere(location: SceneLocation | null): boolean {
  if (location === null) return false;
  if ("lat" in location) return Number.isFinite(location.lat) && location.lat < 0 && location.lat >= -90;
  const zone = location.timeZone;
  return southernTimeZones.includes(zone) || southernZonePrefixes.some((prefix) => zone.startsWith(prefix));
}

/** The month 1–12 whose season applies: six months on in the southern hemisphere. */
export function seasonMonth(month: number, southern: boolean): number {
  return southern ? ((month + 5) % 12) + 1 : month;
}

export function seasonOf(ms: number, location: SceneLocation | null): Season {
  const month = seasonMonth(new Date(ms).getMonth() + 1, isSouthernHemisphere(location));
  if (month >= 3 && month <= 5) return "spring";
  if (month >= 6 && month <= 8) return "summer";
  if (month >= 9 && month <= 11) return "autumn";
  return "winter";
}

/** The web view's time-zone name, or null when it is empty or cannot be read. */
export function systemTimeZone(): string | null {
  try {
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    return typeof zone === "string" && zone !== "" ? zone : null;
  } catch {
    return null;
  }
}

/** Where the desktop is, as far as the scene can tell: its time zone, or nowhere. */
export function systemLocation(): SceneLocation | null {
  const zone = systemTimeZone();
  return zone === null ? null : { timeZone: zone };
}
