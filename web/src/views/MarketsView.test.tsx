import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { sampleDocument } from "../../test/sample";
import type { Market, ReportDocument } from "../lib/report";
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

  describe("a long list shows a screenful first", () => {
    // Markets named "<prefix> NN", completion rates falling with NN, so the
    // default sort keeps them in name order.
    const month = (prefix: string, count: number): ReportDocument => ({
      markets: Array.from(
        { length: count },
        (_, i): Market => ({
          market_name: `${prefix} ${String(i).padStart(2, "0")}`,
          statistics: { completion_rate: 100 - i, managed_vendors_count: i },
        }),
      ),
    });
    const shownNames = () =>
      screen.queryAllByRole("button").map((card) => card.querySelector("p")?.textContent ?? "");
    const names = (prefix: string, from: number, to: number) =>
      Array.from({ length: to - from }, (_, i) => `${prefix} ${String(from + i).padStart(2, "0")}`);

    it("on the tab's first frame and again for another month", async () => {
      show(month("Avril", 30));
      render(<MarketsView />);
      expect(shownNames()).toEqual(names("Avril", 0, 12));
      await waitFor(() => expect(shownNames()).toEqual(names("Avril", 0, 30)));

      act(() => show(month("Mai", 40)));
      expect(shownNames()).toEqual(names("Mai", 0, 12));
      expect(screen.getByText("40 marchés")).toBeInTheDocument();
      await waitFor(() => expect(shownNames()).toEqual(names("Mai", 0, 40)));
    });

    it("keeps the cards on screen and the search's order while a search widens, and moves cards on a sort", async () => {
      show(month("Marché", 40));
      render(<MarketsView />);
      await waitFor(() => expect(shownNames()).toHaveLength(40));
      const field = screen.getByPlaceholderText("Rechercher...");

      // "3" keeps 03, 13, 23, 30–39 (13 cards), all on screen already: no split.
      await userEvent.type(field, "3");
      const found = names("Marché", 0, 40).filter((name) => name.includes("3"));
      expect(shownNames()).toEqual(found);
      const kept = screen.getByRole("button", { name: /Marché 13/ });

      // Erasing it brings 27 cards back: the list in its order up to its 12th
      // new card (00–13, 03 and 13 being on screen), the cards on screen
      // left as they are.
      await userEvent.clear(field);
      expect(shownNames()).toEqual(names("Marché", 0, 14));
      expect(screen.getByRole("button", { name: /Marché 13/ })).toBe(kept);
      await waitFor(() => expect(shownNames()).toHaveLength(40));

      // A sort shows every card at once, each the same element as before.
      await userEvent.selectOptions(screen.getByRole("combobox"), "vendors");
      expect(shownNames()).toEqual(names("Marché", 0, 40).reverse());
      expect(screen.getByRole("button", { name: /Marché 13/ })).toBe(kept);
    });
  });
});
