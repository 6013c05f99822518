// Records this module hands to the notification commands and to the settings screen.

/**
 * One notification to schedule, as the notification commands take it; keys in this order,
 * because the host forwards the record as it is written.
 */
export interface NotifRequest {
  id: string;
  /** The occurrence id, or "day-digest" for a digest. */
  occId: string;
  title: string;
  body: string;
  /** Milliseconds since the Unix epoch. */
  fireAt: number;
  timeSensitive: boolean;
  /** Null for the system alert sound, else the file name of one of our sounds. */
  sound: string | null;
  /** Whether the notification carries the complete and snooze buttons. */
  actions: boolean;
}

/** What a reconcile has to do to bring the notification centre in line with the data. */
export interface RequestDiff {
  add: NotifRequest[];
  remove: string[];
}

/** One day's digest before it becomes a request. */
export interface DigestDay {
  at: number;
  title: string;
  body: string;
}

export interface DigestContent {
  title: string;
  body: string;
}
