// The markets tab's list: search by name, then one of four stable sorts.

import { toNumber, type Market, type ReportDocument } from "../lib/report";
import { collator, containsLower, descending, listOf, recordOf, statisticsOf, textOf } from "../lib/read";

export type MarketSort = "completion" | "name" | "vendors" | "sales";

export const MARKET_SORTS: readonly { key: MarketSort; label: string }[] = [
  { key: "completion", label: "Taux complétion" },
  { key: "name", label: "Nom" },
  { key: "vendors", label: "Nb vendeurs" },
  { key: "sales", label: "Ventes" },
];

const nameOf = (market: Market) => textOf(recordOf<Market>(market).market_name);

const COMPARE: Record<MarketSort, (a: Market, b: Market) => number> = {
  completion: (a, b) => descending(toNumber(statisticsOf(a).completion_rate), toNumber(statisticsOf(b).completion_rate)),
  name: (a, b) => collator.compare(nameOf(a), nameOf(b)),
  vendors: (a, b) =>
    descending(toNumber(statisticsOf(a).managed_vendors_count), toNumber(statisticsOf(b).managed_vendors_count)),
  sales: (a, b) => descending(toNumber(statisticsOf(a).total_quantity_sold), toNumber(statisticsOf(b).total_quantity_sold)),
};

/** The markets whose name holds the search text (both lower-cased), sorted. */
export function listMarkets(report: ReportDocument | null, search: string, sort: MarketSort): Market[] {
  const query = search.toLowerCase();
  return listOf<Market>(report?.markets)
    .filter((market) => containsLower(nameOf(market), query))
    .sort(COMPARE[sort] ?? COMPARE.completion);
}
