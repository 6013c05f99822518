// Records the planning hands to the reconcile.

// The request shape is the notification commands' own; the planner always writes every key,
// in the commands' order, because the host forwards the record as it is written.
import type { NotifRequest } from "../native/types";

export type { NotifRequest };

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
