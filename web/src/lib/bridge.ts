// The page's one door to the program: every call to the back end, the shell's
// events, its file dialog and its process module goes through here, and
// QuorvelApi types the rest of window.quorvel for code that needs it. Nothing
// else in the page knows `window.quorvel`, so tests replace this module.

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

export interface FileDialogOptions {
  title?: string;
  filters?: { name: string; extensions: string[] }[];
}

export interface SaveDialogOptions extends FileDialogOptions {
  /** A file name, a folder or a whole path to start from. */
  defaultPath?: string;
}

export interface MessageOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
}

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView | number[];

export interface HttpOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string | Bytes;
  /** Milliseconds; 60000 when absent. */
  timeout?: number;
  responseType?: "text" | "binary";
}

export interface HttpAnswer {
  status: number;
  url: string;
  headers: Record<string, string>;
  body: string | Uint8Array;
}

/** window.quorvel, as docs/page-bridge.md describes it. */
export interface QuorvelApi {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  event: {
    listen<T = unknown>(name: string, handler: (event: ShellEvent<T>) => void): Promise<() => void>;
    emit(name: string, payload?: unknown): Promise<void>;
  };
  dialog: {
    open(options?: FileDialogOptions): Promise<string | null>;
    save(options?: SaveDialogOptions): Promise<string | null>;
    message(message: string, options?: MessageOptions): Promise<void>;
    ask(message: string, options?: MessageOptions): Promise<boolean>;
    confirm(message: string, options?: MessageOptions): Promise<boolean>;
  };
  /** Within $APP, $DOCUMENT and $DOWNLOAD and their sub-folders only. */
  fs: {
    readFile(path: string): Promise<Uint8Array>;
    readTextFile(path: string): Promise<string>;
    writeFile(path: string, data: Bytes): Promise<void>;
    writeTextFile(path: string, text: string): Promise<void>;
    exists(path: string): Promise<boolean>;
    readDir(path: string): Promise<DirEntry[]>;
    mkdir(path: string, options?: { recursive?: boolean }): Promise<void>;
    remove(path: string, options?: { recursive?: boolean }): Promise<void>;
    rename(oldPath: string, newPath: string): Promise<void>;
  };
  /** http and https URLs only. */
  http: {
    fetch(url: string, options?: HttpOptions): Promise<HttpAnswer>;
  };
  path: {
    appDataDir(): Promise<string>;
    documentDir(): Promise<string>;
    downloadDir(): Promise<string>;
    join(...paths: string[]): Promise<string>;
    dirname(path: string): Promise<string>;
    basename(path: string, ext?: string): Promise<string>;
    extname(path: string): Promise<string>;
    normalize(path: string): Promise<string>;
  };
  shell: {
    /** Web, mail and phone addresses only. */
    open(path: string): Promise<void>;
    /** Refused. */
    execute(program: string, args?: string[]): Promise<never>;
  };
  /** Refused. */
  notification: {
    send(options: unknown): Promise<never>;
  };
  /** Refused. */
  window: {
    create(label: string, options?: unknown): Promise<never>;
    setTitle(title: string): Promise<never>;
  };
  process: {
    relaunch(): Promise<void>;
    /** Refused. */
    exit(code?: number): Promise<never>;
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

/**
 * Calls a back-end command; rejects with the command's error value, or with
 * the host's reason ("bridge message …") when it cannot read the call, such as
 * arguments holding a lone surrogate. Every call settles.
 */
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
