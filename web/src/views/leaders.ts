// The market leaders tab: the listed leaders, the period boxes of a leader's
// market, and the report market a leader's market opens.

import {
  PERIOD_KEYS,
  toNumber,
  type ColorFamily,
  type LeaderMarket,
  type Market,
  type MarketLeader,
  type PeriodCount,
  type PeriodKey,
  type ReportDocument,
} from "../lib/report";
import { collator, descending, listOf, recordOf, statisticsOf, textOf } from "../lib/read";

export type LeaderSort = "completion" | "name" | "vendors";

export const LEADER_SORTS: readonly { key: LeaderSort; label: string }[] = [
  { key: "completion", label: "Taux complétion" },
  { key: "name", label: "Nom" },
  { key: "vendors", label: "Nb vendeurs" },
];

type LeaderTotal = NonNullable<MarketLeader["total"]>;

/** The leader's `total`, or an empty object. */
export function totalOf(leader: unknown): Partial<LeaderTotal> {
  return recordOf<LeaderTotal>(recordOf<MarketLeader>(leader).total);
}

const nameOf = (leader: MarketLeader) => textOf(recordOf<MarketLeader>(leader).name);

const COMPARE: Record<LeaderSort, (a: MarketLeader, b: MarketLeader) => number> = {
  completion: (a, b) => descending(toNumber(totalOf(a).completion_rate), toNumber(totalOf(b).completion_rate)),
  name: (a, b) => collator.compare(nameOf(a), nameOf(b)),
  vendors: (a, b) => descending(toNumber(totalOf(a).managed_vendors_count), toNumber(totalOf(b).managed_vendors_count)),
};

/** The leaders whose name or e-mail (lower-cased) holds the lower-cased search text, sorted. */
export function listLeaders(report: ReportDocument | null, search: string, sort: LeaderSort): MarketLeader[] {
  const query = search.toLowerCase();
  return listOf<MarketLeader>(report?.market_leaders)
    .filter((leader) => {
      const record = recordOf<MarketLeader>(leader);
      return textOf(record.name).toLowerCase().includes(query) || textOf(record.email).toLowerCase().includes(query);
    })
    .sort(COMPARE[sort] ?? COMPARE.completion);
}

export interface PeriodBox {
  key: PeriodKey;
  noted: number;
  expected: number;
  color: ColorFamily;
}

/**
 * The three period boxes of a leader's market: noted of expected, where
 * expected is the period's total or, when that is 0, the managed count. A
 * full period is emerald, but rose for "21-fin"; a started one orange; else gray.
 */
export function periodBoxes(market: LeaderMarket): PeriodBox[] {
  const stats = statisticsOf(market);
  const managed = toNumber(stats.managed_vendors_count);
  const periods = recordOf<Record<string, PeriodCount>>(stats.periods);
  return PERIOD_KEYS.map((key) => {
    const period = recordOf<PeriodCount>(periods[key]);
    const noted = toNumber(period.noted);
    const expected = toNumber(period.total) || managed;
    const color: ColorFamily =
      noted === expected ? (key === "21-fin" ? "rose" : "emerald") : noted > 0 ? "orange" : "gray";
    return { key, noted, expected, color };
  });
}

/**
 * The first market of the report whose `market_id` is strictly equal (same
 * JSON type and value) to the leader market's; none for a missing id.
 */
export function reportMarketOf(report: ReportDocument | null, market: LeaderMarket): Market | undefined {
  const id = recordOf<LeaderMarket>(market).market_id;
  if (id === undefined) return undefined;
  return listOf<Market>(report?.markets).find((candidate) => recordOf<Market>(candidate).market_id === id);
}
