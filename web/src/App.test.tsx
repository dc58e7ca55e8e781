import { Profiler, type ReactNode } from "react";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { Header } from "./components/Header";
import { Sidebar } from "./components/Sidebar";
import { invoke, listen } from "./lib/bridge";
import { useAppStore, type AppStateFields } from "./store/appStore";
import { MarketsView } from "./views/MarketsView";
import { VendorsView } from "./views/VendorsView";

vi.mock("./lib/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./lib/bridge")>()),
  invoke: vi.fn(),
  listen: vi.fn(),
  emit: vi.fn(),
}));

const kept = { metadata: { year: 2026, month: 2 }, global_summary: { managed_vendors_count: 40, total_markets: 4 } };

beforeEach(() => {
  useAppStore.setState({ ...useAppStore.getInitialState(), selectedYear: 2026, selectedMonth: 2 });
  vi.mocked(invoke).mockImplementation(async (command: string) => {
    if (command === "get_local_report") return { found: true, data: JSON.stringify(kept) };
    if (command === "list_local_reports") return [];
    throw `unexpected ${command}`;
  });
  vi.mocked(listen).mockResolvedValue(() => {});
  vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify({ result: 0, data: { compatible: true } }))));
  vi.spyOn(console, "log").mockImplementation(() => {});
});

describe("App", () => {
  it("behind the gate shows the kept month, the tab list and the view of the active tab", async () => {
    render(<App />);
    expect(await screen.findByText("Hors ligne")).toBeInTheDocument();
    expect(screen.getByText("Non synchronisé")).toBeInTheDocument();

    const tabs = screen.getAllByRole("button").filter((b) => b.closest("nav"));
    expect(tabs.map((b) => b.textContent)).toEqual([
      "Tableau de bord",
      "Marchés",
      "Vendeurs",
      "Chefs de marché",
      "Produits",
      "Analytics",
      "Paramètres",
    ]);
    expect(document.querySelector('[data-view="DashboardView"]')).not.toBeNull();

    await userEvent.click(screen.getByRole("button", { name: "Chefs de marché" }));
    expect(useAppStore.getState().activeTab).toBe("leaders");
    expect(document.querySelector('[data-view="MarketLeadersView"]')).not.toBeNull();
    expect(screen.getByRole("button", { name: "Chefs de marché" })).toHaveAttribute("aria-current", "page");

    act(() => useAppStore.setState({ activeTab: "unknown" }));
    expect(document.querySelector('[data-view="DashboardView"]')).not.toBeNull();
    expect(document.querySelector('[aria-current="page"]')).toBeNull();
  });

  it("shows the error above the view and the save time in the sidebar", async () => {
    render(<App />);
    await screen.findByText("Hors ligne");
    act(() => useAppStore.setState({ error: "HTTP 404", lastSyncTime: new Date(2026, 2, 1, 14, 5).toISOString() }));
    expect(screen.getByTestId("main-error")).toHaveTextContent("HTTP 404");
    expect(screen.getByText("Sync: 14:05")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "Replier" }));
    expect(useAppStore.getState().sidebarCollapsed).toBe(true);
    expect(screen.queryByText("Connecté")).toBeNull();
  });

  it("keeps the focus in the main area when a shortcut leaves the view it was in", async () => {
    render(<App />);
    await screen.findByText("Hors ligne");
    screen.getByRole("button", { name: /^Sans Note/ }).focus();
    await userEvent.keyboard("{Enter}");
    expect(document.querySelector('[data-view="VendorsView"]')).not.toBeNull();
    expect(screen.getByRole("main", { name: "Vendeurs" })).toHaveFocus();
  });

  it.each<[string, Partial<AppStateFields>, string[]]>([
    ["the vendor search", { searchQuery: "abc" }, ["vendors"]],
    ["the sidebar's width", { sidebarCollapsed: true }, ["sidebar"]],
    ["the keeping flag", { isSyncing: true }, ["header"]],
    ["the active tab", { activeTab: "markets" }, ["sidebar"]],
    ["the shown report", { currentReport: null }, ["header", "markets", "vendors"]],
  ])("a change of %s re-renders only the parts that read it", async (_case, change, expected) => {
    const rendered = new Set<string>();
    const part = (id: string, node: ReactNode) => (
      <Profiler id={id} onRender={() => rendered.add(id)}>
        {node}
      </Profiler>
    );
    render(
      <>
        {part("sidebar", <Sidebar />)}
        {part("header", <Header />)}
        {part("markets", <MarketsView />)}
        {part("vendors", <VendorsView />)}
      </>,
    );
    await screen.findByText("Hors ligne");
    rendered.clear();

    act(() => useAppStore.setState(change));

    expect([...rendered].sort()).toEqual(expected);
  });
});
