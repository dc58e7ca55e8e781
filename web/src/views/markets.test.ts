// The markets tab's searched and sorted list.

import { describe, expect, it } from "vitest";
import type { Market, ReportDocument } from "../lib/report";
import { listMarkets } from "./markets";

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
