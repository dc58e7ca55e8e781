import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { universalPseudoElements } from "./build-plugins/universalPseudo.ts";

// Built-in report-server base URL: the same build-time setting the back end
// receives (scheme, host and port, no trailing slash).
const reportServerUrl = process.env.QUORVEL_REPORT_SERVER_URL || "http://127.0.0.1:8787";

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), universalPseudoElements()],
  define: {
    __REPORT_SERVER_URL__: JSON.stringify(reportServerUrl),
  },
  // The development server that development builds of the program load
  // (scripts/dev); its address is built into them.
  server: {
    host: "localhost",
    port: 5173,
    strictPort: true,
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page is served from files built into the program: keep every
    // asset a file of its own and nothing pointing outside.
    assetsInlineLimit: 0,
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}", "build-plugins/**/*.test.ts"],
    clearMocks: true,
    restoreMocks: true,
    // Rendering a whole sample month with its charts in jsdom takes seconds on
    // a slow or busy machine: a test fails on what it checks, not on time.
    testTimeout: 60_000,
  },
});
