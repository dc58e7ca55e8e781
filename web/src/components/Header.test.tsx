import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../lib/bridge";
import { useAppStore } from "../store/appStore";
import { Header } from "./Header";

vi.mock("../lib/bridge", () => ({ invoke: vi.fn() }));
const invokeMock = vi.mocked(invoke);

let fetchMock: ReturnType<typeof vi.fn>;

/** Renders the header at a fixed local date and lets its start-up load finish. */
async function renderHeader(now: Date, state: Partial<ReturnType<typeof useAppStore.getState>> = {}) {
  vi.useFakeTimers({ now, toFake: ["Date"] });
  useAppStore.setState({ ...useAppStore.getInitialState(), autoSync: false, ...state });
  render(<Header />);
  await vi.waitFor(() => expect(invokeMock).toHaveBeenCalledWith("list_local_reports"));
  act(() => useAppStore.setState({ error: null }));
}

const openPicker = () => userEvent.click(screen.getByRole("button", { expanded: false }));
const picker = () => screen.getByRole("dialog", { name: "Sélectionner une période" });
const monthButton = (month: number) => picker().querySelector(`[data-month="${month}"]`) as HTMLButtonElement;
const enabledMonths = () =>
  Array.from(picker().querySelectorAll<HTMLButtonElement>("[data-month]"))
    .filter((button) => !button.disabled)
    .map((button) => Number(button.dataset.month));
const dottedMonths = () =>
  Array.from(picker().querySelectorAll("[data-month]"))
    .filter((button) => within(button as HTMLElement).queryByTestId("offline-dot"))
    .map((button) => Number((button as HTMLElement).dataset.month));

/** The text colour an element shows: the nearest `text-[#rrggbb]` class on it or an ancestor. */
function textColour(element: Element): string | undefined {
  for (let e: Element | null = element; e; e = e.parentElement) {
    const match = /(?:^|\s)text-\[(#[0-9a-f]{6})\]/.exec(e.getAttribute("class") ?? "");
    if (match) return match[1];
  }
  return undefined;
}

const yearButtons = () => within(picker()).queryAllByRole("button", { name: /^\d{4}$/ });

beforeEach(() => {
  invokeMock.mockReset();
  invokeMock.mockImplementation(async (command: string) => {
    if (command === "get_local_report") return { found: false, data: null };
    if (command === "list_local_reports") return useAppStore.getState().localReports;
    throw `unexpected ${command}`;
  });
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the period picker", () => {
  const kept = [
    { year: 2026, month: 2 },
    { year: 2026, month: 5 },
    { year: 2025, month: 7 },
  ];

  it("offers only past months and marks the kept ones", async () => {
    await renderHeader(new Date(2026, 2, 15), { selectedYear: 2026, selectedMonth: 1, localReports: kept as never });
    await openPicker();

    expect(yearButtons().map((b) => b.textContent)).toEqual(["2025", "2026"]);
    expect(enabledMonths()).toEqual([1, 2]);
    expect(dottedMonths()).toEqual([2]);
    expect(within(picker()).getByRole("button", { name: "2026" })).toHaveAttribute("aria-pressed", "true");
    expect(monthButton(1)).toHaveAttribute("aria-pressed", "true");
    expect(monthButton(6).textContent).toMatch(/^Jui/);
    expect(monthButton(7).textContent).toMatch(/^Jui/);
  });

  it("names each month in full, and a kept one as kept offline", async () => {
    await renderHeader(new Date(2026, 2, 15), { selectedYear: 2026, selectedMonth: 1, localReports: kept as never });
    await openPicker();
    // The eye reads "Jui" twice; the ear hears June and July, and the dot.
    expect(within(monthButton(6)).getByText("Jui")).toHaveAttribute("aria-hidden", "true");
    expect(within(monthButton(7)).getByText("Jui")).toHaveAttribute("aria-hidden", "true");
    expect([1, 2, 6, 7].map((month) => monthButton(month))).toEqual([
      within(picker()).getByRole("button", { name: "Janvier" }),
      within(picker()).getByRole("button", { name: "Février, disponible hors ligne" }),
      within(picker()).getByRole("button", { name: "Juin" }),
      within(picker()).getByRole("button", { name: "Juillet" }),
    ]);
  });

  it("takes the focus when it opens, and gives it back to the period button on Escape or a month chosen", async () => {
    await renderHeader(new Date(2026, 2, 15), { selectedYear: 2026, selectedMonth: 2, localReports: kept as never });
    const periodButton = screen.getByRole("button", { expanded: false });
    await openPicker();
    expect(monthButton(2)).toHaveFocus();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(periodButton).toHaveFocus();

    // A selected month that cannot be chosen: the focus goes to the selected year.
    act(() => useAppStore.setState({ selectedMonth: 12 }));
    await userEvent.keyboard("{Enter}");
    expect(within(picker()).getByRole("button", { name: "2026" })).toHaveFocus();
    await userEvent.click(monthButton(1));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(periodButton).toHaveFocus();
  });

  it("a year click keeps the month, loads nothing and stays open; a month click loads it from the local store", async () => {
    await renderHeader(new Date(2026, 2, 15), { selectedYear: 2026, selectedMonth: 2, localReports: kept as never });
    await openPicker();
    invokeMock.mockClear();

    await userEvent.click(within(picker()).getByRole("button", { name: "2025" }));
    expect(useAppStore.getState()).toMatchObject({ selectedYear: 2025, selectedMonth: 2 });
    expect(enabledMonths()).toHaveLength(12);
    expect(dottedMonths()).toEqual([7]);
    expect(invokeMock).not.toHaveBeenCalled();

    await userEvent.click(monthButton(7));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(useAppStore.getState()).toMatchObject({ selectedYear: 2025, selectedMonth: 7 });
    expect(invokeMock).toHaveBeenCalledWith("get_local_report", { year: 2025, month: 7 });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("the dot on the selected month is white", async () => {
    await renderHeader(new Date(2026, 2, 15), { selectedYear: 2026, selectedMonth: 2, localReports: kept as never });
    await openPicker();
    expect(within(monthButton(2)).getByTestId("offline-dot")).toHaveClass("bg-white");
  });

  it.each<[string, Date, number, number[]]>([
    ["in January every month of the current year is disabled", new Date(2026, 0, 10), 2026, []],
    ["the previous year offers all twelve", new Date(2026, 0, 10), 2025, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
    ["a later year is disabled", new Date(2026, 5, 1), 2027, []],
    ["a year before the row still offers its months", new Date(2025, 0, 3), 2024, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
  ])("%s", async (_case, now, year, enabled) => {
    await renderHeader(now, { selectedYear: year, selectedMonth: 12 });
    await openPicker();
    expect(enabledMonths()).toEqual(enabled);
  });

  it("highlights no year for a selected year outside the row, and offers none before 2025", async () => {
    await renderHeader(new Date(2025, 0, 3), { selectedYear: 2024, selectedMonth: 12 });
    await openPicker();
    expect(yearButtons().map((b) => b.getAttribute("aria-pressed"))).toEqual(["false"]);
  });

  it("offers no year with a clock before 2025", async () => {
    await renderHeader(new Date(2024, 5, 3), { selectedYear: 2024, selectedMonth: 5 });
    await openPicker();
    expect(yearButtons()).toHaveLength(0);
  });
});

describe("the header", () => {
  it("shows a kept report with its counts and the offline marks", async () => {
    await renderHeader(new Date(2026, 2, 15));
    act(() =>
      useAppStore.setState({
        currentReport: { global_summary: { managed_vendors_count: 1234, total_markets: 12 } },
        isOfflineMode: true,
        selectedYear: 2026,
        selectedMonth: 2,
      }),
    );
    const status = screen.getByTestId("header-status");
    expect(status).toHaveTextContent(`Février 2026Hors ligne${(1234).toLocaleString()} vendeurs • 12 marchés`);
    act(() => useAppStore.setState({ currentReport: {}, isOfflineMode: false }));
    expect(status).toHaveTextContent("Février 20260 vendeurs • 0 marchés");
    expect(status).not.toHaveTextContent("Hors ligne");
  });

  it("shows the load's error, in the banner too, until Fermer", async () => {
    await renderHeader(new Date(2026, 2, 15));
    expect(screen.getByTestId("header-status")).toHaveTextContent("Aucun rapport chargé");
    act(() => useAppStore.setState({ error: "HTTP 500" }));
    expect(screen.getByTestId("header-status")).toHaveTextContent("HTTP 500");
    // The short error beside the icon takes the icon's red; the banner keeps the darker text.
    const status = screen.getByTestId("header-status");
    expect(textColour(within(status).getByText("HTTP 500"))).toBe("#ef4444");
    expect(textColour(status.querySelector("svg")!)).toBe("#ef4444");
    expect(textColour(within(screen.getByRole("alert")).getByText("HTTP 500"))).toBe("#b91c1c");
    await userEvent.click(within(screen.getByRole("alert")).getByRole("button", { name: "Fermer" }));
    expect(useAppStore.getState().error).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each<[string, () => Promise<never>, string]>([
    ["the load's message", () => Promise.reject(new TypeError("Failed to fetch")), "Failed to fetch"],
    ["a fixed text for a failure without message", () => Promise.reject("down"), "Erreur de synchronisation"],
  ])("a failed refresh shows %s", async (_case, failure, text) => {
    await renderHeader(new Date(2026, 2, 15), { selectedYear: 2025, selectedMonth: 12 });
    fetchMock.mockImplementationOnce(failure);
    await userEvent.click(screen.getByRole("button", { name: /Actualiser/ }));
    expect(fetchMock).toHaveBeenCalledWith(
      "http://127.0.0.1:8787/api/v2/markets/report/data?year=2025&month=12",
      expect.anything(),
    );
    expect(useAppStore.getState().error).toBe(text);
    expect(console.error).toHaveBeenCalledWith("Sync failed:", expect.anything());
  });

  it("disables the refresh button while a load or a keeping run is in progress", async () => {
    await renderHeader(new Date(2026, 2, 15));
    act(() => useAppStore.setState({ isSyncing: true }));
    expect(screen.getByRole("button", { name: /Sync\.\.\./ })).toBeDisabled();
    act(() => useAppStore.setState({ isSyncing: false, isLoading: true }));
    expect(screen.getByRole("button", { name: /Actualiser/ })).toBeDisabled();
    expect(screen.getByTestId("header-status")).toHaveTextContent("Chargement...");
  });
});
