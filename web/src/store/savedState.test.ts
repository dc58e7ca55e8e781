import { beforeEach, describe, expect, it, vi } from "vitest";
import { createAppStore } from "./appStore";
import { STORAGE_KEY } from "./savedState";

const BASE = "http://127.0.0.1:8787";
const MAY_2026 = new Date(2026, 4, 10, 12, 0);

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("saved state", () => {
  it("starts on the previous month, December of the previous year in January", () => {
    expect(createAppStore(new Date(2026, 0, 1)).getState()).toMatchObject({ selectedYear: 2025, selectedMonth: 12 });
    expect(createAppStore(MAY_2026).getState()).toMatchObject({ selectedYear: 2026, selectedMonth: 4 });
  });

  it("writes the six saved fields in their order after every change", () => {
    const store = createAppStore(new Date(2026, 0, 20));
    expect(window.localStorage.getItem(STORAGE_KEY)).toBeNull();
    store.getState().setSearchQuery("abc");
    expect(window.localStorage.getItem(STORAGE_KEY)).toBe(
      `{"state":{"sidebarCollapsed":false,"apiUrl":"${BASE}","autoSync":true,` +
        `"selectedYear":2025,"selectedMonth":12,"lastSyncTime":null},"version":0}`,
    );
    store.getState().toggleSidebar();
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEY)!).state.sidebarCollapsed).toBe(true);
  });

  it("merges a saved item over the initial state without writing it back", () => {
    const saved = JSON.stringify({
      state: { selectedYear: 2025, selectedMonth: 3, autoSync: false, apiUrl: "http://example.test/" },
      version: 0,
    });
    window.localStorage.setItem(STORAGE_KEY, saved);
    const state = createAppStore(MAY_2026).getState();
    expect(state).toMatchObject({
      selectedYear: 2025,
      selectedMonth: 3,
      autoSync: false,
      apiUrl: "http://example.test/",
      sidebarCollapsed: false,
      lastSyncTime: null,
      activeTab: "dashboard",
    });
    expect(window.localStorage.getItem(STORAGE_KEY)).toBe(saved);
  });

  it("ignores an item of another version, with a console error", () => {
    window.localStorage.setItem(STORAGE_KEY, JSON.stringify({ state: { selectedYear: 2020 }, version: 1 }));
    expect(createAppStore(MAY_2026).getState().selectedYear).toBe(2026);
    expect(console.error).toHaveBeenCalled();
  });

  it("ignores an item that is not JSON and replaces it at the next change", () => {
    window.localStorage.setItem(STORAGE_KEY, "{not json");
    const store = createAppStore(MAY_2026);
    expect(store.getState().selectedMonth).toBe(4);
    expect(console.error).not.toHaveBeenCalled();
    store.getState().setSelectedPeriod(2025, 11);
    expect(JSON.parse(window.localStorage.getItem(STORAGE_KEY)!).state).toMatchObject({
      selectedYear: 2025,
      selectedMonth: 11,
    });
  });

  it("keeps actions and field types when the saved item is damaged", () => {
    window.localStorage.setItem(
      STORAGE_KEY,
      JSON.stringify({
        state: { selectedYear: { y: 1 }, selectedMonth: 2, loadReport: 1, error: { text: "x" }, lastSyncTime: 5 },
        version: 0,
      }),
    );
    const state = createAppStore(MAY_2026).getState();
    expect(state.selectedYear).toBe(2026);
    expect(state.selectedMonth).toBe(2);
    expect(typeof state.loadReport).toBe("function");
    expect(state.error).toBeNull();
    expect(state.lastSyncTime).toBeNull();
  });
});
