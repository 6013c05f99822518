// The root's start-up: the steps that run once per page (load, sync, the queued notification
// actions, the refresh, the permission check), the periodic refresh, the updater and the early
// listing of the backup folder.

import { useEffect } from "react";
import { errorText, icloudList, notifStatus, requestNotifPermission } from "../../native";
import { reportError } from "../../telemetry";
import { tickMs, type Store } from "../../store";
import { startUpdater } from "../update/app-updater";
import { updaterStartTexts } from "../update/texts";
import { appTexts } from "./texts";

async function checkNotifPermission(store: Store): Promise<void> {
  const t = appTexts();
  try {
    const status = await notifStatus();
    if (!status.bundled) {
      store.pushNotice(t.devMode, "error");
    } else if (status.status === "notDetermined") {
      const answer = await requestNotifPermission();
      if (!answer.granted) store.pushNotice(t.notifNotGranted, "error");
    } else if (status.status === "denied") {
      store.pushNotice(t.notifDenied, "error");
    }
  } catch (error) {
    store.pushNotice(t.notifReadFailed(errorText(error)), "error");
  }
}

/** What the start-up needs of synchronisation: its set-up once the data file is loaded. */
export interface RootSync {
  setupSync(): Promise<void>;
}

/**
 * The start-up steps, each finishing before the next. Guarded per store so that a second mount
 * (development double rendering) does not load twice. Sync is set up right after the load, so
 * records an earlier run received are merged before the notification actions and the refresh.
 */
const booted = new WeakSet<Store>();
export async function bootOnce(store: Store, sync: RootSync): Promise<void> {
  if (booted.has(store)) return;
  booted.add(store);
  await store.loadStore();
  await sync.setupSync();
  await store.applyNotifActions();
  await store.refreshReminders();
  await checkNotifPermission(store);
}

/**
 * The longest the start-up waits for the first frame to reach the screen; a window that is not
 * shown draws none. Software rendering takes a few hundred milliseconds over a first frame.
 */
export const firstFrameBoundMs = 1000;

/**
 * Resolves once the frame holding what has been rendered so far is on the screen, or after
 * `boundMs` when no frame comes. The page's part of a frame ends before the compositor has drawn
 * it, and the next frame is started only once it has: a task queued from that next animation
 * frame runs after the first one is on the screen. Waiting only for the page's part would let a
 * long task that follows (reading a large data file) hold back the frame after it.
 */
export function afterNextPaint(boundMs = firstFrameBoundMs): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, boundMs);
    requestAnimationFrame(() =>
      requestAnimationFrame(() =>
        setTimeout(() => {
          clearTimeout(timer);
          resolve();
        }, 0),
      ),
    );
  });
}

/**
 * Runs the start-up once, then refreshes every `tickMs` and on every focus of the window. The
 * data is loaded only once the first frame (the panes without data) is painted: reading and
 * parsing a large data file takes far longer than that frame, and the frame would otherwise wait
 * for it. The order of the data steps stays as `bootOnce` gives it.
 */
export function useStartup(store: Store, sync: RootSync, painted: () => Promise<void> = afterNextPaint): void {
  useEffect(() => {
    void painted().then(() => bootOnce(store, sync));
    const tick = () => void store.tickRefresh();
    const timer = setInterval(tick, tickMs);
    window.addEventListener("focus", tick);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", tick);
    };
  }, [store, sync, painted]);

  // The updater starts once per page; the backup folder is listed once so the phone's backup
  // starts downloading ahead of use. Neither is needed for the first frame.
  useEffect(() => {
    let live = true;
    void painted().then(() => {
      if (!live) return;
      startUpdater((text) => store.pushNotice(text)).catch((error: unknown) => {
        store.pushNotice(updaterStartTexts().updaterFailed(error instanceof Error ? error.message : String(error)), "error");
        reportError(error, "updater.init");
      });
      icloudList().catch(() => {});
    });
    return () => {
      live = false;
    };
  }, [store, painted]);
}
