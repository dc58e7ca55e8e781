// Values the analytics tab derives from the report.

import { toNumber, type RankedProduct, type RankedVendor, type ReportDocument } from "../lib/report";
import { listOf, rankingsOf, recordOf, textOf } from "../lib/read";
import { firstClusters } from "../lib/text";

export const ANALYTICS_BAND_NAMES = ["Excellent (>80)", "Bon (60-80)", "Moyen (40-60)", "Faible (<40)"] as const;

/**
 * A name cut to its first 15 characters followed by "..." when it is longer;
 * characters as drawn (a letter and its marks, a flag, a family of emoji), so
 * that no cut splits one.
 */
export function cutName(name: string): string {
  const kept = firstClusters(name, 15);
  return kept.length < name.length ? `${kept}...` : name;
}

export interface VendorBar {
  name: string;
  fullName: string;
  score: number;
  market: string;
}

/** The first ten vendors by combined score, as bars. */
export function topVendorBars(report: ReportDocument): VendorBar[] {
  return listOf(rankingsOf(report).top_vendors_combined)
    .slice(0, 10)
    .map((item) => {
      const vendor = recordOf<RankedVendor>(item);
      const fullName = textOf(vendor.name);
      return {
        name: cutName(fullName),
        fullName,
        score: toNumber(vendor.combined_score),
        market: textOf(vendor.market_name),
      };
    });
}

export interface ProductPerformanceRow {
  name: string;
  fullName: string;
  ventes: number;
  visibilité: number;
}

/** Every ranked product, with its sales and its visibility. */
export function productPerformanceRows(report: ReportDocument): ProductPerformanceRow[] {
  return listOf(rankingsOf(report).top_products).map((item) => {
    const product = recordOf<RankedProduct>(item);
    const name = textOf(product.product_name);
    return {
      name,
      fullName: name,
      ventes: toNumber(product.total_quantity_sold),
      visibilité: toNumber(product.visibility_rate),
    };
  });
}
