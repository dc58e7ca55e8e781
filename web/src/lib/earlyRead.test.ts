import { beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "./bridge";
import { dropEarlyRead, startEarlyRead, takeEarlyRead } from "./earlyRead";
import { createAppStore } from "../store/appStore";

vi.mock("./bridge", () => ({ invoke: vi.fn() }));
const invokeMock = vi.mocked(invoke);

const kept = { metadata: { year: 2026, month: 4 }, global_summary: {} };

beforeEach(() => {
  invokeMock.mockReset();
  invokeMock.mockImplementation(async (command: string) => {
    if (command === "get_local_report") return { found: true, data: JSON.stringify(kept) };
    throw `unexpected ${command}`;
  });
});

describe("the early read of the kept month", () => {
  it("stands in for the store's first read of that period, once", async () => {
    startEarlyRead(2026, 4);
    expect(invokeMock).toHaveBeenCalledTimes(1);
    const store = createAppStore(new Date(2026, 4, 10));
    expect(await store.getState().loadReportFromLocal(2026, 4)).toBe(true);
    expect(store.getState().currentReport).toEqual(kept);
    expect(invokeMock).toHaveBeenCalledTimes(1);
    // Taken: the next read asks again.
    await store.getState().loadReportFromLocal(2026, 4);
    expect(invokeMock).toHaveBeenCalledTimes(2);
  });

  it("is started once per period: the page's first script starts it, the store's start asks again only for another", () => {
    startEarlyRead(2026, 4);
    startEarlyRead(2026, 4);
    expect(invokeMock).toHaveBeenCalledTimes(1);
    startEarlyRead(2026, 3);
    expect(invokeMock).toHaveBeenCalledTimes(2);
    expect(takeEarlyRead(2026, 4)).toBeNull();
    expect(takeEarlyRead(2026, 3)).not.toBeNull();
  });

  it("serves no other period, and nothing once dropped", () => {
    startEarlyRead(2026, 4);
    expect(takeEarlyRead(2026, 3)).toBeNull();
    dropEarlyRead();
    expect(takeEarlyRead(2026, 4)).toBeNull();
  });

  it("a rejected early read is the taker's failure, not an unhandled one", async () => {
    invokeMock.mockRejectedValue("Erreur lock DB: x");
    startEarlyRead(2026, 4);
    const store = createAppStore(new Date(2026, 4, 10));
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await store.getState().loadReportFromLocal(2026, 4)).toBe(false);
    expect(console.error).toHaveBeenCalledWith("Erreur chargement local:", "Erreur lock DB: x");
  });
});
