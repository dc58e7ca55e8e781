// The searched and sorted lists of the markets, leaders and products tabs.

import { describe, expect, it } from "vitest";
import type { LeaderMarket, Market, MarketLeader, Product, ReportDocument } from "../lib/report";
import { listLeaders, periodBoxes, reportMarketOf } from "./leaders";
import { listMarkets } from "./markets";
import { listProducts, productChartRows } from "./products";

const names = (list: { market_name?: string }[]) => list.map((item) => item.market_name);

describe("markets list", () => {
  const markets: Market[] = [
    { market_name: "Marché Sud", statistics: { completion_rate: 70, managed_vendors_count: 5, total_quantity_sold: 300 } },
    { market_name: "sud-est", statistics: { completion_rate: 90, managed_vendors_count: 12, total_quantity_sold: 100 } },
    { market_name: "Élysée", statistics: { completion_rate: 70, managed_vendors_count: 12, total_quantity_sold: 200 } },
    { market_name: "Zongo", statistics: { completion_rate: "90", managed_vendors_count: 1 } },
    { statistics: { completion_rate: 70 } },
    { market_name: "Adjamé" },
  ];
  const report: ReportDocument = { markets };

  it.each<[string, string, (string | undefined)[]]>([
    ["finds both cases of a name", "SUD", ["sud-est", "Marché Sud"]],
    ["keeps a leading space", " sud", ["Marché Sud"]],
    ["an empty search keeps all", "", ["sud-est", "Zongo", "Marché Sud", "Élysée", undefined, "Adjamé"]],
    ["matches nothing", "xyz", []],
  ])("search: %s", (_, search, expected) => {
    expect(names(listMarkets(report, search, "completion"))).toEqual(expected);
  });

  it.each<["name" | "vendors" | "sales", (string | undefined)[]]>([
    ["name", [undefined, "Adjamé", "Élysée", "Marché Sud", "sud-est", "Zongo"]],
    ["vendors", ["sud-est", "Élysée", "Marché Sud", "Zongo", undefined, "Adjamé"]],
    ["sales", ["Marché Sud", "Élysée", "sud-est", "Zongo", undefined, "Adjamé"]],
  ])("sort %s, stable", (sort, expected) => {
    expect(names(listMarkets(report, "", sort))).toEqual(expected);
  });

  it("leaves the document's list as it was and reads a missing list as empty", () => {
    listMarkets(report, "", "name");
    expect(markets[0].market_name).toBe("Marché Sud");
    expect(listMarkets({}, "", "completion")).toEqual([]);
    expect(listMarkets(null, "", "completion")).toEqual([]);
  });
});

describe("leaders list", () => {
  const leaders: MarketLeader[] = [
    { id: 1, name: "Koffi Yao", email: "koffi.yao@quorvel.fr", total: { completion_rate: 60, managed_vendors_count: 30 } },
    { id: 2, name: "Awa Gmail", total: { completion_rate: 80, managed_vendors_count: 10 } },
    { id: 3, name: "Éric Bamba", email: "eric.bamba@GMAIL.com", total: { completion_rate: 60, managed_vendors_count: 30 } },
    { id: 4, email: "x@gmail.com" },
  ];
  const report: ReportDocument = { market_leaders: leaders };
  const ids = (list: MarketLeader[]) => list.map((leader) => leader.id);

  it.each<[string, string, number[]]>([
    ["by e-mail whatever the name, and by name without an e-mail", "gmail", [2, 3, 4]],
    ["by name", "YAO", [1]],
  ])("search %s", (_, search, expected) => {
    expect(ids(listLeaders(report, search, "completion"))).toEqual(expected);
  });

  it.each<["completion" | "name" | "vendors", number[]]>([
    ["completion", [2, 1, 3, 4]],
    ["name", [4, 2, 3, 1]],
    ["vendors", [1, 3, 2, 4]],
  ])("sort %s, stable", (sort, expected) => {
    expect(ids(listLeaders(report, "", sort))).toEqual(expected);
  });
});

describe("leader market period boxes", () => {
  const boxes = (statistics: unknown) =>
    periodBoxes({ statistics } as LeaderMarket).map((box) => `${box.noted}/${box.expected} ${box.color}`);

  it.each<[string, unknown, string[]]>([
    ["no periods: expected is the managed count", { managed_vendors_count: 5 }, ["0/5 gray", "0/5 gray", "0/5 gray"]],
    [
      "a full first period is emerald",
      { managed_vendors_count: 5, periods: { "1-10": { noted: 5, total: 5 } } },
      ["5/5 emerald", "0/5 gray", "0/5 gray"],
    ],
    [
      "a full last period is rose",
      { managed_vendors_count: 5, periods: { "21-fin": { noted: 5, total: 5 } } },
      ["0/5 gray", "0/5 gray", "5/5 rose"],
    ],
    [
      "a total of 0 falls back to the managed count",
      { managed_vendors_count: 5, periods: { "11-20": { noted: 2, total: 0 } } },
      ["0/5 gray", "2/5 orange", "0/5 gray"],
    ],
    ["nothing managed, nothing noted: full", {}, ["0/0 emerald", "0/0 emerald", "0/0 rose"]],
    [
      "more noted than expected is only started",
      { managed_vendors_count: 5, periods: { "1-10": { noted: "6", total: "5" } } },
      ["6/5 orange", "0/5 gray", "0/5 gray"],
    ],
  ])("%s", (_, statistics, expected) => {
    expect(boxes(statistics)).toEqual(expected);
  });
});

describe("report market of a leader market", () => {
  const markets: Market[] = [{ market_id: "12", market_name: "text 12" }, { market_id: 12, market_name: "first 12" }, { market_id: 12, market_name: "second 12" }, { market_name: "no id" }];
  const report: ReportDocument = { markets };

  it.each<[string, unknown, string | undefined]>([
    ["the number matches the first number", 12, "first 12"],
    ["the text matches the text only", "12", "text 12"],
    ["an id the report does not hold", 13, undefined],
    ["a missing id matches nothing", undefined, undefined],
  ])("%s", (_, id, expected) => {
    expect(reportMarketOf(report, { market_id: id } as LeaderMarket)?.market_name).toBe(expected);
  });

  it("finds nothing without a market list", () => {
    expect(reportMarketOf({}, { market_id: 12 })).toBeUndefined();
  });
});

describe("products list and chart rows", () => {
  const products: Product[] = Array.from({ length: 12 }, (_, i) => ({
    product_id: i,
    product_name: ["Riz", "Huile", "Sucre", "Café", "Thé", "Farine", "Pâtes", "Savon", "Eau", "Lait", "Biscuits", "Œufs"][i],
    global_stats: { total_quantity_sold: 100 * (i % 4), visibility_rate: 50 + i },
  }));
  const report: ReportDocument = { products };

  it("charts the first eleven of twelve products in the listed order", () => {
    const byName = listProducts(report, "", "name");
    expect(byName.map((p) => p.product_name)).toEqual([
      "Biscuits", "Café", "Eau", "Farine", "Huile", "Lait", "Œufs", "Pâtes", "Riz", "Savon", "Sucre", "Thé",
    ]);
    const rows = productChartRows(byName);
    expect(rows.map((row) => row.name)).toEqual(byName.slice(0, 11).map((p) => p.product_name));
  });

  it("sorts by sales and visibility, highest first, ties in document order", () => {
    expect(listProducts(report, "", "sales").map((p) => p.product_id)).toEqual([3, 7, 11, 2, 6, 10, 1, 5, 9, 0, 4, 8]);
    expect(listProducts(report, "", "visibility").map((p) => p.product_id)).toEqual([11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0]);
  });

  it("searches names lower-cased", () => {
    expect(listProducts(report, "CA", "sales").map((p) => p.product_name)).toEqual(["Café"]);
    expect(listProducts(report, "zzz", "sales")).toEqual([]);
  });

  it("reads every rate of a product without statistics as 0", () => {
    expect(productChartRows([{ product_name: "Sel" }])).toEqual([
      { name: "Sel", fullName: "Sel", ventes: 0, visibilité: 0, disponibilité: 0, conformité: 0 },
    ]);
  });
});
