import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../lib/bridge";
import { createAppStore } from "./appStore";

vi.mock("../lib/bridge", () => ({ invoke: vi.fn() }));

const invokeMock = vi.mocked(invoke);
const BASE = "http://127.0.0.1:8787";
const MAY_2026 = new Date(2026, 4, 10, 12, 0);

const doc = (year: unknown, month: unknown, extra: Record<string, unknown> = {}) => ({
  metadata: { year, month },
  global_summary: { managed_vendors_count: 3 },
  ...extra,
});

const envelope = (data: unknown, result: unknown = 0, message?: string) => ({ result, data, message });

function respond(body: unknown, status = 200): Response {
  return new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
}

/** Answers the bridge's commands from a table; unknown commands reject. */
function commands(table: Record<string, (args?: Record<string, unknown>) => unknown>) {
  invokeMock.mockImplementation(async (command: string, args?: Record<string, unknown>) => {
    const handler = table[command];
    if (!handler) throw `unexpected command ${command}`;
    return handler(args);
  });
}

let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  invokeMock.mockReset();
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("loadReportFromApi", () => {
  it("shows the answer and keeps the same document without a second download", async () => {
    const store = createAppStore(MAY_2026);
    store.getState().setApiUrl(`${BASE}/`);
    const report = doc(2026, 3, { markets: [{ market_name: "Marché Sud" }] });
    fetchMock.mockResolvedValueOnce(respond(envelope(report)));
    commands({ save_report_locally: () => null, list_local_reports: () => [{ year: 2026, month: 3 }] });

    await store.getState().loadReportFromApi(2026, 3);

    expect(fetchMock).toHaveBeenCalledWith(`${BASE}//api/v2/markets/report/data?year=2026&month=3`, {
      headers: { Accept: "application/json", "Content-Type": "application/json" },
    });
    expect(store.getState()).toMatchObject({
      currentReport: report,
      selectedYear: 2026,
      selectedMonth: 3,
      isLoading: false,
      isOfflineMode: false,
      error: null,
    });
    await vi.waitFor(() => expect(store.getState().lastSyncTime).not.toBeNull());
    expect(invokeMock).toHaveBeenCalledWith("save_report_locally", {
      year: 2026,
      month: 3,
      data: JSON.stringify(report),
    });
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ isSyncing: false, syncProgress: 0, localReports: [{ year: 2026, month: 3 }] });
    expect(store.getState().lastSyncTime).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  it("downloads again, without headers, when the document's period is a text", async () => {
    const store = createAppStore(MAY_2026);
    const shown = doc("2026", 3);
    const second = doc(2026, 3, { _version: "2" });
    fetchMock.mockResolvedValueOnce(respond(envelope(shown))).mockResolvedValueOnce(respond(envelope(second), 503));
    commands({ save_report_locally: () => null, list_local_reports: () => [] });

    await store.getState().loadReportFromApi(2026, 3);
    await vi.waitFor(() => expect(store.getState().lastSyncTime).not.toBeNull());

    expect(fetchMock).toHaveBeenLastCalledWith(`${BASE}/api/v2/markets/report/data?year=2026&month=3`);
    expect(invokeMock).toHaveBeenCalledWith("save_report_locally", { year: 2026, month: 3, data: JSON.stringify(second) });
    expect(store.getState().currentReport).toEqual(shown);
  });

  it("with the flag off shows the report but keeps nothing", async () => {
    const store = createAppStore(MAY_2026);
    store.getState().setAutoSync(false);
    fetchMock.mockResolvedValueOnce(respond(envelope(doc(2026, 3))));

    await store.getState().loadReportFromApi(2026, 3);
    await new Promise((resolve) => setTimeout(resolve, 10));

    expect(store.getState().currentReport).toEqual(doc(2026, 3));
    expect(invokeMock).not.toHaveBeenCalled();
    expect(store.getState().lastSyncTime).toBeNull();
  });

  it("shows no report for a success without data; the keeping run finds nothing but still stamps the time", async () => {
    const store = createAppStore(MAY_2026);
    fetchMock.mockImplementation(async () => respond({ result: 0, message: "OK" }));
    commands({ list_local_reports: () => [] });

    await store.getState().loadReportFromApi(2026, 3);
    await vi.waitFor(() => expect(store.getState().lastSyncTime).not.toBeNull());

    expect(store.getState().currentReport).toBeNull();
    expect(invokeMock).not.toHaveBeenCalledWith("save_report_locally", expect.anything());
  });

  it.each<[string, () => Promise<Response>, string]>([
    ["a status outside 200-299, before the body", async () => respond(envelope(doc(2026, 3)), 500), "HTTP 500"],
    ["a text result", async () => respond(envelope(doc(2026, 3), "0", "Refusé")), "Refusé"],
    ["a refusal without message", async () => respond(envelope(null, 1, "")), "Erreur API"],
    ["a body that is not JSON", async () => respond("<html>"), "JSON"],
    ["a failed connection", () => Promise.reject(new TypeError("Failed to fetch")), "Failed to fetch"],
    ["a failure without a message", () => Promise.reject("down"), "Erreur inconnue"],
  ])("fails on %s and keeps the shown report", async (_case, answer, text) => {
    const store = createAppStore(MAY_2026);
    store.getState().setCurrentReport(doc(2026, 1) as never);
    store.getState().setSelectedPeriod(2026, 1);
    fetchMock.mockImplementationOnce(answer);

    await expect(store.getState().loadReportFromApi(2026, 3)).rejects.toBeDefined();

    const state = store.getState();
    expect(state.error).toContain(text);
    expect(state).toMatchObject({ isLoading: false, currentReport: doc(2026, 1), selectedMonth: 1 });
  });
});

describe("local loads", () => {
  it.each<[string, () => unknown]>([
    ["found with an empty text", () => ({ found: true, data: "" })],
    ["not found", () => ({ found: false, data: null })],
    ["a kept text that is not JSON", () => ({ found: true, data: "{broken" })],
    ["a rejected call", () => Promise.reject("Erreur lock DB: poisoned")],
  ])("loadReport treats %s as not kept", async (_case, answer) => {
    const store = createAppStore(MAY_2026);
    store.getState().setCurrentReport(doc(2026, 1) as never);
    commands({ get_local_report: answer });

    await store.getState().loadReport(2026, 2);

    expect(store.getState()).toMatchObject({
      isLoading: false,
      currentReport: null,
      error: "Données non disponibles en local. Cliquez sur Actualiser pour télécharger.",
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("loadReport shows a kept month offline", async () => {
    const store = createAppStore(MAY_2026);
    store.getState().setError("old");
    commands({ get_local_report: () => ({ found: true, data: JSON.stringify(doc(2025, 12)) }) });

    await store.getState().loadReport(2025, 12);

    expect(invokeMock).toHaveBeenCalledWith("get_local_report", { year: 2025, month: 12 });
    expect(store.getState()).toMatchObject({
      currentReport: doc(2025, 12),
      selectedYear: 2025,
      selectedMonth: 12,
      isOfflineMode: true,
      isLoading: false,
      error: null,
    });
    expect(console.log).toHaveBeenCalledWith("📂 Données locales chargées: 12/2025");
  });

  it("refreshLocalReports keeps the old list when the call is rejected", async () => {
    const store = createAppStore(MAY_2026);
    store.getState().setLocalReports([{ year: 2026, month: 1 } as never]);
    commands({ list_local_reports: () => Promise.reject("Erreur") });

    await store.getState().refreshLocalReports();

    expect(store.getState().localReports).toEqual([{ year: 2026, month: 1 }]);
    expect(console.error).toHaveBeenCalledWith("Erreur liste rapports locaux:", "Erreur");
  });
});

describe("loadPreviousMonthOnStartup", () => {
  it("shows the kept selected month, then refreshes the kept list", async () => {
    const store = createAppStore(MAY_2026);
    commands({
      get_local_report: () => ({ found: true, data: JSON.stringify(doc(2026, 4)) }),
      list_local_reports: () => [{ year: 2026, month: 4 }],
    });

    await store.getState().loadPreviousMonthOnStartup();
    await vi.waitFor(() => expect(store.getState().localReports).toHaveLength(1));

    expect(store.getState()).toMatchObject({ isOfflineMode: true, isLoading: false, selectedMonth: 4 });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("downloads a month that is not kept and keeps it", async () => {
    const store = createAppStore(MAY_2026);
    fetchMock.mockResolvedValueOnce(respond(envelope(doc(2026, 4))));
    commands({
      get_local_report: () => ({ found: false, data: null }),
      save_report_locally: () => null,
      list_local_reports: () => [],
    });

    await store.getState().loadPreviousMonthOnStartup();
    await vi.waitFor(() => expect(store.getState().lastSyncTime).not.toBeNull());

    expect(console.log).toHaveBeenCalledWith("🌐 Sync auto: téléchargement 4/2026");
    expect(store.getState()).toMatchObject({ currentReport: doc(2026, 4), isOfflineMode: false });
    expect(invokeMock).toHaveBeenCalledWith("save_report_locally", expect.objectContaining({ year: 2026, month: 4 }));
  });

  it("replaces a failed download's error with its own text", async () => {
    const store = createAppStore(MAY_2026);
    fetchMock.mockResolvedValueOnce(respond({}, 502));
    commands({ get_local_report: () => ({ found: false, data: null }), list_local_reports: () => [] });

    await store.getState().loadPreviousMonthOnStartup();

    expect(store.getState()).toMatchObject({
      isLoading: false,
      error: "Impossible de charger les données. Vérifiez votre connexion.",
    });
    expect(invokeMock).toHaveBeenCalledWith("list_local_reports");
  });

  it("with the flag off and nothing kept asks the user to refresh", async () => {
    const store = createAppStore(MAY_2026);
    store.getState().setAutoSync(false);
    commands({ get_local_report: () => ({ found: false, data: null }), list_local_reports: () => [] });

    await store.getState().loadPreviousMonthOnStartup();

    expect(fetchMock).not.toHaveBeenCalled();
    expect(store.getState()).toMatchObject({
      isLoading: false,
      error: "Aucune donnée locale disponible. Cliquez sur Actualiser pour télécharger.",
    });
    expect(console.log).toHaveBeenCalledWith("⏸️ Sync auto désactivée, aucune donnée locale");
  });
});

describe("syncReportToLocal and the package actions", () => {
  it("fails when the save is rejected, leaving the time and the flags as before", async () => {
    const store = createAppStore(MAY_2026);
    store.getState().setCurrentReport(doc(2026, 2) as never);
    commands({ save_report_locally: () => Promise.reject("Erreur sauvegarde: disque plein") });

    await expect(store.getState().syncReportToLocal(2026, 2)).rejects.toBe("Erreur sauvegarde: disque plein");

    expect(store.getState()).toMatchObject({ lastSyncTime: null, isSyncing: false, syncProgress: 0 });
    expect(console.error).toHaveBeenCalledWith("Erreur sync:", "Erreur sauvegarde: disque plein");
  });

  it("importPackage passes the arguments and answers the imported count", async () => {
    const store = createAppStore(MAY_2026);
    commands({
      import_package: () => ({ success: true, message: "ok", imported_count: 2, skipped_count: 0, errors: [] }),
      list_local_reports: () => [{ year: 2025, month: 1 }],
    });

    await expect(store.getState().importPackage("/media/stats.qvp", [1, 2], true)).resolves.toBe(2);

    expect(invokeMock).toHaveBeenCalledWith("import_package", {
      filePath: "/media/stats.qvp",
      selectedMonths: [1, 2],
      overwrite: true,
    });
    expect(store.getState()).toMatchObject({ isSyncing: false, localReports: [{ year: 2025, month: 1 }] });
  });
});

describe("navigation", () => {
  it("shortcuts reset the filters they do not set", () => {
    const store = createAppStore(MAY_2026);
    const market = { market_id: 1, market_name: "Marché Central" };
    store.getState().setVendorFilter("incomplete");
    store.getState().setSearchQuery("awa");
    store.getState().navigateToMarketVendors(market);
    expect(store.getState()).toMatchObject({ activeTab: "vendors", selectedMarket: market, vendorFilter: "all", searchQuery: "" });
    store.getState().navigateToVendorsWithFilter("no_note");
    expect(store.getState()).toMatchObject({ selectedMarket: null, vendorFilter: "no_note" });
  });
});
