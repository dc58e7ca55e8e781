// The period the store will start on, read from its saved state before the
// store itself exists, by the store's own rules: an item of another version
// is left whole (the store keeps its initial state), and a saved field is
// taken only where the store's merge takes it. Else the previous month.
import { previousPeriod } from "../lib/period";
import { mergeSaved, savedState, STORAGE_KEY } from "./savedState";

/** The saved `state` object as the store's restore takes it, or undefined. */
function restoredState(): unknown {
  try {
    const item = window.localStorage.getItem(STORAGE_KEY);
    const saved: unknown = item === null ? null : JSON.parse(item);
    if (!saved) return undefined;
    const { state, version } = saved as { state?: unknown; version?: unknown };
    if (typeof version === "number" && version !== savedState.version) return undefined;
    return state;
  } catch {
    // no storage, or an item that is not JSON: the store starts on its own
    return undefined;
  }
}

export function savedPeriod(now: Date): { year: number; month: number } {
  const initial = previousPeriod(now);
  const { selectedYear, selectedMonth } = mergeSaved(restoredState(), {
    selectedYear: initial.year,
    selectedMonth: initial.month,
  });
  return { year: selectedYear, month: selectedMonth };
}
