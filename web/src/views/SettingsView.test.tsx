import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openFileDialog } from "../lib/bridge";
import { COMPATIBILITY_CACHE_KEY } from "../lib/compatibility";
import { APP_VERSION, REPORT_SERVER_URL } from "../lib/config";
import { formatDateTime } from "../lib/report";
import type { ReportIndex } from "../lib/localStore";
import type { ImportResult } from "../lib/packages";
import { useAppStore } from "../store/appStore";
import { resetStore } from "../../test/store";
import { SettingsView } from "./SettingsView";

vi.mock("../lib/bridge", () => ({ invoke: vi.fn(), openFileDialog: vi.fn() }));
const invokeMock = vi.mocked(invoke);
const dialogMock = vi.mocked(openFileDialog);

const row = (year: number, month: number, month_name: string, file_size: number): ReportIndex => ({
  id: year * 100 + month,
  year,
  month,
  month_name,
  file_path: `${year}_${String(month).padStart(2, "0")}.json`,
  file_size,
  synced_at: "2026-03-04T10:20:00Z",
  server_version: null,
  is_valid: true,
});

const KEPT = [row(2025, 3, "mars", 2048), row(2026, 1, "janvier", 512), row(2025, 11, "novembre", 3 * 1048576)];

const manifestOf = (months: number[], year = 2025) => ({
  format_version: "1.0",
  app_name: "Quorvel Pro",
  app_version: "4.3.1",
  created_at: "2026-05-01T08:00:00Z",
  year,
  reports: months.map((month) => ({
    year,
    month,
    month_name: ["janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre", "décembre"][
      month - 1
    ],
    file: `${month}.json`,
    size: 10,
    checksum: "c",
    markets_count: 1,
    vendors_count: 2,
  })),
  total_reports: months.length,
  total_size: 5120,
  signature: null,
});

// The back end as the tab sees it: each command answers from here, or rejects
// with the text put under `fail`.
let backend: {
  settings: Record<string, unknown>;
  reports: ReportIndex[];
  fail: Record<string, string>;
  manifest: unknown;
  importResult: ImportResult;
};
const calls = () => invokeMock.mock.calls.map(([command]) => command);

function storageInfo() {
  const total = backend.reports.reduce((sum, r) => sum + r.file_size, 0);
  return { total_reports: backend.reports.length, total_size_bytes: total, total_size_formatted: `${total} octets`, reports: backend.reports };
}

beforeEach(() => {
  resetStore();
  backend = {
    settings: { api_url: "http://rapports.test", auto_sync: true, theme: "dark", language: "en" },
    reports: [...KEPT],
    fail: {},
    manifest: manifestOf([1, 2, 3]),
    importResult: { success: true, message: "3 rapport(s) importé(s), 0 ignoré(s)", imported_count: 3, skipped_count: 0, errors: [] },
  };
  invokeMock.mockImplementation(async (command: string, args?: Record<string, unknown>) => {
    if (backend.fail[command]) throw backend.fail[command];
    switch (command) {
      case "get_app_settings":
        return backend.settings;
      case "save_app_settings":
        return null;
      case "get_storage_info":
        return storageInfo();
      case "list_local_reports":
        return backend.reports;
      case "delete_local_report": {
        const before = backend.reports.length;
        backend.reports = backend.reports.filter((r) => r.year !== args!.year || r.month !== args!.month);
        return backend.reports.length < before;
      }
      case "delete_all_local_reports": {
        const count = backend.reports.length;
        backend.reports = [];
        return count;
      }
      case "analyze_package":
        return backend.manifest;
      case "import_package":
        return backend.importResult;
    }
    throw `unexpected ${command}`;
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function renderTab() {
  render(<SettingsView />);
  await screen.findByText("Paramètres");
  await waitFor(() => expect(screen.queryByText("Chargement...")).toBeNull());
}

const header = (title: string) => screen.getByText(title).closest("button")!;
const section = (title: string) => screen.getByText(title).closest("section")!;
const openSection = (title: string) => userEvent.click(header(title));
const switchNamed = (name: string) => screen.getByRole("switch", { name });

describe("the page and its sections", () => {
  it("shows the five sections in order, the API one open, and opens at most one", async () => {
    await renderTab();
    const titles = screen.getAllByRole("button", { expanded: false }).concat(screen.getAllByRole("button", { expanded: true }));
    expect(titles).toHaveLength(5);
    expect([...document.querySelectorAll("section")].map((s) => within(s).getAllByText(/.+/)[0].textContent)).toEqual([
      "Configuration API",
      "Mises à jour",
      "Données locales",
      "Importer des statistiques",
      "Apparence",
    ]);
    expect(within(section("Mises à jour")).getByText(`Version ${APP_VERSION}`)).toBeInTheDocument();
    expect(within(section("Données locales")).getByText(`3 rapport(s) • ${2048 + 512 + 3 * 1048576} octets`)).toBeInTheDocument();
    expect(screen.getByText("Depuis un fichier .qvp (clé USB, disque...)")).toBeInTheDocument();
    expect(screen.getByText(`Quorvel Pro v${APP_VERSION}`)).toHaveClass("font-medium");
    expect(screen.getByText("Architecture hybride : SQLite + JSON")).toBeInTheDocument();

    const expanded = () => screen.queryAllByRole("button", { expanded: true }).map((b) => b.closest("section")!.dataset.section);
    expect(expanded()).toEqual(["api"]);
    expect(screen.getByText(`Ex: ${REPORT_SERVER_URL}`)).toBeInTheDocument();
    await openSection("Apparence");
    expect(expanded()).toEqual(["appearance"]);
    expect(within(section("Apparence")).getByTestId("chevron-up")).toBeInTheDocument();
    expect(within(section("Configuration API")).getByTestId("chevron-down")).toBeInTheDocument();
    await openSection("Apparence");
    expect(expanded()).toEqual([]);
  });

  it("fills the form from the back end, auto_update on; the theme picks the appearance icon", async () => {
    await renderTab();
    expect(screen.getByLabelText("URL de l'API")).toHaveValue("http://rapports.test");
    expect(switchNamed("Synchronisation automatique")).toHaveAttribute("aria-checked", "true");
    await openSection("Mises à jour");
    expect(switchNamed("Mises à jour automatiques")).toHaveAttribute("aria-checked", "true");
    await openSection("Apparence");
    expect(screen.getByRole("button", { name: "Sombre" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByLabelText("Langue")).toHaveValue("en");
    expect(section("Apparence").querySelector("[data-testid=section-icon] svg")).toHaveClass("lucide-moon");
    await userEvent.click(screen.getByRole("button", { name: "Clair" }));
    expect(section("Apparence").querySelector("[data-testid=section-icon] svg")).toHaveClass("lucide-sun");
  });

  it("shows only a turning icon until the settings arrive, then the defaults when they cannot be read", async () => {
    let answer!: () => void;
    backend.fail = { get_storage_info: "Erreur: disque" };
    const base = invokeMock.getMockImplementation()!;
    invokeMock.mockImplementation((command, args) =>
      command === "get_app_settings" ? new Promise((_, reject) => (answer = () => reject("Erreur lock DB: x"))) : base(command, args),
    );
    render(<SettingsView />);
    expect(screen.getByTestId("spinner")).toBeInTheDocument();
    expect(screen.queryByText("Paramètres")).toBeNull();
    await act(async () => answer());

    expect(await screen.findByText("Paramètres")).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith("Error getting settings:", "Erreur lock DB: x");
    expect(console.error).toHaveBeenCalledWith("Error getting storage info:", "Erreur: disque");
    expect(screen.getByLabelText("URL de l'API")).toHaveValue(REPORT_SERVER_URL);
    expect(switchNamed("Synchronisation automatique")).toHaveAttribute("aria-checked", "false");
    expect(screen.getByText("0 rapport(s) • 0 octets")).toBeInTheDocument();
    await openSection("Données locales");
    expect(screen.getByText("Aucune donnée locale")).toBeInTheDocument();
    expect(screen.getByText("Synchronisez ou importez des statistiques")).toBeInTheDocument();
  });

  it("reads 'Chargement...' in the data header until the summary arrives", async () => {
    let answer!: () => void;
    const base = invokeMock.getMockImplementation()!;
    invokeMock.mockImplementation((command, args) =>
      command === "get_storage_info" ? new Promise((resolve) => (answer = () => resolve(storageInfo()))) : base(command, args),
    );
    render(<SettingsView />);
    await screen.findByText("Paramètres");
    expect(within(section("Données locales")).getByText("Chargement...")).toBeInTheDocument();
    await act(async () => answer());
    expect(within(section("Données locales")).getByText(/^3 rapport\(s\) • /)).toBeInTheDocument();
  });
});

describe("saving", () => {
  // The order of the store's setApiUrl and the save request.
  function recordOrder() {
    const order: string[] = [];
    const setApiUrl = useAppStore.getState().setApiUrl;
    useAppStore.setState({
      setApiUrl: (url) => {
        order.push(`setApiUrl ${url}`);
        setApiUrl(url);
      },
    });
    const base = invokeMock.getMockImplementation()!;
    invokeMock.mockImplementation((command, args) => {
      order.push(command);
      return base(command, args);
    });
    return order;
  }

  it.each([
    ["Configuration API", "http://autre.test"],
    ["Apparence", "http://rapports.test"],
  ])("from the section %s sets the store's URL, then sends the whole form; 'Sauvegardé' lasts 2000 ms", async (title, url) => {
    const order = recordOrder();
    await renderTab();
    order.length = 0;
    if (title === "Apparence") await openSection(title);
    else fireEvent.change(screen.getByLabelText("URL de l'API"), { target: { value: url } });
    vi.useFakeTimers();
    fireEvent.click(within(section(title)).getByRole("button", { name: "Enregistrer" }));
    await act(async () => {});

    expect(order).toEqual([`setApiUrl ${url}`, "save_app_settings"]);
    expect(invokeMock).toHaveBeenLastCalledWith("save_app_settings", {
      settings: { api_url: url, auto_sync: true, auto_update: true, theme: "dark", language: "en" },
    });
    expect(useAppStore.getState().apiUrl).toBe(url);
    const button = within(section(title)).getByRole("button", { name: "Sauvegardé" });
    act(() => vi.advanceTimersByTime(1999));
    expect(button).toHaveTextContent("Sauvegardé");
    act(() => vi.advanceTimersByTime(1));
    expect(button).toHaveTextContent("Enregistrer");
  });

  it("a rejected save shows the alert and leaves the store's URL changed", async () => {
    backend.fail = { save_app_settings: "Erreur: disque plein" };
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    await renderTab();
    fireEvent.change(screen.getByLabelText("URL de l'API"), { target: { value: "http://autre.test" } });
    await userEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    await waitFor(() => expect(alert).toHaveBeenCalledWith("Erreur lors de la sauvegarde"));
    expect(console.error).toHaveBeenCalledWith("Error saving settings:", "Erreur: disque plein");
    expect(console.error).toHaveBeenCalledWith("Failed to save settings:", "Erreur: disque plein");
    expect(useAppStore.getState().apiUrl).toBe("http://autre.test");
    expect(screen.getByRole("button", { name: "Enregistrer" })).toBeEnabled();
  });
});

describe("Vérifier maintenant", () => {
  const answer = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });

  it.each([
    {
      name: "a refused version",
      field: "http://rapports.test",
      response: answer(426, { result: 426, data: { compatible: false, latest_version: "5.0.0" } }),
      lines: ["Mise à jour disponible", "Version 5.0.0 disponible"],
      cached: false,
    },
    {
      name: "an up-to-date version, the field empty",
      field: "",
      response: answer(200, { result: 0, data: { compatible: true, update_available: false, latest_version: "4.3.1" } }),
      lines: ["Vous êtes à jour", `Version ${APP_VERSION}`],
      cached: true,
    },
  ])("asks the server anew for $name and shows the result, leaving the gate alone", async ({ field, response, lines, cached }) => {
    window.localStorage.setItem(COMPATIBILITY_CACHE_KEY, JSON.stringify({ result: { compatible: true }, timestamp: Date.now() }));
    useAppStore.setState({ apiUrl: "http://magasin.test" });
    let release!: () => void;
    const fetchMock = vi.fn((_url: string) => new Promise<Response>((resolve) => (release = () => resolve(response))));
    vi.stubGlobal("fetch", fetchMock);
    await renderTab();
    fireEvent.change(screen.getByLabelText("URL de l'API"), { target: { value: field } });
    await openSection("Mises à jour");
    await userEvent.click(screen.getByRole("button", { name: "Vérifier maintenant" }));

    expect(screen.getByRole("button", { name: "Vérification..." })).toBeDisabled();
    expect(window.localStorage.getItem(COMPATIBILITY_CACHE_KEY)).toBeNull();
    expect(String(fetchMock.mock.calls[0][0])).toMatch(
      new RegExp(`^${field || "http://magasin.test"}/api/app/compatibility\\?version=`),
    );
    await act(async () => release());
    await screen.findByTestId("update-result");
    for (const line of lines) expect(within(screen.getByTestId("update-result")).getByText(line)).toBeInTheDocument();
    expect(window.localStorage.getItem(COMPATIBILITY_CACHE_KEY) !== null).toBe(cached);
    expect(useAppStore.getState().apiUrl).toBe("http://magasin.test");
    expect(screen.getByRole("button", { name: "Vérifier maintenant" })).toBeEnabled();
  });
});

describe("local data", () => {
  const rows = () =>
    [...document.querySelectorAll("[data-year]")].map((group) => [
      group.querySelector("h3")!.textContent,
      ...[...group.querySelectorAll("li")].map((li) => li.querySelector("div")!.textContent),
    ]);

  it("groups the kept months by year, newest first, with their size and time", async () => {
    backend.reports.push(row(2025, 12, "mois de test", 10));
    await renderTab();
    await openSection("Données locales");
    const time = formatDateTime("2026-03-04T10:20:00Z");
    expect(rows()).toEqual([
      ["2026", `Janvier512 octets • ${time}`],
      ["2025", `Mois De Test10 octets • ${time}`, `Novembre3.00 Mo • ${time}`, `Mars2.00 Ko • ${time}`],
    ]);
  });

  it("deletes one month, then reloads the summary and the store's list, also when the deletion fails", async () => {
    await renderTab();
    await openSection("Données locales");
    const refresh = vi.spyOn(useAppStore.getState(), "refreshLocalReports");
    useAppStore.setState({ refreshLocalReports: refresh });
    invokeMock.mockClear();

    const rowOf = (period: string) => document.querySelector(`[data-period="${period}"]`) as HTMLElement;
    await userEvent.click(within(rowOf("2025_11")).getByTitle("Supprimer"));
    await waitFor(() => expect(rowOf("2025_11")).toBeNull());
    expect(calls()).toEqual(["delete_local_report", "get_storage_info", "list_local_reports"]);
    expect(invokeMock.mock.calls[0][1]).toEqual({ year: 2025, month: 11 });
    expect(useAppStore.getState().localReports.map((r) => r.month)).toEqual([3, 1]);
    expect(screen.getByText(/^2 rapport\(s\) • /)).toBeInTheDocument();

    backend.fail = { delete_local_report: "Erreur: verrou" };
    invokeMock.mockClear();
    await userEvent.click(within(rowOf("2025_3")).getByTitle("Supprimer"));
    await waitFor(() => expect(calls()).toEqual(["delete_local_report", "get_storage_info", "list_local_reports"]));
    expect(console.error).toHaveBeenCalledWith("Error deleting report:", "Erreur: verrou");
    await waitFor(() => expect(within(rowOf("2025_3")).getByTitle("Supprimer")).toBeEnabled());
  });

  it("deletes all after the confirmation bar, and shows the empty list", async () => {
    await renderTab();
    await openSection("Données locales");
    await userEvent.click(screen.getByText("Supprimer toutes les données locales"));
    expect(screen.getByText("Supprimer tous les rapports ?")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Annuler" }));
    expect(screen.queryByText("Supprimer tous les rapports ?")).toBeNull();
    expect(calls()).not.toContain("delete_all_local_reports");

    await userEvent.click(screen.getByText("Supprimer toutes les données locales"));
    invokeMock.mockClear();
    await userEvent.click(screen.getByRole("button", { name: "Confirmer" }));
    expect(await screen.findByText("Aucune donnée locale")).toBeInTheDocument();
    expect(calls()).toEqual(["delete_all_local_reports", "get_storage_info", "list_local_reports"]);
    expect(screen.getByText("0 rapport(s) • 0 octets")).toBeInTheDocument();
    expect(screen.queryByText("Supprimer tous les rapports ?")).toBeNull();
  });
});

describe("package import", () => {
  const monthButtons = () => [...document.querySelectorAll<HTMLButtonElement>("button[data-month]")];
  const pressedMonths = () => monthButtons().filter((b) => b.getAttribute("aria-pressed") === "true").map((b) => b.textContent);
  const importButton = () => screen.getByRole("button", { name: /^Importer \d+ rapport\(s\)$/ });
  const monthButton = (name: string) => monthButtons().find((b) => b.textContent === name)!;

  async function analyse(path = "/media/clé/rapports.qvp") {
    dialogMock.mockResolvedValue(path);
    await renderTab();
    await openSection("Importer des statistiques");
    expect(screen.getByText("Sélectionnez un package Quorvel (.qvp) à importer")).toBeInTheDocument();
    expect(screen.getByText("Format supporté : .qvp (Quorvel Package)")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Parcourir..." }));
    await screen.findByTestId("manifest-box");
  }

  const importArgs = () => invokeMock.mock.calls.find(([command]) => command === "import_package")![1];

  it("analyses the chosen file and shows the manifest with every month selected, the kept ones dotted", async () => {
    backend.manifest = manifestOf([11, 3, 7]);
    await analyse();
    expect(dialogMock).toHaveBeenCalledWith({ filters: [{ name: "Quorvel Package", extensions: ["qvp", "zip"] }] });
    expect(invokeMock).toHaveBeenCalledWith("analyze_package", { filePath: "/media/clé/rapports.qvp" });
    expect(screen.getByTestId("manifest-box").textContent).toBe(
      `Quorvel Pro - 20253 rapport(s) • 5.00 KoCréé le ${formatDateTime("2026-05-01T08:00:00Z")}`,
    );
    expect(pressedMonths()).toEqual(["Novembre", "Mars", "Juillet"]);
    expect(monthButtons().filter((b) => b.querySelector("[title='Existe déjà']")).map((b) => b.textContent)).toEqual(["Novembre", "Mars"]);
    expect(screen.getByRole("button", { name: "Désélectionner tout" })).toBeInTheDocument();
    expect(importButton()).toHaveTextContent("Importer 3 rapport(s)");

    await userEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(screen.getByRole("button", { name: "Parcourir..." })).toBeInTheDocument();
  });

  it.each([
    { name: "every month: null", manifest: [1, 2, 3], clicks: [], sent: null, label: "Désélectionner tout" },
    { name: "one deselected: the rest", manifest: [1, 2, 3], clicks: ["Février"], sent: [1, 3], label: "Tout sélectionner" },
    { name: "a partial selection: selection order", manifest: [1, 2, 3], clicks: ["Janvier", "Février", "Janvier"], sent: [3, 1], label: "Tout sélectionner" },
    { name: "a doubled month: removed twice, added once", manifest: [4, 4, 5], clicks: ["Avril", "Avril"], sent: [5, 4], label: "Tout sélectionner" },
  ])("sends selectedMonths for $name", async ({ manifest, clicks, sent, label }) => {
    backend.manifest = manifestOf(manifest);
    await analyse();
    for (const click of clicks) await userEvent.click(monthButton(click));
    expect(screen.getByRole("button", { name: label })).toBeInTheDocument();
    await userEvent.click(switchNamed("Écraser les existants"));
    await userEvent.click(importButton());
    await screen.findByTestId("import-result");
    expect(importArgs()).toEqual({ filePath: "/media/clé/rapports.qvp", selectedMonths: sent, overwrite: true });
  });

  it("with no month selected the import button is grey and disabled; 'Tout sélectionner' selects every entry", async () => {
    await analyse();
    await userEvent.click(screen.getByRole("button", { name: "Désélectionner tout" }));
    expect(pressedMonths()).toEqual([]);
    expect(importButton()).toHaveTextContent("Importer 0 rapport(s)");
    expect(importButton()).toBeDisabled();
    expect(importButton()).toHaveClass("bg-gray-200");
    await userEvent.click(screen.getByRole("button", { name: "Tout sélectionner" }));
    expect(pressedMonths()).toEqual(["Janvier", "Février", "Mars"]);
  });

  it.each([
    {
      name: "a finished import reloads the lists and shows its counts",
      result: { success: true, message: "2 rapport(s) importé(s), 1 ignoré(s)", imported_count: 2, skipped_count: 1, errors: [] },
      reject: undefined,
      reloads: true,
      lines: ["2 rapport(s) importé(s), 1 ignoré(s)", "✓ 2 rapport(s) importé(s)", "→ 1 ignoré(s)"],
    },
    {
      name: "an import with errors and a month stored reloads and lists three errors",
      result: { success: false, message: "1 importé(s), 0 ignoré(s), 4 erreur(s)", imported_count: 1, skipped_count: 0, errors: ["e1", "e2", "e3", "e4"] },
      reject: undefined,
      reloads: true,
      lines: ["1 importé(s), 0 ignoré(s), 4 erreur(s)", "✓ 1 rapport(s) importé(s)", "Erreurs :", "e1", "e2", "e3"],
    },
    {
      // Months stored before a rejection part-way stay: the lists are reloaded.
      name: "a rejected import shows its message under 'Erreurs :' and reloads the lists",
      result: undefined,
      reject: "Erreur ouverture fichier: No such file or directory",
      reloads: true,
      lines: ["Erreur: Erreur ouverture fichier: No such file or directory", "✓ 0 rapport(s) importé(s)", "Erreurs :", "Erreur ouverture fichier: No such file or directory"],
    },
  ])("$name", async ({ result, reject, reloads, lines }) => {
    if (result) backend.importResult = result;
    await analyse();
    if (reject) backend.fail = { import_package: reject };
    invokeMock.mockClear();
    await userEvent.click(importButton());
    const box = await screen.findByTestId("import-result");
    const shown = [...box.querySelectorAll("p, li")].map((e) => e.textContent);
    expect(shown).toEqual(lines);
    expect(box.dataset.success).toBe(String(result?.success ?? false));
    expect(calls().includes("get_storage_info")).toBe(reloads);
    expect(calls().includes("list_local_reports")).toBe(reloads);

    await userEvent.click(screen.getByRole("button", { name: "← Importer un autre package" }));
    expect(screen.getByRole("button", { name: "Parcourir..." })).toBeInTheDocument();
    dialogMock.mockResolvedValue("/media/clé/autre.qvp");
    await userEvent.click(screen.getByRole("button", { name: "Parcourir..." }));
    await screen.findByTestId("manifest-box");
    expect(switchNamed("Écraser les existants")).toHaveAttribute("aria-checked", "false");
  });

  it("a rejected analysis shows the alert and the first phase; a cancelled dialog does nothing", async () => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    backend.fail = { analyze_package: "Format de fichier non supporté. Utilisez un fichier .qvp" };
    dialogMock.mockResolvedValue("/tmp/rapports.txt");
    await renderTab();
    await openSection("Importer des statistiques");
    await userEvent.click(screen.getByRole("button", { name: "Parcourir..." }));
    await waitFor(() =>
      expect(alert).toHaveBeenCalledWith("Erreur lors de l'analyse du package: Format de fichier non supporté. Utilisez un fichier .qvp"),
    );
    expect(console.error).toHaveBeenCalledWith("Error analyzing package:", "Format de fichier non supporté. Utilisez un fichier .qvp");
    expect(await screen.findByRole("button", { name: "Parcourir..." })).toBeEnabled();

    invokeMock.mockClear();
    dialogMock.mockResolvedValue(null);
    await userEvent.click(screen.getByRole("button", { name: "Parcourir..." }));
    const notText = "le chemin du fichier choisi n'est pas du texte UTF-8 et ne peut pas être transmis : /tmp/caf\\xE9.qvp";
    dialogMock.mockRejectedValue(notText);
    await userEvent.click(screen.getByRole("button", { name: "Parcourir..." }));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith("Error selecting file:", notText));
    // The user is told, not only the console.
    expect(alert).toHaveBeenCalledWith(`Erreur lors de la sélection du fichier: ${notText}`);
    expect(calls()).toEqual([]);
    expect(screen.getByRole("button", { name: "Parcourir..." })).toBeEnabled();
  });
});

// Each answer of `command` waits until the test releases it.
function hold(command: string) {
  const waiting: (() => void)[] = [];
  const base = invokeMock.getMockImplementation()!;
  invokeMock.mockImplementation((name, args) =>
    name === command ? new Promise((resolve, reject) => waiting.push(() => base(name, args).then(resolve, reject))) : base(name, args),
  );
  return {
    count: () => waiting.length,
    release: async () => {
      await act(async () => waiting.shift()?.());
    },
  };
}

describe("what the tab shows is always true", () => {
  const answer = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
  const checkNow = async () => {
    await openSection("Mises à jour");
    await userEvent.click(screen.getByRole("button", { name: "Vérifier maintenant" }));
    return screen.findByTestId("update-result");
  };
  const lines = (box: HTMLElement) => [...box.querySelectorAll("p")].map((p) => p.textContent);

  it.each([
    ["an unreachable server", () => Promise.reject(new TypeError("Load failed"))],
    ["the time limit", () => Promise.reject(new DOMException("The operation was aborted.", "AbortError"))],
  ])("a check that could not be made says so, for %s", async (_name, fetcher) => {
    vi.stubGlobal("fetch", vi.fn(fetcher));
    await renderTab();
    const box = await checkNow();
    expect(lines(box)).toEqual(["Vérification impossible", "Impossible de charger les données. Vérifiez votre connexion."]);
    expect(box.querySelector("svg")).toHaveClass("lucide-circle-alert");
  });

  const longMessage = `${"Maintenance ".repeat(40)}fin`;
  it.each([
    ["its message", 503, JSON.stringify({ result: 503, message: "Maintenance du serveur" }), "Le serveur a répondu 503 : Maintenance du serveur"],
    ["a body that is not JSON", 502, "<html>", "Le serveur a répondu 502 : réponse illisible"],
    ["an answer without data", 200, JSON.stringify({ result: 0, message: "OK" }), "Le serveur a répondu 200 : réponse sans données"],
    ["another result without a message", 200, JSON.stringify({ result: 7, message: "  " }), "Le serveur a répondu 200 : réponse inattendue"],
    ["a long message, cut", 500, JSON.stringify({ result: 500, message: longMessage }), `Le serveur a répondu 500 : ${longMessage.slice(0, 200)}…`],
  ])("a check the server answered names what it answered: %s", async (_name, status, body, text) => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response(body, { status })));
    await renderTab();
    const box = await checkNow();
    expect(lines(box)).toEqual(["Vérification impossible", text]);
    expect(box.querySelector("svg")).toHaveClass("lucide-circle-alert");
    expect(box).toHaveClass("border-[#fecaca]", "bg-[#fef2f2]");
  });

  it.each([
    ["missing", {}],
    ["null", { latest_version: null }],
  ])("a newer version the server left %s shows no made-up number", async (_name, data) => {
    vi.stubGlobal("fetch", vi.fn(async () => answer(200, { result: 0, data: { compatible: true, update_available: true, ...data } })));
    await renderTab();
    expect(lines(await checkNow())).toEqual(["Mise à jour disponible", "Version  disponible"]);
  });

  it("closing the data section keeps an open confirmation and a running deletion", async () => {
    await renderTab();
    await openSection("Données locales");
    await userEvent.click(screen.getByText("Supprimer toutes les données locales"));
    await openSection("Données locales");
    await openSection("Données locales");
    expect(screen.getByText("Supprimer tous les rapports ?")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Annuler" }));

    const deletions = hold("delete_local_report");
    const button = (period: string) => within(document.querySelector(`[data-period="${period}"]`) as HTMLElement).getByTitle("Supprimer");
    await userEvent.click(button("2025_11"));
    await userEvent.click(button("2025_3"));
    await openSection("Données locales");
    await openSection("Données locales");
    // Both still busy, each until its own ends; none is sent twice.
    expect(button("2025_11")).toBeDisabled();
    expect(button("2025_3")).toBeDisabled();
    await userEvent.click(button("2025_11"));
    expect(deletions.count()).toBe(2);
    await deletions.release();
    await waitFor(() => expect(document.querySelector('[data-period="2025_11"]')).toBeNull());
    expect(button("2025_3")).toBeDisabled();
    await deletions.release();
    await waitFor(() => expect(document.querySelector('[data-period="2025_3"]')).toBeNull());
    expect(calls().filter((c) => c === "delete_local_report")).toHaveLength(2);
  });

  it("every reload of the summary shows the turning icon", async () => {
    await renderTab();
    await openSection("Données locales");
    const loads = hold("get_storage_info");
    await userEvent.click(within(document.querySelector('[data-period="2025_11"]') as HTMLElement).getByTitle("Supprimer"));
    await waitFor(() => expect(loads.count()).toBe(1));
    expect(screen.getByTestId("storage-loading")).toBeInTheDocument();
    expect(document.querySelector("[data-year]")).toBeNull();
    await loads.release();
    expect(await screen.findByText("2026")).toBeInTheDocument();
    expect(screen.queryByTestId("storage-loading")).toBeNull();
  });

  it("a failed save right after a good one takes the confirmation away", async () => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    await renderTab();
    vi.useFakeTimers();
    fireEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    await act(async () => {});
    expect(screen.getByRole("button", { name: "Sauvegardé" })).toBeInTheDocument();
    backend.fail = { save_app_settings: "Erreur: disque plein" };
    fireEvent.click(screen.getByRole("button", { name: "Sauvegardé" }));
    await act(async () => {});
    expect(alert).toHaveBeenCalledWith("Erreur lors de la sauvegarde");
    expect(screen.getByRole("button", { name: "Enregistrer" })).toBeInTheDocument();
    expect(screen.queryByText("Sauvegardé")).toBeNull();
    act(() => vi.advanceTimersByTime(2000));
    expect(screen.getByRole("button", { name: "Enregistrer" })).toBeInTheDocument();
  });

  it("a save answered after the tab is gone starts no timer", async () => {
    const saves = hold("save_app_settings");
    const { unmount } = render(<SettingsView />);
    await screen.findByText("Paramètres");
    const timers = vi.spyOn(window, "setTimeout");
    fireEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    unmount();
    await saves.release();
    expect(timers.mock.calls.filter(([, delay]) => delay === 2000)).toEqual([]);
  });

  it("a double click on Parcourir... asks for one dialog and one analysis", async () => {
    let choose!: (path: string) => void;
    dialogMock.mockImplementation(() => new Promise((resolve) => (choose = resolve)));
    await renderTab();
    await openSection("Importer des statistiques");
    const browse = screen.getByRole("button", { name: "Parcourir..." });
    await userEvent.dblClick(browse);
    await userEvent.click(browse);
    expect(dialogMock).toHaveBeenCalledTimes(1);
    await act(async () => choose("/media/clé/rapports.qvp"));
    await screen.findByTestId("manifest-box");
    expect(calls().filter((c) => c === "analyze_package")).toHaveLength(1);
  });
});

describe("the keyboard focus", () => {
  it("stays on a control of its section when a control disables itself or goes", async () => {
    await renderTab();
    // "Enregistrer" disables itself while it saves: the nearest control of the section takes the focus.
    const saves = hold("save_app_settings");
    const save = screen.getByRole("button", { name: "Enregistrer" });
    save.focus();
    await userEvent.keyboard("{Enter}");
    expect(save).toBeDisabled();
    expect(switchNamed("Synchronisation automatique")).toHaveFocus();
    await saves.release();

    // The link and its confirmation take each other's place, and the focus with it.
    await openSection("Données locales");
    const link = () => screen.getByRole("button", { name: "Supprimer toutes les données locales" });
    await userEvent.click(link());
    expect(screen.getByRole("button", { name: "Annuler" })).toHaveFocus();
    await userEvent.keyboard("{Enter}");
    expect(link()).toHaveFocus();

    // A month deleted: its button goes with its row and the list reloads; the focus stays in the section.
    await userEvent.click(within(document.querySelector('[data-period="2025_11"]') as HTMLElement).getByTitle("Supprimer"));
    await waitFor(() => expect(document.querySelector('[data-period="2025_11"]')).toBeNull());
    expect(section("Données locales")).toContainElement(document.activeElement as HTMLElement);
  });
});
