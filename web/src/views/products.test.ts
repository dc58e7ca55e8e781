// The products tab's searched and sorted list and its chart rows.

import { describe, expect, it } from "vitest";
import type { Product, ReportDocument } from "../lib/report";
import { listProducts, productChartRows } from "./products";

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
