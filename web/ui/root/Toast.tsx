// One notice as a toast: it leaves by itself after a while, or at once when clicked.

import { useEffect } from "react";
import type { Notice } from "../../store";

export const toastMs = { error: 8_000, info: 2_500 } as const;

export function Toast({ notice, onDismiss }: { notice: Notice; onDismiss(id: number): void }) {
  useEffect(() => {
    const timer = setTimeout(() => onDismiss(notice.id), toastMs[notice.kind]);
    return () => clearTimeout(timer);
  }, [notice.id, notice.kind, onDismiss]);
  return (
    <div className={`toast glass ${notice.kind}`} onClick={() => onDismiss(notice.id)}>
      {notice.text}
    </div>
  );
}
