import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emit, listen, relaunch } from "../lib/bridge";
import { UpdateNotification } from "./UpdateNotification";

vi.mock("../lib/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../lib/bridge")>()),
  listen: vi.fn(),
  emit: vi.fn(),
  relaunch: vi.fn(),
}));

type Handler = (event: { event: string; payload: unknown }) => void;
let handlers: Map<string, Set<Handler>>;
let unlistened: string[];

/** Sends a shell event to the page's current listeners. */
function shell(name: string, payload: unknown) {
  act(() => {
    for (const handler of handlers.get(name) ?? []) handler({ event: name, payload });
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  handlers = new Map();
  unlistened = [];
  vi.mocked(listen).mockImplementation(async (name, handler) => {
    const set = handlers.get(name) ?? new Set();
    set.add(handler as Handler);
    handlers.set(name, set);
    return () => {
      set.delete(handler as Handler);
      unlistened.push(name);
    };
  });
  vi.mocked(emit).mockResolvedValue(undefined);
  vi.mocked(relaunch).mockResolvedValue(undefined);
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

async function mountAndCheck() {
  const view = render(<UpdateNotification />);
  await act(() => vi.advanceTimersByTimeAsync(3000));
  return view;
}

describe("UpdateNotification", () => {
  it("asks the shell 3 seconds after mounting and shows nothing without an announcement", async () => {
    render(<UpdateNotification />);
    await act(() => vi.advanceTimersByTimeAsync(2999));
    expect(emit).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));

    expect(listen).toHaveBeenCalledWith("updater://available", expect.any(Function));
    expect(listen).toHaveBeenCalledWith("updater://status", expect.any(Function));
    expect(emit).toHaveBeenCalledWith("updater://check");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("cancels the check when unmounted first", async () => {
    const view = render(<UpdateNotification />);
    view.unmount();
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(listen).not.toHaveBeenCalled();
  });

  it.each<[string, unknown]>([
    ["UPTODATE", { status: "UPTODATE" }],
    ["an error status", { status: "ERROR", error: "réseau" }],
  ])("ends the check on %s; only the status subscription ends", async (_case, payload) => {
    await mountAndCheck();
    shell("updater://status", payload);
    expect(unlistened).toEqual(["updater://status"]);
    expect(screen.queryByRole("dialog")).toBeNull();
    shell("updater://available", { version: "4.4.0" });
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("shows an announced update until dismissed", async () => {
    await mountAndCheck();
    shell("updater://available", { version: "4.4.0", notes: "Corrections\nNouveautés", date: null });

    const banner = screen.getByRole("dialog", { name: "Mise à jour disponible" });
    expect(banner).toHaveTextContent("Version 4.4.0");
    expect(banner).toHaveTextContent("Corrections Nouveautés");
    expect(banner).toHaveTextContent("Version actuelle: 4.3.1");

    fireEvent.click(screen.getByRole("button", { name: "Plus tard" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("installs and relaunches on DONE", async () => {
    await mountAndCheck();
    shell("updater://available", { version: "4.4.0", notes: "" });
    fireEvent.click(screen.getByRole("button", { name: /Installer/ }));
    await act(() => vi.advanceTimersByTimeAsync(0));

    expect(emit).toHaveBeenLastCalledWith("updater://install");
    expect(screen.getByRole("button", { name: /Installation\.\.\./ })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Plus tard" })).toBeDisabled();

    shell("updater://status", { status: "DONE" });
    expect(relaunch).toHaveBeenCalledTimes(1);
  });

  it.each<[string, () => void]>([
    ["an error status", () => shell("updater://status", { status: "ERROR", error: "signature invalide" })],
    [
      "a failed relaunch",
      () => {
        vi.mocked(relaunch).mockRejectedValueOnce("refused");
        shell("updater://status", { status: "DONE" });
      },
    ],
  ])("reports %s and gives the buttons back", async (_case, fail) => {
    await mountAndCheck();
    shell("updater://available", { version: "4.4.0", notes: "" });
    fireEvent.click(screen.getByRole("button", { name: /Installer/ }));
    await act(() => vi.advanceTimersByTimeAsync(0));

    fail();
    await act(() => vi.advanceTimersByTimeAsync(0));

    expect(screen.getByText("Erreur lors de l'installation. Essayez de télécharger manuellement.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /Installer/ })).toBeEnabled();
    expect(console.error).toHaveBeenCalled();
  });
});
