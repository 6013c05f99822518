// One anonymous usage event: its name, a small data record and where in the app it happened;
// never any task content.

/** The collector's name for this application; the collector groups events by it. */
export const analyticsHostname = "linux.mirelo";
export const analyticsIdKey = "mirelo.analyticsId";
export const usageEventTimeoutMs = 8000;

export type UsageData = Record<string, string | number | boolean>;

export interface UsageEvent {
  type: "event";
  payload: {
    website: string;
    hostname: string;
    url: string;
    language: string;
    screen: string;
    id: string;
    name?: string;
    data?: UsageData;
  };
}

export interface UsageContext {
  path: string;
  websiteId: string;
  id: string;
  language: string;
  screen: { width: number; height: number };
}

export function buildUsageEvent(event: { name: string; data?: UsageData }, context: UsageContext): UsageEvent {
  const payload: UsageEvent["payload"] = {
    website: context.websiteId,
    hostname: analyticsHostname,
    url: context.path,
    language: context.language,
    screen: `${context.screen.width}x${context.screen.height}`,
    id: context.id,
  };
  if (event.name !== "") payload.name = event.name;
  if (event.data !== undefined && Object.keys(event.data).length > 0) payload.data = event.data;
  return { type: "event", payload };
}
