import { afterEach, describe, expect, it } from "vitest";
import { createAppStore } from "./appStore";
import { savedPeriod } from "./savedPeriod";
import { STORAGE_KEY } from "./storageKey";

afterEach(() => window.localStorage.clear());

describe("the saved period, read before the store exists", () => {
  const now = new Date(2026, 0, 15); // the previous month is 12/2025
  const cases: Array<[string, string | null]> = [
    ["nothing saved", null],
    ["a saved period", JSON.stringify({ state: { selectedYear: 2024, selectedMonth: 7 }, version: 0 })],
    ["a saved year only", JSON.stringify({ state: { selectedYear: 2023 }, version: 0 })],
    ["fields of another type", JSON.stringify({ state: { selectedYear: "2024", selectedMonth: null }, version: 0 })],
    ["no state", JSON.stringify({ version: 0 })],
    ["a state that is not an object", JSON.stringify({ state: [2024, 7], version: 0 })],
    ["an item that is not JSON", "{"],
  ];
  it.each(cases)("is the period the store starts on: %s", (_, item) => {
    if (item !== null) window.localStorage.setItem(STORAGE_KEY, item);
    const { selectedYear, selectedMonth } = createAppStore(now).getState();
    expect(savedPeriod(now)).toEqual({ year: selectedYear, month: selectedMonth });
  });
});
