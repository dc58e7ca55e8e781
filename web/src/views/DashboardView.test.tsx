import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { sampleDocument } from "../../test/sample";
import { resetStore, show } from "../../test/store";
import { useAppStore } from "../store/appStore";
import { DashboardView } from "./DashboardView";

beforeEach(resetStore);

describe("DashboardView", () => {
  it("without a report shows the empty block", () => {
    render(<DashboardView />);
    expect(screen.getByText("Aucun rapport")).toBeInTheDocument();
    expect(screen.getByText("Synchronisez les données pour commencer")).toBeInTheDocument();
  });

  it("shows the sample month and its shortcuts lead to the right tab and filter", async () => {
    const report = sampleDocument();
    const summary = report.global_summary!;
    show(report);
    const { container } = render(<DashboardView />);

    const noNote = screen.getByRole("button", { name: /Sans Note/ });
    expect(noNote).toHaveTextContent(`Sans Note${summary.no_note_vendors_count}À vérifier`);
    expect(screen.getByRole("button", { name: /Total Vendeurs/ })).toHaveTextContent("8 marchés");
    expect(screen.getByText(`Chefs de Marché (${summary.total_market_leaders})`)).toBeInTheDocument();
    expect(within(screen.getByText("Top Vendeurs").closest("section")!).getAllByRole("listitem")).toHaveLength(5);
    expect(container.querySelectorAll("[data-chart] [data-bar]")).toHaveLength(5);

    // A market chosen before does not survive the counter's shortcut.
    useAppStore.setState({ selectedMarket: report.markets![1], searchQuery: "abc" });
    await userEvent.click(noNote);
    expect(useAppStore.getState()).toMatchObject({ activeTab: "vendors", selectedMarket: null, vendorFilter: "no_note", searchQuery: "" });

    const topMarket = [...report.markets!].sort(
      (a, b) => Number(b.statistics!.completion_rate) - Number(a.statistics!.completion_rate),
    )[0];
    await userEvent.click(screen.getByRole("button", { name: new RegExp(`^${topMarket.market_name}`) }));
    expect(useAppStore.getState()).toMatchObject({ activeTab: "vendors", selectedMarket: topMarket, vendorFilter: "all" });

    await userEvent.click(screen.getByRole("button", { name: /Total Vendu/ }));
    expect(useAppStore.getState().activeTab).toBe("products");
    await userEvent.click(screen.getByRole("button", { name: "Analytics" }));
    expect(useAppStore.getState().activeTab).toBe("analytics");
  });

  it("shows zeros and empty-state texts for a report without summary, analytics or rankings", () => {
    show({ market_leaders: Array.from({ length: 8 }, (_, i) => ({ id: i, name: i === 0 ? "   " : `Chef ${i}` })) });
    render(<DashboardView />);
    expect(screen.getByRole("button", { name: /Total Vendeurs/ })).toHaveTextContent("Total Vendeurs00 marchés");
    const completion = within(screen.getByText("Taux de Complétion").closest("section")!);
    expect(completion.getAllByText("0.0%")).toHaveLength(3); // ring centre and both tiles
    expect(completion.getAllByText("0/0")).toHaveLength(3);
    expect(screen.getByText("Synchronisez pour voir les scores")).toBeInTheDocument();
    expect(screen.getByText("Aucune donnée produit")).toBeInTheDocument();
    expect(screen.getByText("Aucun classement")).toBeInTheDocument();
    // Six leader tiles in document order; the title counts the summary, not the list.
    expect(screen.getByText("Chefs de Marché (0)")).toBeInTheDocument();
    expect(screen.getByText("Chef 5")).toBeInTheDocument();
    expect(screen.queryByText("Chef 6")).toBeNull();
    expect(screen.getByText("?")).toBeInTheDocument();
  });

  it("draws the ring as a dash of the rate times 2.64 and never a negative one", () => {
    show({ global_summary: { completion_rate: 50 } });
    const { container, rerender } = render(<DashboardView />);
    const arc = () => container.querySelectorAll('svg[viewBox="0 0 100 100"] circle')[1];
    expect(arc()).toHaveAttribute("stroke-dasharray", "132 264");
    show({ global_summary: { completion_rate: -5 } });
    rerender(<DashboardView />);
    expect(arc()).toHaveAttribute("stroke-dasharray", "0 264");
  });

  it.each([
    ["a band of \"Infinity\"", { excellent: "Infinity", good: 3 }, ["Excellent: Infinity", "Bon: 3"], [false, true]],
    ["bands whose sum is past the largest number", { good: 1e308, average: 1e308 }, ["Bon: 1e+308", "Moyen: 1e+308"], [true, true]],
  ])("draws the score ring with %s and lists the bands as read", (_, distribution, legend, arcs) => {
    show({ analytics: { score_distribution: distribution } });
    render(<DashboardView />);
    const panel = screen.getByText("Distribution Scores").closest("section")!;
    const outlines = [...panel.querySelectorAll("[data-slice]")].map((path) => path.getAttribute("d")!);
    expect(outlines.join(" ")).not.toMatch(/NaN|Infinity/);
    expect(outlines.map((d) => d.includes("A"))).toEqual(arcs);
    for (const line of legend) expect(within(panel).getByText(line)).toBeInTheDocument();
  });
});
