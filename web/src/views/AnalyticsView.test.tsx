import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { sampleDocument } from "../../test/sample";
import { resetStore, show } from "../../test/store";
import { AnalyticsView } from "./AnalyticsView";

beforeEach(resetStore);

describe("AnalyticsView", () => {
  it("without a report shows the empty block", () => {
    render(<AnalyticsView />);
    expect(screen.getByText("Aucun rapport chargé")).toBeInTheDocument();
  });

  it("shows the sample month's counters, charts and two top-15 lists", () => {
    const report = sampleDocument();
    show(report);
    const { container } = render(<AnalyticsView />);
    const comparison = report.analytics!.month_over_month!;
    const sales = screen.getByText("Ventes ce mois").closest("div")!.parentElement!;
    expect(sales).toHaveTextContent(Number(comparison.quantity_sold_current).toLocaleString());
    expect(screen.getByText("Performance Produits")).toBeInTheDocument();
    const [donut, top10, performance] = [...container.querySelectorAll("[data-chart]")];
    const bands = Object.values(report.analytics!.score_distribution!).filter((v) => Number(v) > 0);
    expect(donut.querySelectorAll("[data-slice]")).toHaveLength(bands.length);
    expect(top10.querySelectorAll("[data-bar]")).toHaveLength(10);
    expect(performance.querySelectorAll("[data-bar]")).toHaveLength(2 * report.rankings!.top_products!.length);
    expect(performance.querySelector("[data-legend]")).toHaveTextContent("Quantité vendueVisibilité %");
    const best = report.rankings!.top_vendors_combined![0];
    fireEvent.mouseMove(top10.querySelectorAll("[data-band]")[0], { clientX: 10, clientY: 10 });
    expect([...top10.querySelectorAll("[data-tooltip] p")].map((line) => line.textContent)).toEqual([
      best.name,
      best.market_name,
      `Score: ${Number(best.combined_score).toFixed(1)}`,
    ]);
    for (const title of ["Top 15 par Score Combiné", "Top 15 par Quantité Vendue"]) {
      const list = screen.getByText(title).closest("section")!;
      expect(within(list).getAllByRole("listitem")).toHaveLength(15);
    }
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    ["a small fall", { quantity_growth_percent: -0.04 }, "-0.0%", "rgb(220, 38, 38)"],
    ["no growth given", {}, "+0.0%", "rgb(5, 150, 105)"],
  ])("change line for %s", (_, comparison, text, colour) => {
    show({ analytics: { month_over_month: comparison } });
    render(<AnalyticsView />);
    const line = screen.getByText(text).parentElement!;
    expect(line).toHaveStyle({ color: colour });
    expect(line).toHaveTextContent(`${text}vs mois précédent`);
  });

  it("shows the completion change in points", () => {
    show({ analytics: { month_over_month: { completion_change: 2 } } });
    render(<AnalyticsView />);
    expect(screen.getByText("+2.0 pts")).toBeInTheDocument();
  });

  it("without rankings or distribution shows the empty-state texts and no product panel", () => {
    show({ global_summary: { complete_vendors_count: 3, managed_vendors_count: 4, completion_rate: 75 } });
    render(<AnalyticsView />);
    expect(screen.getByText("Aucune donnée disponible")).toBeInTheDocument();
    expect(screen.getByText("Aucun classement disponible")).toBeInTheDocument();
    expect(screen.queryByText("Performance Produits")).toBeNull();
    expect(screen.getByText("Top 15 par Score Combiné")).toBeInTheDocument();
    expect(screen.getByText("3/4")).toBeInTheDocument();
    expect(screen.getByText("75.0%")).toBeInTheDocument();
  });
});
