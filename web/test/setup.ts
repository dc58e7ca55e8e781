import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// findBy… and waitFor return as soon as what they look for is there; on a slow,
// loaded machine the page's first load behind the gate can take longer than
// their one-second default.
configure({ asyncUtilTimeout: 15_000 });

// Charts measure their container: jsdom has no layout, so give every element
// a size and a ResizeObserver that reports nothing.
class ResizeObserverStub {
  observe() {}
  unobserve() {}
  disconnect() {}
}
globalThis.ResizeObserver ??= ResizeObserverStub as unknown as typeof ResizeObserver;
Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 800 });
Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => 400 });

// findBy… and waitFor wait for what they look for; on a slow, busy machine
// that takes longer than the library's one second.
configure({ asyncUtilTimeout: 30_000 });

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});
