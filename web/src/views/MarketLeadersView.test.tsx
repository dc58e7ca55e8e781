import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { sampleDocument } from "../../test/sample";
import { resetStore, show } from "../../test/store";
import type { MarketLeader } from "../lib/report";
import { useAppStore } from "../store/appStore";
import { MarketLeadersView } from "./MarketLeadersView";

const head = (name: string) => screen.getByText(name, { selector: "p" }).closest("button")!;
const openNames = () => screen.queryAllByRole("button", { expanded: true }).map((b) => b.querySelector("p")!.textContent);

beforeEach(resetStore);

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
