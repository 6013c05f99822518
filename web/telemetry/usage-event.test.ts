import { describe, expect, it } from "vitest";
import { buildUsageEvent } from "./usage-event";

const context = {
  path: "/home",
  websiteId: "0b0c6f6e-8c3a-4a52-a0a8-1d2f6c7e9a10",
  id: "5c1d1e3a-2b4f-4c6d-8e9f-0a1b2c3d4e5f",
  language: "zh-CN",
  screen: { width: 1440, height: 900 },
};

describe("buildUsageEvent", () => {
  it.each([
    [{ name: "" }, ["website", "hostname", "url", "language", "screen", "id"]],
    [{ name: "app_open", data: { cold: true } }, ["website", "hostname", "url", "language", "screen", "id", "name", "data"]],
    [{ name: "task_completed", data: {} }, ["website", "hostname", "url", "language", "screen", "id", "name"]],
  ])("%o carries exactly its keys in order", (event, keys) => {
    const built = buildUsageEvent(event, context);
    expect(Object.keys(built)).toEqual(["type", "payload"]);
    expect(Object.keys(built.payload)).toEqual(keys);
  });

  it("says where and on what screen, without the Mac", () => {
    expect(buildUsageEvent({ name: "task_created", data: { source: "type", mode: "gentle" } }, context)).toEqual({
      type: "event",
      payload: {
        website: context.websiteId,
        hostname: "linux.mirelo",
        url: "/home",
        language: "zh-CN",
        screen: "1440x900",
        id: context.id,
        name: "task_created",
        data: { source: "type", mode: "gentle" },
      },
    });
  });
});
