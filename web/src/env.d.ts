/// <reference types="vite/client" />

/** Built-in report-server base URL, fixed at build time. */
declare const __REPORT_SERVER_URL__: string;
