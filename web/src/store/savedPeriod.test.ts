import { afterEach, describe, expect, it, vi } from "vitest";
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
    // The store leaves an item of another version whole, and takes one whose version is no number.
    ["an item of another version", JSON.stringify({ state: { selectedYear: 2024, selectedMonth: 7 }, version: 1 })],
    ["a version that is not a number", JSON.stringify({ state: { selectedYear: 2024, selectedMonth: 7 }, version: "1" })],
    ["no version", JSON.stringify({ state: { selectedYear: 2024, selectedMonth: 7 } })],
    ["an item that is JSON null", "null"],
  ];
  it.each(cases)("is the period the store starts on: %s", (_, item) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    if (item !== null) window.localStorage.setItem(STORAGE_KEY, item);
    const { selectedYear, selectedMonth } = createAppStore(now).getState();
    expect(savedPeriod(now)).toEqual({ year: selectedYear, month: selectedMonth });
  });
});

it("an item of another version gives the store's default period", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  window.localStorage.setItem(STORAGE_KEY, JSON.stringify({ state: { selectedYear: 2024, selectedMonth: 7 }, version: 1 }));
  expect(savedPeriod(new Date(2026, 0, 15))).toEqual({ year: 2025, month: 12 });
});
