import { useEffect } from "react";
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { COMPATIBILITY_CACHE_KEY } from "../lib/compatibility";
import { invoke } from "../lib/bridge";
import { holdKeptAnswer, takeHeldAnswer } from "../lib/earlyCheck";
import { dropEarlyRead, takeEarlyRead } from "../lib/earlyRead";
import { useAppStore } from "../store/appStore";
import { CompatibilityGate } from "./CompatibilityGate";

vi.mock("../lib/bridge", () => ({ invoke: vi.fn(async () => ({ found: false, data: null })) }));

const BASE = "http://127.0.0.1:8787";

function respond(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status });
}

const refusal = () =>
  respond(
    {
      result: 426,
      message: "Upgrade Required",
      data: { min_version: "4.5.0", latest_version: "4.6.0", message: "Version trop ancienne" },
    },
    426,
  );
const accepted = (data: Record<string, unknown> = {}) => respond({ result: 0, data: { compatible: true, ...data } });

let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  takeHeldAnswer();
  dropEarlyRead();
  useAppStore.setState({ apiUrl: BASE });
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const renderGate = () =>
  render(
    <CompatibilityGate>
      <div>le cadre</div>
    </CompatibilityGate>,
  );

describe("CompatibilityGate", () => {
  it("shows the checking screen, then the frame for a compatible version", async () => {
    let answer!: (response: Response) => void;
    fetchMock.mockReturnValueOnce(new Promise<Response>((resolve) => (answer = resolve)));
    renderGate();
    expect(screen.getByText("Vérification en cours...")).toBeInTheDocument();
    expect(screen.getByText("Version 4.3.1")).toBeInTheDocument();
    expect(screen.queryByText("le cadre")).toBeNull();

    answer(accepted());
    expect(await screen.findByText("le cadre")).toBeInTheDocument();
    expect(console.log).toHaveBeenCalledWith("✅ Version compatible:", "4.3.1");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("blocks a refused version; Réessayer asks again without the cache and lets it through", async () => {
    fetchMock.mockResolvedValueOnce(refusal()).mockResolvedValueOnce(accepted());
    renderGate();

    expect(await screen.findByText("Mise à jour requise")).toBeInTheDocument();
    expect(screen.getByText("Version trop ancienne")).toBeInTheDocument();
    expect(screen.getByText("4.5.0")).toBeInTheDocument();
    expect(screen.getByText("4.6.0")).toBeInTheDocument();
    expect(screen.getByText('Si vous venez de mettre à jour, cliquez sur "Réessayer"')).toBeInTheDocument();
    expect(console.warn).toHaveBeenCalledWith("⚠️ Version incompatible:", "4.3.1", "< min:", "4.5.0");

    window.localStorage.setItem(COMPATIBILITY_CACHE_KEY, JSON.stringify({ result: { compatible: false }, timestamp: Date.now() }));
    await userEvent.click(screen.getByRole("button", { name: /Réessayer/ }));

    expect(await screen.findByText("le cadre")).toBeInTheDocument();
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("shows the long default text when the refusal has no message", async () => {
    fetchMock.mockResolvedValueOnce(respond({ result: 0, data: { compatible: false } }));
    renderGate();
    expect(
      await screen.findByText(
        "Cette version de l'application n'est plus compatible avec le serveur. Veuillez mettre à jour pour continuer.",
      ),
    ).toBeInTheDocument();
    expect(screen.getAllByText("?")).toHaveLength(2);
  });

  it("opens the download address, or the server's downloads page, for web addresses only", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    fetchMock
      .mockResolvedValueOnce(refusal())
      .mockResolvedValueOnce(respond({ result: 426, data: { download_url: "https://dl.example/q.msi" } }))
      .mockResolvedValueOnce(respond({ result: 426, data: { download_url: "javascript:alert(1)" } }));
    renderGate();
    const download = async () => userEvent.click(await screen.findByRole("button", { name: /Télécharger la mise à jour/ }));
    const retry = async () => userEvent.click(await screen.findByRole("button", { name: /Réessayer/ }));

    await download();
    expect(open).toHaveBeenLastCalledWith(`${BASE}/downloads`, "_blank", "noopener,noreferrer");
    await retry();
    await download();
    expect(open).toHaveBeenLastCalledWith("https://dl.example/q.msi", "_blank", "noopener,noreferrer");
    await retry();
    await download();
    expect(open).toHaveBeenCalledTimes(2);
  });

  it("shows the notice of a newer version beside the frame", async () => {
    fetchMock.mockResolvedValueOnce(accepted({ update_available: true, latest_version: "4.4.0" }));
    renderGate();
    expect(await screen.findByText("le cadre")).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent(
      "Version 4.4.0 disponibleVous pouvez continuer à utiliser l'application.",
    );
  });

  it("checks again when the server address changes", async () => {
    fetchMock.mockResolvedValueOnce(accepted()).mockResolvedValueOnce(refusal());
    renderGate();
    expect(await screen.findByText("le cadre")).toBeInTheDocument();
    window.localStorage.removeItem(COMPATIBILITY_CACHE_KEY);

    act(() => useAppStore.getState().setApiUrl("http://10.0.0.9:9000"));

    expect(await screen.findByText("Mise à jour requise")).toBeInTheDocument();
    expect(fetchMock).toHaveBeenLastCalledWith("http://10.0.0.9:9000/api/app/compatibility?version=4.3.1", expect.anything());
  });

  it("mounts the frame anew when the address changes, also when the cached answer lets it through at once", async () => {
    fetchMock.mockResolvedValueOnce(accepted());
    let mounts = 0;
    function Frame() {
      useEffect(() => {
        mounts += 1;
      }, []);
      return <div>le cadre</div>;
    }
    render(
      <CompatibilityGate>
        <Frame />
      </CompatibilityGate>,
    );
    expect(await screen.findByText("le cadre")).toBeInTheDocument();
    // Effects run once the frame is on screen, not always by the time it is found.
    await waitFor(() => expect(mounts).toBe(1));

    await act(async () => useAppStore.getState().setApiUrl("http://10.0.0.9:9000"));
    expect(await screen.findByText("le cadre")).toBeInTheDocument();
    await waitFor(() => expect(mounts).toBe(2));
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
  it("runs no command while it checks nor behind a refusal; its pass starts the read of the selected period", async () => {
    useAppStore.setState({ selectedYear: 2026, selectedMonth: 4 });
    let answer!: (response: Response) => void;
    fetchMock
      .mockReturnValueOnce(new Promise<Response>((resolve) => (answer = resolve)))
      .mockResolvedValueOnce(accepted());
    renderGate();
    expect(screen.getByText("Vérification en cours...")).toBeInTheDocument();
    answer(refusal());
    expect(await screen.findByText("Mise à jour requise")).toBeInTheDocument();
    expect(invoke).not.toHaveBeenCalled();
    expect(takeEarlyRead(2026, 4)).toBeNull();

    await userEvent.click(screen.getByRole("button", { name: /Réessayer/ }));
    expect(await screen.findByText("le cadre")).toBeInTheDocument();
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith("get_local_report", { year: 2026, month: 4 });
    // The header's start-up load takes it in place of its own read.
    expect(takeEarlyRead(2026, 4)).not.toBeNull();
  });

  it("passes on the kept answer that the first script holds, without asking again", async () => {
    const kept = { compatible: true, minVersion: "4.0.0", latestVersion: "4.3.1", updateAvailable: false };
    window.localStorage.setItem(COMPATIBILITY_CACHE_KEY, JSON.stringify({ result: kept, timestamp: Date.now() }));
    expect(holdKeptAnswer()).toEqual(kept);
    window.localStorage.removeItem(COMPATIBILITY_CACHE_KEY); // the gate does not look again
    renderGate();
    expect(await screen.findByText("le cadre")).toBeInTheDocument();
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
