// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../locale";
import { createStoreActions } from "./actions";
import { AppStoreContext, useAppStore, useStoreActions } from "./react";
import { loadedStore } from "./test-harness";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => setLanguage("zh"));

describe("store actions", () => {
  it("a refused list name fails the run with the list's own text", async () => {
    const { store } = await loadedStore();
    const actions = createStoreActions(store);
    expect(await actions.renameListAction("家", "   ")).toBe(false);
    expect(store.getSnapshot().notices).toHaveLength(1);
    expect(store.getSnapshot().notices[0]!.kind).toBe("error");
  });

  it("setSettingAction stores a text once at the end and null removes every entry with the key", async () => {
    const { store } = await loadedStore();
    const actions = createStoreActions(store);
    await actions.setSettingAction("a", "1");
    await actions.setSettingAction("b", "2");
    await actions.setSettingAction("a", "3");
    expect(store.currentState()!.kv).toEqual([{ key: "b", value: "2" }, { key: "a", value: "3" }]);
    await actions.setSettingAction("a", null);
    expect(store.getSetting("a")).toBeNull();
    await actions.setDefaultModeAction("strong");
    expect(store.getSetting("defaultAlertMode")).toBe("strong");
  });

  it("deleteAction archives the occurrence and marks its task deleted", async () => {
    const { store } = await loadedStore();
    expect(await createStoreActions(store).deleteAction("o1")).toBe(true);
    expect(store.currentState()!.occurrences[0]!.state).toBe("archived");
    expect(store.currentState()!.tasks[0]!.deletedAt).not.toBeNull();
  });
});

describe("the view hook", () => {
  it("re-renders on every store update and acts on the provided store", async () => {
    const { store } = await loadedStore();
    function Probe() {
      const value = useAppStore();
      const actions = useStoreActions();
      const first = value.state?.occurrences[0]?.state ?? "none";
      return <button onClick={() => void actions.completeAction("o1")}>{first}</button>;
    }
    const container = document.createElement("div");
    const root = createRoot(container);
    await act(async () => {
      root.render(
        <AppStoreContext.Provider value={store}>
          <Probe />
        </AppStoreContext.Provider>,
      );
    });
    expect(container.textContent).toBe("scheduled");
    await act(async () => {
      container.querySelector("button")!.click();
    });
    await act(async () => {
      await store.queue(() => undefined);
    });
    expect(container.textContent).toBe("completed");
    await act(async () => root.unmount());
  });
});
