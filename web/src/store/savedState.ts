// How the page store survives a restart: six fields, written after every
// change under the local-storage item "quorvel-storage" as
// {"state":{...},"version":0}, and merged back over the initial state when the
// page loads.

import { createJSONStorage, type PersistOptions, type StateStorage } from "zustand/middleware";
import type { AppState, AppStateFields } from "./appState";

import { STORAGE_KEY } from "./storageKey";

export { STORAGE_KEY };

type Saved = Pick<AppStateFields, "sidebarCollapsed" | "apiUrl" | "autoSync" | "selectedYear" | "selectedMonth" | "lastSyncTime">;

// Local storage that never throws: a full or unavailable storage loses the
// write, not the action that caused it.
const safeLocalStorage: StateStorage = {
  getItem: (name) => window.localStorage.getItem(name),
  setItem: (name, value) => {
    try {
      window.localStorage.setItem(name, value);
    } catch (error) {
      console.error("Erreur sauvegarde état:", error);
    }
  },
  removeItem: (name) => {
    try {
      window.localStorage.removeItem(name);
    } catch {
      // nothing to remove
    }
  },
};

// JSON type of the fields whose initial value is null.
const NULLABLE_FIELDS: Record<string, "object" | "string"> = {
  currentReport: "object",
  selectedMarket: "object",
  lastSyncTime: "string",
  error: "string",
};

function jsonType(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  return typeof value;
}

function fitsField(key: string, current: unknown, value: unknown): boolean {
  if (typeof current === "function") return false;
  if (Object.hasOwn(NULLABLE_FIELDS, key)) return value === null || jsonType(value) === NULLABLE_FIELDS[key];
  return jsonType(value) === jsonType(current);
}

/**
 * The restore's merge: every stored key replaces the field of that name, as
 * long as its value has the field's JSON type: a damaged item must not replace
 * an action or put a value the frame cannot show.
 */
export function mergeSaved<T extends object>(persisted: unknown, current: T): T {
  if (typeof persisted !== "object" || persisted === null || Array.isArray(persisted)) return current;
  const merged = { ...current } as Record<string, unknown>;
  for (const [key, value] of Object.entries(persisted)) {
    if (Object.hasOwn(merged, key) && fitsField(key, merged[key], value)) merged[key] = value;
  }
  return merged as unknown as T;
}

/** The store's persistence options. */
export const savedState: PersistOptions<AppState, Saved> = {
  name: STORAGE_KEY,
  version: 0,
  storage: createJSONStorage(() => safeLocalStorage),
  partialize: (state): Saved => ({
    sidebarCollapsed: state.sidebarCollapsed,
    apiUrl: state.apiUrl,
    autoSync: state.autoSync,
    selectedYear: state.selectedYear,
    selectedMonth: state.selectedMonth,
    lastSyncTime: state.lastSyncTime,
  }),
  merge: mergeSaved,
};
