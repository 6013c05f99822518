// The catalogue of reminder sounds and the setting that picks one. The sound is not part of
// any notification id, so changing it means rescheduling every own notification.

import { getKv, kvKeys, type AppState } from "../core/model";
import { soundTexts } from "./texts";

export const soundIds = ["default", "starlight", "morning", "dingdong", "ripple", "knock"] as const;

export type SoundId = (typeof soundIds)[number];

/** The system's own alert sound: it has no file of ours. */
export const defaultSoundId = "default";

export const soundKey = kvKeys.soundId;

/**
 * What `soundFileName` answers for the system sound. It is the empty text because that is
 * also the preview's name for the system alert sound; `notifSound` turns it into null.
 */
export const systemSoundMarker = "";

export interface SoundOption {
  readonly id: SoundId;
  readonly name: string;
  readonly hint: string;
}

/** Name and hint are read in the current UI language at every access. */
export const soundOptions: readonly SoundOption[] = Object.freeze(
  soundIds.map((id) =>
    Object.freeze({
      id,
      get name(): string {
        return soundTexts()[`${id}Name`];
      },
      get hint(): string {
        return soundTexts()[`${id}Hint`];
      },
    }),
  ),
);

export function isKnownSoundId(value: unknown): value is SoundId {
  return typeof value === "string" && (soundIds as readonly string[]).includes(value);
}

export function normalizeSoundId(value: unknown): SoundId {
  return isKnownSoundId(value) ? value : defaultSoundId;
}

export function soundSetting(state: AppState): SoundId {
  return normalizeSoundId(getKv(state, soundKey));
}

/** Callers pass known ids; the name is looked up among the application's own resources. */
export function soundFileName(id: string): string {
  return id === defaultSoundId ? systemSoundMarker : `mirelo_${id}.caf`;
}

/**
 * The `sound` of a request. An id outside the catalogue rings the system sound rather than
 * handing the native side a file name built from an unchecked text.
 */
export function notifSound(id: string): string | null {
  const known = normalizeSoundId(id);
  return known === defaultSoundId ? null : soundFileName(known);
}
