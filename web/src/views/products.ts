// The products tab: the listed products and the rows of its two charts.

import { toNumber, type Product, type ReportDocument } from "../lib/report";
import { collator, descending, listOf, recordOf, textOf } from "../lib/read";

export type ProductSort = "sales" | "name" | "visibility";

export const PRODUCT_SORTS: readonly { key: ProductSort; label: string }[] = [
  { key: "sales", label: "Ventes" },
  { key: "name", label: "Nom" },
  { key: "visibility", label: "Visibilité" },
];

type GlobalStats = NonNullable<Product["global_stats"]>;

/** The product's `global_stats`, or an empty object. */
export function statsOf(product: unknown): Partial<GlobalStats> {
  return recordOf<GlobalStats>(recordOf<Product>(product).global_stats);
}

const nameOf = (product: Product) => textOf(recordOf<Product>(product).product_name);

const COMPARE: Record<ProductSort, (a: Product, b: Product) => number> = {
  sales: (a, b) => descending(toNumber(statsOf(a).total_quantity_sold), toNumber(statsOf(b).total_quantity_sold)),
  name: (a, b) => collator.compare(nameOf(a), nameOf(b)),
  visibility: (a, b) => descending(toNumber(statsOf(a).visibility_rate), toNumber(statsOf(b).visibility_rate)),
};

/** The products whose name holds the search text (both lower-cased), sorted. */
export function listProducts(report: ReportDocument | null, search: string, sort: ProductSort): Product[] {
  const query = search.toLowerCase();
  return listOf<Product>(report?.products)
    .filter((product) => nameOf(product).toLowerCase().includes(query))
    .sort(COMPARE[sort] ?? COMPARE.sales);
}

export interface ProductChartRow {
  name: string;
  fullName: string;
  ventes: number;
  visibilité: number;
  disponibilité: number;
  conformité: number;
}

/** The first eleven listed products, as the rows of both charts. */
export function productChartRows(products: readonly Product[]): ProductChartRow[] {
  return products.slice(0, 11).map((product) => {
    const stats = statsOf(product);
    const name = nameOf(product);
    return {
      name,
      fullName: name,
      ventes: toNumber(stats.total_quantity_sold),
      visibilité: toNumber(stats.visibility_rate),
      disponibilité: toNumber(stats.availability_rate),
      conformité: toNumber(stats.conformity_rate),
    };
  });
}
