import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { sampleDocument } from "../../test/sample";
import { resetStore, show } from "../../test/store";
import type { ReportDocument } from "../lib/report";
import { ProductsView } from "./ProductsView";

const listed = (report: ReportDocument) =>
  [...report.products!].sort((a, b) => Number(b.global_stats!.total_quantity_sold) - Number(a.global_stats!.total_quantity_sold));
const lines = (chart: Element) => [...chart.querySelectorAll("[data-tooltip] p")].map((line) => line.textContent);

beforeEach(resetStore);

describe("ProductsView", () => {
  it("without a report shows the empty block", () => {
    render(<ProductsView />);
    expect(screen.getByText("Aucun rapport chargé")).toBeInTheDocument();
  });

  it("lists every product of the sample with its card and draws both charts", async () => {
    const report = sampleDocument();
    show({ ...report, products: [...report.products!, { product_name: "Sans statistiques" }] });
    const { container } = render(<ProductsView />);
    expect(screen.getByText("15 produits")).toBeInTheDocument();
    expect(screen.getAllByText("Moy./vendeur")).toHaveLength(15);
    expect(screen.getByText("Ventes par produit")).toBeInTheDocument();
    expect(screen.getByText("Critères qualitatifs")).toBeInTheDocument();
    const [sales, criteria] = [...container.querySelectorAll("[data-chart]")];
    // The first eleven products of the list, one bar each, and three rates each.
    expect(sales.querySelectorAll("[data-bar]")).toHaveLength(11);
    expect(criteria.querySelectorAll("[data-bar]")).toHaveLength(33);
    expect(criteria.querySelector("[data-legend]")).toHaveTextContent("Visibilité %Disponibilité %Conformité %");
    const first = listed(report)[0];
    fireEvent.mouseMove(criteria.querySelectorAll("[data-band]")[0], { clientX: 10, clientY: 10 });
    expect(lines(criteria)).toEqual([
      first.product_name,
      `Visibilité %: ${first.global_stats!.visibility_rate!.toLocaleString()}%`,
      `Disponibilité %: ${first.global_stats!.availability_rate!.toLocaleString()}%`,
      `Conformité %: ${first.global_stats!.conformity_rate!.toLocaleString()}%`,
    ]);
    fireEvent.mouseMove(sales.querySelectorAll("[data-band]")[0], { clientX: 10, clientY: 10 });
    expect(lines(sales)).toEqual([first.product_name, `Quantité vendue: ${first.global_stats!.total_quantity_sold!.toLocaleString()}`]);

    const empty = screen.getByText("Sans statistiques").closest("div.rounded-2xl")!;
    expect(empty).toHaveTextContent("0 vendeurs");
    expect(within(empty as HTMLElement).getAllByText("0.0%")).toHaveLength(3);
    expect(empty).toHaveTextContent("0.0 unités");
    expect(within(empty as HTMLElement).getByText("15")).toHaveStyle({ backgroundColor: "#9ca3af" });

    await userEvent.type(screen.getByPlaceholderText("Rechercher..."), "riz");
    expect(screen.getByText("1 produits")).toBeInTheDocument();
    const riz = screen.getByText("Riz parfumé 25 kg", { selector: "p" }).closest("div.rounded-2xl") as HTMLElement;
    expect(within(riz).getByText("1")).toHaveStyle({ backgroundColor: "#a855f7" }); // positions count in the list

    await userEvent.type(screen.getByPlaceholderText("Rechercher..."), "zzz");
    expect(screen.getByText("0 produits")).toBeInTheDocument();
    expect(screen.getByText("Aucun produit trouvé")).toBeInTheDocument();
    expect(screen.queryByText("Ventes par produit")).toBeNull();
  });
});
