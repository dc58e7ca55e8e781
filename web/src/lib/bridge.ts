// The page's one door to the program: every call to the back end, the shell's
// events, its file dialog and its process module goes through here. Nothing
// else in the page knows `window.quorvel`, so tests replace this module.

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

export interface FileDialogOptions {
  title?: string;
  filters?: { name: string; extensions: string[] }[];
}

interface QuorvelApi {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  event: {
    listen<T = unknown>(name: string, handler: (event: ShellEvent<T>) => void): Promise<() => void>;
    emit(name: string, payload?: unknown): Promise<void>;
  };
  dialog: {
    open(options?: FileDialogOptions): Promise<string | null>;
  };
  process: {
    relaunch(): Promise<void>;
  };
}

declare global {
  interface Window {
    quorvel?: QuorvelApi;
  }
}

/** Events of the shell's self-updater. */
export const UPDATER_CHECK = "updater://check";
export const UPDATER_INSTALL = "updater://install";
export const UPDATER_AVAILABLE = "updater://available";
export const UPDATER_STATUS = "updater://status";
export const UPDATER_PROGRESS = "updater://progress";

function api(): QuorvelApi {
  const quorvel = typeof window === "undefined" ? undefined : window.quorvel;
  if (!quorvel) throw new Error("window.quorvel is not available");
  return quorvel;
}

/** Calls a back-end command; rejects with the command's error value. */
export async function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return api().invoke<T>(command, args);
}

/** Subscribes to a shell event; resolves with the function that unsubscribes. */
export async function listen<T = unknown>(
  name: string,
  handler: (event: ShellEvent<T>) => void,
): Promise<() => void> {
  return api().event.listen<T>(name, handler);
}

/** Sends an event to the shell. */
export async function emit(name: string, payload?: unknown): Promise<void> {
  return api().event.emit(name, payload);
}

/** The native file-open dialog: the chosen path, or null when cancelled. */
export async function openFileDialog(options?: FileDialogOptions): Promise<string | null> {
  return api().dialog.open(options);
}

/** Restarts the program. */
export async function relaunch(): Promise<void> {
  return api().process.relaunch();
}
