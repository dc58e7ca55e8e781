// Values the dashboard derives from the report each time it is drawn.

import {
  SCORE_BAND_COLORS,
  toNumber,
  type GlobalSummary,
  type Market,
  type PeriodCount,
  type RankedProduct,
  type ReportDocument,
  type ScoreDistribution,
} from "../lib/report";
import { descending, listOf, rankingsOf, recordOf, statisticsOf, textOf } from "../lib/read";

export interface ScoreSlice {
  name: string;
  value: number;
  color: string;
}

const BANDS = [
  { key: "excellent", color: SCORE_BAND_COLORS.excellent },
  { key: "good", color: SCORE_BAND_COLORS.good },
  { key: "average", color: SCORE_BAND_COLORS.average },
  { key: "poor", color: SCORE_BAND_COLORS.poor },
] as const;

/**
 * The four score bands under the given names, in band order, keeping only
 * those above 0; none when the distribution is missing.
 */
export function scoreSlices(distribution: unknown, names: readonly [string, string, string, string]): ScoreSlice[] {
  if (distribution === undefined || distribution === null) return [];
  const bands = recordOf<ScoreDistribution>(distribution);
  return BANDS.map((band, i) => ({ name: names[i], value: toNumber(bands[band.key]), color: band.color })).filter(
    (slice) => slice.value > 0,
  );
}

export const DASHBOARD_BAND_NAMES = ["Excellent", "Bon", "Moyen", "Faible"] as const;

/** Complete divided by managed, in percent; 0 when nobody is managed. */
export function realRate(summary: Partial<GlobalSummary>): number {
  const managed = toNumber(summary.managed_vendors_count);
  return managed > 0 ? (toNumber(summary.complete_vendors_count) / managed) * 100 : 0;
}

/** Markets with managed vendors, best completion rate first (stable), at most four. */
export function topMarkets(markets: unknown): Market[] {
  return listOf<Market>(markets)
    .map((market) => ({ market, stats: statisticsOf(market) }))
    .filter(({ stats }) => toNumber(stats.managed_vendors_count) > 0)
    .sort((a, b) => descending(toNumber(a.stats.completion_rate), toNumber(b.stats.completion_rate)))
    .slice(0, 4)
    .map(({ market }) => market);
}

/** The first five ranked products as chart rows. */
export function topProducts(report: ReportDocument): { name: string; qty: number }[] {
  return listOf(rankingsOf(report).top_products)
    .slice(0, 5)
    .map((item) => {
      const product = recordOf<RankedProduct>(item);
      return { name: textOf(product.product_name), qty: toNumber(product.total_quantity_sold) };
    });
}

/** How full a period's bar is, in percent: noted of total; 0 when total is 0. */
export function periodPercent(count: unknown): number {
  const period = recordOf<PeriodCount>(count);
  const total = toNumber(period.total);
  return total === 0 ? 0 : (toNumber(period.noted) / total) * 100;
}
