import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { sampleDocument } from "../../test/sample";
import { resetStore, show } from "../../test/store";
import { qualitativeColor, type Market, type Vendor } from "../lib/report";
import { useAppStore } from "../store/appStore";
import { VendorsView } from "./VendorsView";

// Called once each time a row is drawn: counts the rows drawn.
vi.mock("../lib/report", async (importOriginal) => {
  const original = await importOriginal<typeof import("../lib/report")>();
  return { ...original, qualitativeColor: vi.fn(original.qualitativeColor) };
});

// The table's status icons (the filter buttons' are smaller), counted as drawn.
const tableIcons = vi.hoisted(() => ({ drawn: 0 }));
vi.mock("lucide-react", async (importOriginal) => {
  const original = await importOriginal<typeof import("lucide-react")>();
  const counted = (Icon: typeof original.CircleCheck) =>
    function CountedIcon(props: Parameters<typeof original.CircleCheck>[0]) {
      if (props.className === "h-5 w-5") tableIcons.drawn++;
      return <Icon {...props} />;
    };
  return {
    ...original,
    CircleCheck: counted(original.CircleCheck),
    TriangleAlert: counted(original.TriangleAlert),
    CircleMinus: counted(original.CircleMinus),
  };
});

const pageText = () => screen.getByText(/^Page \d+ \/ \d+$/).textContent;
const rowCount = () => screen.getAllByRole("row").length - 1; // less the header row

beforeEach(resetStore);

// 120 vendors in one market: three pages.
function bigMarket(): Market {
  const vendors: Vendor[] = Array.from({ length: 120 }, (_, i) => ({
    vendor_id: i + 1,
    name: `Vendeur ${String(i + 1).padStart(3, "0")}`,
    status: i % 3 === 0 ? "complete" : i % 3 === 1 ? "incomplete" : "no_note",
    scores: { combined_score: 200 - i },
    rankings: { combined: i + 1 },
  }));
  return { market_id: 1, market_name: "Grand Marché", vendors };
}

describe("VendorsView", () => {
  it("without a report shows the empty block", () => {
    render(<VendorsView />);
    expect(screen.getByText("Aucun rapport chargé")).toBeInTheDocument();
  });

  it("pages 120 vendors by 50 and goes back to page 1 on a filter or a search, not on a sort", async () => {
    show({ markets: [bigMarket()] });
    render(<VendorsView />);
    expect(screen.getByText("120 vendeurs affichés")).toBeInTheDocument();
    expect(screen.getByText("1 - 50 sur 120")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "««" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Précédent" })).toBeDisabled();

    await userEvent.click(screen.getByRole("button", { name: "»»" }));
    expect(pageText()).toBe("Page 3 / 3");
    expect(screen.getByText("101 - 120 sur 120")).toBeInTheDocument();
    expect(rowCount()).toBe(20);
    expect(screen.getByRole("button", { name: "Suivant" })).toBeDisabled();

    await userEvent.click(screen.getByRole("button", { name: "Précédent" }));
    await userEvent.selectOptions(screen.getByRole("combobox"), "name");
    expect(pageText()).toBe("Page 2 / 3");

    await userEvent.click(screen.getByRole("button", { name: "Incomplets (40)" }));
    expect(useAppStore.getState().vendorFilter).toBe("incomplete");
    expect(screen.queryByText(/^Page /)).toBeNull(); // 40 rows: one page, no paging bar

    await userEvent.click(screen.getByRole("button", { name: "Tous (120)" }));
    await userEvent.click(screen.getByRole("button", { name: "Suivant" }));
    expect(pageText()).toBe("Page 2 / 3"); // the filter buttons went back to page 1
    await userEvent.type(screen.getByPlaceholderText("Rechercher par nom, matricule ou contact..."), "0");
    expect(pageText()).toBe("Page 1 / 3");
  });

  it("shows the filter chips, clears one or all, and offers a reset when nothing is found", async () => {
    const market = bigMarket();
    show({ markets: [market, { market_name: "Autre", vendors: [{ name: "Seul" }] }] });
    useAppStore.setState({ selectedMarket: market, vendorFilter: "no_note", searchQuery: "Vendeur 00" });
    render(<VendorsView />);
    expect(screen.getByTestId("active-filters")).toHaveTextContent('📍 Grand Marché○ Sans note🔍 "Vendeur 00"Effacer tout');
    expect(screen.getByText("3 vendeurs affichés")).toBeInTheDocument(); // 003, 006, 009

    await userEvent.type(screen.getByPlaceholderText("Rechercher par nom, matricule ou contact..."), "x");
    expect(screen.getByText("Aucun vendeur trouvé")).toBeInTheDocument();
    expect(screen.getByText("Essayez de modifier vos filtres")).toBeInTheDocument();
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual([
      "Vendeur", "Marché", "Statut", "Périodes", "Quali %", "Ventes", "Score", "Rang",
    ]);

    const chips = screen.getByTestId("active-filters");
    await userEvent.click(within(chips).getAllByRole("button", { name: "Retirer" })[0]);
    expect(useAppStore.getState().selectedMarket).toBeNull();

    await userEvent.click(screen.getByRole("button", { name: "Réinitialiser les filtres" }));
    expect(useAppStore.getState()).toMatchObject({ selectedMarket: null, vendorFilter: "all", searchQuery: "" });
    expect(screen.queryByTestId("active-filters")).toBeNull();
    expect(screen.getByText("121 vendeurs affichés")).toBeInTheDocument();
  });

  it("counts a status outside the three only under Tous and shows it with the no-note icon", async () => {
    show({
      markets: [
        {
          market_name: "M",
          vendors: [
            { name: "Awa", status: "pending", received_periods: "1-10,21-fin", rankings: { combined: 7 } },
            { status: "complete", rankings: { combined: 0 }, contact: "07 12" },
            { name: "Yao", status: "no_note", matricule: "AB-12", rankings: { combined: 2 } },
          ],
        },
      ],
    });
    render(<VendorsView />);
    expect(screen.getByRole("button", { pressed: true })).toHaveTextContent("Tous (3)");
    expect(screen.getAllByRole("button", { pressed: false }).map((b) => b.textContent)).toEqual([
      "Complets (1)",
      "Incomplets (0)",
      "Sans note (1)",
    ]);
    const awa = screen.getByText("Awa").closest("tr")!;
    expect(awa.querySelector("[data-status]")).toHaveAttribute("data-status", "pending");
    expect(within(awa).getByText("#7")).toBeInTheDocument();
    expect(within(awa).getByText("-")).toBeInTheDocument(); // no matricule
    expect([...awa.querySelectorAll("[data-received]")].map((s) => s.getAttribute("data-received"))).toEqual(["true", "false", "true"]);
    expect(within(awa).getByTitle("Période 11-20")).toHaveTextContent("2");

    const unnamed = screen.getByText("N/A").closest("tr")!;
    expect(within(unnamed).getAllByText("-")).toHaveLength(2); // matricule and rank
    expect(unnamed).toHaveTextContent("07 12");

    await userEvent.click(screen.getByRole("button", { name: "Sans note (1)" }));
    expect(rowCount()).toBe(1);
    expect(screen.getByText("Yao")).toBeInTheDocument();
  });

  it("says in words what a row's status icon and period squares show", () => {
    show({
      markets: [
        {
          market_name: "M",
          vendors: [
            { name: "Awa", status: "complete", received_periods: ["1-10", "21-fin"] },
            { name: "Bintou", status: "incomplete", received_periods: [] },
            { name: "Cissé", status: "pending" },
          ],
        },
      ],
    });
    render(<VendorsView />);
    // The text of a cell as it is heard: its drawn digits are hidden from the ear.
    const heard = (cell: Element) => {
      const copy = cell.cloneNode(true) as Element;
      copy.querySelectorAll("[aria-hidden=true]").forEach((e) => e.remove());
      return copy.textContent;
    };
    const row = (name: string) => within(screen.getByText(name).closest("tr")!).getAllByRole("cell");
    expect([2, 3].map((i) => heard(row("Awa")[i]))).toEqual([
      "Complet",
      "Période 1-10 : reçuePériode 11-20 : non reçuePériode 21-fin : reçue",
    ]);
    expect(heard(row("Bintou")[2])).toBe("Incomplet");
    expect(heard(row("Cissé")[2])).toBe("Sans note"); // the no-note icon, as drawn
    expect(within(row("Awa")[3]).getAllByTitle(/^Période /).map((e) => e.title)).toEqual(["Période 1-10", "Période 11-20", "Période 21-fin"]);
  });

  it("a paging button disabled by its own press hands the focus to its nearest enabled neighbour", async () => {
    show({ markets: [bigMarket()] });
    render(<VendorsView />);
    const button = (name: string) => screen.getByRole("button", { name });
    await userEvent.click(button("»»"));
    expect(pageText()).toBe("Page 3 / 3");
    expect(button("Précédent")).toHaveFocus();
    await userEvent.click(button("««"));
    expect(button("Suivant")).toHaveFocus();
    await userEvent.keyboard("{Enter}");
    expect(pageText()).toBe("Page 2 / 3");
    expect(button("Suivant")).toHaveFocus(); // still enabled: it keeps the focus
    await userEvent.keyboard("{Enter}");
    expect(button("Précédent")).toHaveFocus();
    await userEvent.keyboard("{Enter}{Enter}");
    expect(pageText()).toBe("Page 1 / 3");
    expect(button("Suivant")).toHaveFocus();
  });

  it("lists the whole sample and keeps the page in range when a smaller month is shown", async () => {
    show(sampleDocument(8, 20));
    render(<VendorsView />);
    expect(screen.getByText("160 vendeurs affichés")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "»»" }));
    expect(pageText()).toBe("Page 4 / 4");
    act(() => show(sampleDocument(3, 20)));
    expect(pageText()).toBe("Page 2 / 2");
    expect(screen.getByText("51 - 60 sur 60")).toBeInTheDocument();
  });

  it("draws again only the rows whose vendor changed, in place", async () => {
    show({ markets: [bigMarket()] });
    render(<VendorsView />);
    const drawn = vi.mocked(qualitativeColor);
    const firstRow = () => screen.getAllByRole("row")[1];
    const names = () => screen.getAllByRole("row").slice(1, 4).map((row) => row.querySelector("p")!.textContent);
    const kept = firstRow();
    const changes: MutationRecord[] = [];
    const observer = new MutationObserver((records) => changes.push(...records));
    observer.observe(kept, { subtree: true, childList: true, attributes: true, characterData: true });

    // Names follow the scores here: the sort by name keeps every row.
    const steps: [string, () => Promise<void>, string[], number][] = [
      ["a sort that keeps the order", () => userEvent.selectOptions(screen.getByRole("combobox"), "name"), ["Vendeur 001", "Vendeur 002", "Vendeur 003"], 0],
      ["a search every row holds", () => userEvent.type(screen.getByPlaceholderText(/^Rechercher par nom/), "V"), ["Vendeur 001", "Vendeur 002", "Vendeur 003"], 0],
      ["a status", () => userEvent.click(screen.getByRole("button", { name: "Complets (40)" })), ["Vendeur 001", "Vendeur 004", "Vendeur 007"], 39],
      ["the search erased", () => userEvent.clear(screen.getByPlaceholderText(/^Rechercher par nom/)), ["Vendeur 001", "Vendeur 004", "Vendeur 007"], 0],
      ["every status", () => userEvent.click(screen.getByRole("button", { name: "Tous (120)" })), ["Vendeur 001", "Vendeur 002", "Vendeur 003"], 49],
    ];
    for (const [step, action, first, rowsDrawn] of steps) {
      drawn.mockClear();
      await action();
      expect(names(), step).toEqual(first);
      expect(drawn.mock.calls.length, step).toBe(rowsDrawn);
      expect(firstRow(), step).toBe(kept);
    }
    await Promise.resolve(); // the observer's records
    expect(changes).toEqual([]); // "Vendeur 001" stayed first throughout
    observer.disconnect();
  });

  it("draws again only the cells whose values changed in a row of another vendor", async () => {
    show({ markets: [bigMarket()] });
    render(<VendorsView />);
    const statuses = () => screen.getAllByRole("row").slice(1).map((row) => row.querySelector("[data-status]")!.getAttribute("data-status"));
    const before = statuses();
    tableIcons.drawn = 0;
    await userEvent.click(screen.getByRole("button", { name: "Complets (40)" }));
    const after = statuses();
    expect(after).toEqual(Array(40).fill("complete"));
    // Only the rows whose status changed draw their icon again.
    expect(tableIcons.drawn).toBe(after.filter((status, i) => status !== before[i]).length);
    expect(tableIcons.drawn).toBe(26);
  });
});
