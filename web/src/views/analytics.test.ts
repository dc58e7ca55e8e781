import { describe, expect, it } from "vitest";
import { cutName, productPerformanceRows, topVendorBars } from "./analytics";

const FAMILY = "\u{1f468}\u200d\u{1f469}\u200d\u{1f467}";

describe("ranking rows", () => {
  it.each<[string, string]>([
    ["Aïcha Koné-Diaw", "Aïcha Koné-Diaw"], // 15 characters: whole
    ["Aïcha Koné-Diaws", "Aïcha Koné-Diaw..."], // 16: cut
    ["", ""],
    ["😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀..."],
    // Characters as drawn: a family joined by ZWJ, a flag and a letter with its marks count one each, and stay whole.
    [`Ndiaye ${FAMILY}🇸🇳 Tra\u0302\u0300n`, `Ndiaye ${FAMILY}🇸🇳 Tra\u0302\u0300n`],
    [`Nguye\u0302\u0303n Va\u0306n ${FAMILY.repeat(5)}`, `Nguye\u0302\u0303n Va\u0306n ${FAMILY.repeat(4)}...`],
    ["🇨🇮".repeat(16), `${"🇨🇮".repeat(15)}...`],
  ])("cuts %j to %j", (name, cut) => {
    expect(cutName(name)).toBe(cut);
  });

  it("builds the top-10 bars with the whole name for the tooltip", () => {
    const top_vendors_combined = Array.from({ length: 12 }, (_, i) => ({
      name: `Vendeur numéro ${i + 1}`,
      market_name: "Marché Sud",
      combined_score: 90 - i,
    }));
    top_vendors_combined[2] = { combined_score: "75.5" } as never;
    const bars = topVendorBars({ rankings: { top_vendors_combined } });
    expect(bars).toHaveLength(10);
    expect(bars[0]).toEqual({ name: "Vendeur numéro ...", fullName: "Vendeur numéro 1", score: 90, market: "Marché Sud" });
    expect(bars[2]).toEqual({ name: "", fullName: "", score: 75.5, market: "" });
  });

  it("lists every ranked product in the performance chart", () => {
    const top_products = Array.from({ length: 12 }, (_, i) => ({ product_name: `P${i}`, visibility_rate: "45 %" }));
    const rows = productPerformanceRows({ rankings: { top_products } });
    expect(rows).toHaveLength(12);
    expect(rows[11]).toEqual({ name: "P11", fullName: "P11", ventes: 0, visibilité: 45 });
  });
});
