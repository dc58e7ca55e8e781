import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { sampleDocument } from "../../test/sample";
import type { MarketLeader, ReportDocument } from "../lib/report";
import { useAppStore } from "../store/appStore";
import { MarketLeadersView } from "./MarketLeadersView";
import { ProductTooltip } from "./parts";
import { ProductsView } from "./ProductsView";

const show = (report: ReportDocument | null) => useAppStore.setState({ currentReport: report });
const head = (name: string) => screen.getByText(name, { selector: "p" }).closest("button")!;
const openNames = () => screen.queryAllByRole("button", { expanded: true }).map((b) => b.querySelector("p")!.textContent);

beforeEach(() => useAppStore.setState(useAppStore.getInitialState()));

describe("MarketLeadersView", () => {
  it("without a report shows the empty block", () => {
    render(<MarketLeadersView />);
    expect(screen.getByText("Aucun rapport chargé")).toBeInTheDocument();
  });

  it("opens one card at a time, keeps it open through a search, and opens a market's vendors", async () => {
    const report = sampleDocument(9, 12);
    show(report);
    render(<MarketLeadersView />);
    expect(screen.getByText("3 responsables")).toBeInTheDocument();
    expect(openNames()).toEqual([]);

    const [first, second] = report.market_leaders!.map((leader) => leader.name!);
    await userEvent.click(head(first));
    expect(openNames()).toEqual([first]);
    await userEvent.click(head(second));
    expect(openNames()).toEqual([second]);

    const search = screen.getByPlaceholderText("Rechercher...");
    await userEvent.type(search, "zzz");
    expect(screen.getByText("Aucun chef de marché trouvé")).toBeInTheDocument();
    await userEvent.clear(search);
    expect(openNames()).toEqual([second]);

    const leaderMarket = report.market_leaders![1].markets![0];
    const card = screen.getByText(`Marchés gérés (${report.market_leaders![1].markets!.length})`).parentElement!;
    await userEvent.click(within(card).getByText(leaderMarket.market_name!, { selector: "p" }).closest("button")!);
    expect(useAppStore.getState()).toMatchObject({
      activeTab: "vendors",
      selectedMarket: report.markets!.find((m) => m.market_id === leaderMarket.market_id),
      vendorFilter: "all",
    });

    await userEvent.click(head(second));
    expect(openNames()).toEqual([]);
  });

  it("opens leaders with the same id together, and a market id of another type opens nothing", async () => {
    const leader = (name: string, id?: unknown): MarketLeader => ({
      ...(id === undefined ? {} : { id: id as number }),
      name,
      markets: [{ market_id: "12", market_name: `Marché de ${name}`, statistics: { managed_vendors_count: 5 } }],
    });
    show({
      markets: [{ market_id: 12, market_name: "Douze" }],
      market_leaders: [leader("Awa", 1), leader("Yao", 1), leader("Zoé"), leader("Éric"), leader("Ali", "1")],
    });
    render(<MarketLeadersView />);
    await userEvent.click(head("Awa"));
    expect(openNames()).toEqual(["Awa", "Yao"]);
    await userEvent.click(head("Zoé"));
    expect(openNames()).toEqual(["Zoé", "Éric"]);

    const boxes = screen.getByText("Marché de Zoé").closest("button")!.querySelectorAll("[data-period]");
    expect([...boxes].map((box) => `${box.textContent} ${box.getAttribute("data-color")}`)).toEqual([
      "0/51-10 gray",
      "0/511-20 gray",
      "0/521-fin gray",
    ]);
    await userEvent.click(screen.getByRole("button", { name: /Marché de Zoé/ }));
    expect(useAppStore.getState().activeTab).toBe("dashboard");
  });
});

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

describe("ProductTooltip", () => {
  const row = { fullName: "Riz parfumé 25 kg" };

  it("ends the rate lines in % and leaves the quantity without a unit", () => {
    const { container } = render(
      <ProductTooltip
        active
        rates
        label="Riz"
        payload={[
          { name: "Quantité vendue", dataKey: "ventes", value: 12345, color: "#8b5cf6", payload: row },
          { name: "Visibilité %", dataKey: "visibilité", value: 85.5, color: "#3b82f6", payload: row },
          { name: "Disponibilité", dataKey: "disponibilité", value: 70, color: "#10b981", payload: row },
          { name: "Autre", dataKey: "autre", value: "n/d", color: "#000000", payload: row },
        ]}
      />,
    );
    expect(within(container).getAllByText(/.+/).map((line) => line.textContent)).toEqual([
      "Riz parfumé 25 kg",
      `Quantité vendue: ${(12345).toLocaleString()}`,
      `Visibilité %: ${(85.5).toLocaleString()}%`,
      "Disponibilité: 70%",
      "Autre: n/d",
    ]);
  });

  it("without the rate rule adds no unit, and falls back to the category label", () => {
    render(<ProductTooltip active label="Catégorie" payload={[{ name: "Visibilité %", dataKey: "visibilité", value: 40, payload: {} }]} />);
    expect(screen.getByText("Catégorie")).toBeInTheDocument();
    expect(screen.getByText("Visibilité %: 40")).toBeInTheDocument();
  });

  it("shows nothing while no product is hovered", () => {
    const { container } = render(<ProductTooltip active={false} payload={[]} />);
    expect(container).toBeEmptyDOMElement();
  });
});
