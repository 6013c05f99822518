// An input method (pinyin and the like) uses Return to confirm a candidate and Escape to drop
// it; while it composes, those keys belong to it and must not save, submit or close anything.

export interface MaybeComposingKey {
  keyCode?: number;
  nativeEvent?: { isComposing?: boolean };
  isComposing?: boolean;
}

/** keyCode 229 is what engines report for keys an input method is taking. */
export function isComposingKey(e: MaybeComposingKey): boolean {
  return e.isComposing === true || e.nativeEvent?.isComposing === true || e.keyCode === 229;
}
