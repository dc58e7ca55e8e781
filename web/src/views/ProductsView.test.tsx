import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { sampleDocument } from "../../test/sample";
import { resetStore, show } from "../../test/store";
import { ProductsView } from "./ProductsView";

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
    expect(container.querySelectorAll(".recharts-responsive-container")).toHaveLength(2);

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
