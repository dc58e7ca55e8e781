import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { sampleDocument } from "../../test/sample";
import { resetStore, show } from "../../test/store";
import { useAppStore } from "../store/appStore";
import { MarketsView } from "./MarketsView";

beforeEach(resetStore);

describe("MarketsView", () => {
  it("without a report shows the empty block", () => {
    render(<MarketsView />);
    expect(screen.getByText("Aucun rapport chargé")).toBeInTheDocument();
  });

  it("lists the sample's markets, searches them and opens a market's vendors", async () => {
    const report = sampleDocument();
    show(report);
    render(<MarketsView />);
    expect(screen.getByText("8 marchés")).toBeInTheDocument();
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["Taux complétion", "Nom", "Nb vendeurs", "Ventes"]);

    await userEvent.type(screen.getByPlaceholderText("Rechercher..."), "SUD");
    expect(screen.getByText("2 marchés")).toBeInTheDocument(); // Marché Sud and Marché Sud-Est

    useAppStore.setState({ vendorFilter: "incomplete", searchQuery: "abc" });
    const south = report.markets!.find((m) => m.market_name === "Marché Sud")!;
    await userEvent.click(screen.getByRole("button", { name: /^Marché Sud\b(?!-)/ }));
    expect(useAppStore.getState()).toMatchObject({ activeTab: "vendors", selectedMarket: south, vendorFilter: "all", searchQuery: "" });
  });

  it("shows a market without statistics as zeros, and an empty search result", async () => {
    show({ markets: [{ market_name: "Marché Vide" }] });
    render(<MarketsView />);
    const card = screen.getByRole("button", { name: /Marché Vide/ });
    expect(card).toHaveTextContent("0 vendeurs");
    expect(card).toHaveTextContent("Score moy: 0.0");
    expect(within(card).getByText("0.0%")).toHaveStyle({ color: "#b91c1c" });
    expect(within(card).getAllByText("0")).toHaveLength(3);
    await userEvent.type(screen.getByPlaceholderText("Rechercher..."), "nord");
    expect(screen.getByText("Aucun marché trouvé")).toBeInTheDocument();
  });
});
