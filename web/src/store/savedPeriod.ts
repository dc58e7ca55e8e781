// The period the store will start on, read from its saved state before the
// store itself exists: the saved one when its fields are numbers (as the
// store's merge keeps them), else the previous month.
import { previousPeriod } from "../lib/period";
import { STORAGE_KEY } from "./storageKey";

export function savedPeriod(now: Date): { year: number; month: number } {
  const period = previousPeriod(now);
  try {
    const item = window.localStorage.getItem(STORAGE_KEY);
    const state: unknown = item === null ? null : JSON.parse(item)?.state;
    if (typeof state === "object" && state !== null) {
      const { selectedYear, selectedMonth } = state as Record<string, unknown>;
      if (typeof selectedYear === "number") period.year = selectedYear;
      if (typeof selectedMonth === "number") period.month = selectedMonth;
    }
  } catch {
    // no storage, or an item that is not JSON: the store starts on its own
  }
  return period;
}
