// The market-leaders tab's list, period boxes and report markets.

import { describe, expect, it } from "vitest";
import type { LeaderMarket, Market, MarketLeader, ReportDocument } from "../lib/report";
import { listLeaders, periodBoxes, reportMarketOf } from "./leaders";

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
