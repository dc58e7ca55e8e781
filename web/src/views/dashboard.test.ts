import { describe, expect, it } from "vitest";
import type { Market } from "../lib/report";
import { ANALYTICS_BAND_NAMES } from "./analytics";
import { DASHBOARD_BAND_NAMES, periodPercent, realRate, scoreSlices, topMarkets, topProducts } from "./dashboard";
import { barWidth } from "../lib/read";

const market = (name: string, rate: unknown, managed: unknown = 10): Market => ({
  market_name: name,
  statistics: { completion_rate: rate, managed_vendors_count: managed },
});

describe("real rate", () => {
  it.each<[string, Record<string, unknown>, number]>([
    ["no managed vendor", { managed_vendors_count: 0, complete_vendors_count: 5 }, 0],
    ["150 of 200", { managed_vendors_count: 200, complete_vendors_count: 150, completion_rate: 99 }, 75],
    ["numbers given as texts", { managed_vendors_count: "40", complete_vendors_count: "10" }, 25],
    ["a missing summary", {}, 0],
  ])("%s", (_, summary, expected) => {
    expect(realRate(summary)).toBe(expected);
  });
});

describe("top markets", () => {
  it("keeps at most four markets with managed vendors, best rate first, ties in document order", () => {
    const markets = [
      market("A", 50),
      market("B", 90, 0),
      market("C", 80),
      { market_name: "D" },
      market("E", 80),
      market("F", 95),
      market("G", 10),
    ];
    expect(topMarkets(markets).map((m) => m.market_name)).toEqual(["F", "C", "E", "A"]);
  });

  it("reads a missing or odd list as empty and skips null elements", () => {
    expect(topMarkets(undefined)).toEqual([]);
    expect(topMarkets({ 0: market("A", 1) })).toEqual([]);
    expect(topMarkets([null, market("A", 1)]).map((m) => m.market_name)).toEqual(["A"]);
  });
});

describe("score slices", () => {
  it("keeps the bands above 0 in band order, with their names and colours", () => {
    expect(scoreSlices({ excellent: 3, good: "0", average: 7, poor: -1 }, DASHBOARD_BAND_NAMES)).toEqual([
      { name: "Excellent", value: 3, color: "#10b981" },
      { name: "Moyen", value: 7, color: "#f59e0b" },
    ]);
    expect(scoreSlices({ good: 4 }, ANALYTICS_BAND_NAMES)).toEqual([{ name: "Bon (60-80)", value: 4, color: "#3b82f6" }]);
  });

  it.each<[string, unknown]>([
    ["a missing distribution", undefined],
    ["a null distribution", null],
    ["four zeros", { excellent: 0, good: 0, average: 0, poor: 0 }],
    ["a distribution that is no object", 12],
  ])("gives no slice for %s", (_, distribution) => {
    expect(scoreSlices(distribution, DASHBOARD_BAND_NAMES)).toEqual([]);
  });
});

describe("period bars", () => {
  it.each<[string, unknown, string]>([
    ["half noted", { noted: 5, total: 10 }, "50%"],
    ["more noted than expected: a full bar", { noted: 12, total: 10 }, "100%"],
    ["no vendor expected: an empty bar", { noted: 3, total: 0 }, "0%"],
    ["a missing period", undefined, "0%"],
    ["a negative count", { noted: -4, total: 10 }, "0%"],
  ])("%s", (_, period, width) => {
    expect(barWidth(periodPercent(period))).toBe(width);
  });
});

describe("ranking rows", () => {
  it("takes the first five top products as name and quantity", () => {
    const top_products = Array.from({ length: 7 }, (_, i) => ({ product_name: `P${i}`, total_quantity_sold: `${i * 10}` }));
    top_products[1] = { total_quantity_sold: 4 } as never;
    expect(topProducts({ rankings: { top_products } })).toEqual([
      { name: "P0", qty: 0 },
      { name: "", qty: 4 },
      { name: "P2", qty: 20 },
      { name: "P3", qty: 30 },
      { name: "P4", qty: 40 },
    ]);
    expect(topProducts({})).toEqual([]);
  });
});
