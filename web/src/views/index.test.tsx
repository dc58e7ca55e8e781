// Every tab over documents whose parts are missing, null or of another type.

import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import type { ReportDocument } from "../lib/report";
import { useAppStore } from "../store/appStore";
import { viewOf } from ".";

const odd = {
  global_summary: null,
  analytics: "none",
  rankings: { top_products: [null, 5, { product_name: { a: 1 } }], top_vendors_combined: "abc", top_vendors_quantity: [null] },
  markets: [
    null,
    7,
    {
      market_id: 3,
      market_name: 12,
      statistics: [],
      vendors: [null, { name: { x: 1 }, status: 5, received_periods: {}, scores: "s", rankings: null, contact: 123 }],
    },
  ],
  market_leaders: [null, { id: 1, name: 5, email: {}, total: null, markets: [null, { market_id: 3, statistics: { periods: [] } }] }],
  products: [null, { product_name: null, global_stats: "x" }],
} as unknown as ReportDocument;

const wrongTypes = {
  global_summary: "x",
  rankings: [],
  markets: { length: 2 },
  market_leaders: "x",
  products: 4,
} as unknown as ReportDocument;

beforeEach(() => useAppStore.setState(useAppStore.getInitialState()));

describe.each([
  ["dashboard", "Total Vendeurs"],
  ["analytics", "Score moyen"],
  ["markets", "Marchés"],
  ["vendors", "Vendeurs"],
  ["leaders", "Chefs de Marché"],
  ["products", "Produits"],
])("the %s tab", (tab, title) => {
  it.each([
    ["odd elements", odd],
    ["parts of the wrong type", wrongTypes],
    ["an empty document", {}],
  ])("shows %s without failing", async (_, report) => {
    useAppStore.setState({ currentReport: report as ReportDocument });
    const View = viewOf(tab);
    render(<View />);
    expect(screen.getAllByText(title).length).toBeGreaterThan(0);
    if (tab === "leaders" && report === odd) {
      await userEvent.click(screen.getByText("5", { selector: "p" }).closest("button")!);
      expect(screen.getByText("Marchés gérés (2)")).toBeInTheDocument();
    }
  });
});

it("opens a number-named market of an odd document in the vendors tab", async () => {
  useAppStore.setState({ currentReport: odd, activeTab: "markets" });
  const Markets = viewOf("markets");
  const { rerender } = render(<Markets />);
  await userEvent.click(screen.getByText("12", { selector: "p" }).closest("button")!);
  expect(useAppStore.getState().activeTab).toBe("vendors");
  const Vendors = viewOf("vendors");
  rerender(<Vendors />);
  expect(screen.getByText('📍 12')).toBeInTheDocument();
  expect(screen.getByText("2 vendeurs affichés")).toBeInTheDocument();
  expect(screen.getByText("123")).toBeInTheDocument(); // a contact given as a number
});

it.each([
  ["markets", "Trier les marchés"],
  ["vendors", "Trier les vendeurs"],
  ["leaders", "Trier les chefs de marché"],
  ["products", "Trier les produits"],
])("the %s tab names its sort list", (tab, name) => {
  useAppStore.setState({ currentReport: {} });
  const View = viewOf(tab);
  render(<View />);
  expect(screen.getByRole("combobox", { name })).toBeInTheDocument();
});
