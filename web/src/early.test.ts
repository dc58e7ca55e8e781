import { beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "./lib/bridge";
import { COMPATIBILITY_CACHE_DURATION, COMPATIBILITY_CACHE_KEY } from "./lib/compatibility";
import { takeHeldAnswer } from "./lib/earlyCheck";
import { dropEarlyRead, takeEarlyRead } from "./lib/earlyRead";
import { STORAGE_KEY } from "./store/storageKey";
import { startEarly } from "./early";

vi.mock("./lib/bridge", () => ({ invoke: vi.fn(async () => ({ found: false, data: null })) }));

const now = new Date(2026, 4, 10);
const keep = (result: unknown, age = 0) =>
  window.localStorage.setItem(COMPATIBILITY_CACHE_KEY, JSON.stringify({ result, timestamp: Date.now() - age }));

beforeEach(() => {
  takeHeldAnswer();
  dropEarlyRead();
  vi.spyOn(console, "log").mockImplementation(() => {});
  window.localStorage.setItem(STORAGE_KEY, JSON.stringify({ state: { selectedYear: 2025, selectedMonth: 11 }, version: 0 }));
});

describe("the page's first script", () => {
  it("reads the saved period's kept month when the kept answer lets the page through, and holds that answer for the gate", () => {
    keep({ compatible: true });
    startEarly(now);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith("get_local_report", { year: 2025, month: 11 });
    expect(takeEarlyRead(2025, 11)).not.toBeNull();
    expect(takeHeldAnswer()).toEqual({ compatible: true });
  });

  const withheld: Array<[string, () => void, unknown]> = [
    ["no kept answer", () => {}, null],
    ["a kept answer older than a day", () => keep({ compatible: true }, COMPATIBILITY_CACHE_DURATION + 1), null],
    ["a kept refusal", () => keep({ compatible: false }), { compatible: false }],
  ];
  it.each(withheld)("runs no command with %s: the gate decides first", (_, prepare, held) => {
    prepare();
    startEarly(now);
    expect(invoke).not.toHaveBeenCalled();
    expect(takeEarlyRead(2025, 11)).toBeNull();
    expect(takeHeldAnswer()).toEqual(held);
  });
});
